#include "startup.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "beep.h"
#include "fileio.h"
#include "toolkit.h"

#include <csignal>

void CreateForms() {
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    Application->CreateForm(Form5);
    Application->CreateForm(Form6);
}

int RunProgram(int argc, char** argv) {
    // A file-size limit then fails the conversion with "Disk full" instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporaryFileOnSignals();
    TApplication application(argc, argv);
    SetBeepHook([] { QApplication::beep(); });
    CreateForms();
    Form1->show();
    return application.exec();
}
