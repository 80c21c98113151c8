/*
 * When AnswerCommandLine returns true, the program ends with success before a form exists.
 * Otherwise the callback given to RunStartUp creates the forms, offers the file argument, shows
 * the main window and runs the message loop.
 */
#include "startup.h"

#include "application.h"
#include "commandline.h"
#include "utf16.h"

#include <cstdlib>
#include <string>

namespace {

// The full name of the first file named on the command line, or an empty one.
std::string FileArgument() {
    const std::wstring given = FirstArgument();
    if (given.empty()) {
        return {};
    }
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
    // A buffer too small yields the size needed, terminator included: 300 for 299 characters, so
    // the second call returns 299. Failure yields 0, an empty name.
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
        if (const std::string file = FileArgument(); !file.empty()) {
            Form1->OpenDialog1.Offer(file);
        }
        application.Window(*Form1)->Show();
        return application.MessageLoop();
    });
}
