// The commands' Windows entry: arguments arrive as UTF-16 and go on as UTF-8, and the standard
// streams carry bytes as they are (CR LF and 0x1A included). "/?" asks for the help, as it does
// of any Windows command; no file can have that name.
#include "command.h"

#include "utf16.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

int RunCommand(Direction direction, int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(i > 0 && std::wstring_view(argv[i]) == L"/?" ? "--help" : Narrow(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& arg : args) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);

    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    // File names in messages are UTF-8; a console shows them as such while the command runs.
    const UINT codePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    const int status = RunCommand(direction, argc, pointers.data());
    ::SetConsoleOutputCP(codePage);
    return status;
}
