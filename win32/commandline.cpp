/*
 * Answers a request for help or the version in a message box. AnswerCommandLine takes its text
 * from CommandLineAnswer, which compares FirstArgument with the exact spellings it knows. An empty
 * text means no such request was made, so no box is shown and the result is false.
 */
#include "commandline.h"

#include "utf16.h"
#include "version.h"

#include <windows.h>

#include <shellapi.h>

namespace {

// Worded as the Linux program's help.
constexpr char Help[] = "Usage: varnel [options] [file]\n" VARNEL_DESCRIPTION ".\n"
                        "\n"
                        "Options:\n"
                        "  /?, -h, --help\tDisplays help on commandline options.\n"
                        "  -v, --version\tDisplays version information.\n"
                        "\n"
                        "Arguments:\n"
                        "  file\t" VARNEL_FILE_HELP;

constexpr char Version[] = "varnel " VARNEL_VERSION "\n"
                           "License " VARNEL_LICENSE ": " VARNEL_LICENSE_TERMS;

std::string CommandLineAnswer() {
    const std::wstring first = FirstArgument();
    if (first == L"/?" || first == L"-?" || first == L"-h" || first == L"--help") {
        return Help;
    }
    if (first == L"-v" || first == L"--version") {
        return Version;
    }
    return {};
}

} // namespace

std::wstring FirstArgument() {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // args[0] is the program itself, so a first argument needs a count of at least 2. The text is
    // copied before LocalFree releases the array it lies in.
    std::wstring first = args != nullptr && count > 1 ? args[1] : L"";
    ::LocalFree(args);
    return first;
}

bool AnswerCommandLine(const std::string& title) {
    const std::string answer = CommandLineAnswer();
    if (answer.empty()) {
        return false;
    }
    ::MessageBoxW(nullptr, Widen(answer).c_str(), Widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
    return true;
}
