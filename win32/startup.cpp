/*
 * Answers the command line first and, where that settles the run, ends before a form exists.
 * Otherwise RunStartUp gets the steps that need the forms and then the message loop.
 */
#include "startup.h"

#include "application.h"
#include "commandline.h"
#include "utf16.h"

#include <cstdlib>
#include <string>

namespace {

// The full name of the file given on the command line.
std::string FullName(const std::wstring& given) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
    // A result shorter than the buffer is the length; otherwise it is the size needed, final null
    // included, so one retry fits.
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    return Narrow(full);
}

} // namespace

int RunProgram() {
    TApplication application;
    if (AnswerCommandLine(application.Title())) {
        return EXIT_SUCCESS;
    }
    return RunStartUp(application, [&] {
        application.CreateForms();
        if (const std::wstring given = FirstArgument(); !given.empty()) {
            Application->Run([&] { Form1->OfferGivenFile(Narrow(given), FullName(given)); });
        }
        application.Window(*Form1)->Show();
        return application.MessageLoop();
    });
}
