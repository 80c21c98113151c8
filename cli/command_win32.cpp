// The commands' Windows entry: arguments arrive as UTF-16 and go on as UTF-8, and the standard
// streams carry bytes as they are (CR LF and 0x1A included). "/?" asks for the help, as it does
// of any Windows command; no file can have that name. The Command Prompt hands wildcards over as
// they are typed, so a FILE with * or ? stands for the files it matches, as in other Windows
// programs.
#include "command.h"

#include "utf16.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace {

// A file search, closed when it goes.
class Search {
  public:
    Search(const std::wstring& pattern, WIN32_FIND_DATAW& found)
        : handle_(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0)) {}
    ~Search() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::FindClose(handle_);
        }
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Next(WIN32_FIND_DATAW& found) const { return ::FindNextFileW(handle_, &found) != 0; }

  private:
    HANDLE handle_;
};

// The files (not folders) that pattern matches, each named with the folder the pattern gives,
// sorted as Windows sorts names; none when it matches nothing.
std::vector<std::wstring> Matches(const std::wstring& pattern) {
    const std::size_t folderEnd = pattern.find_last_of(L"\\/:");
    const std::wstring folder =
        folderEnd == std::wstring::npos ? L"" : pattern.substr(0, folderEnd + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const Search search(pattern, found);
    for (bool more = search.Found(); more; more = search.Next(found)) {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(folder + found.cFileName);
        }
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
               CSTR_LESS_THAN;
    });
    return names;
}

} // namespace

std::vector<std::string> MatchingFiles(const char* program, const std::vector<std::string>& files,
                                       int& status) {
    std::vector<std::string> matching;
    for (const std::string& file : files) {
        if (file.find_first_of("*?") == std::string::npos) {
            matching.push_back(file);
            continue;
        }
        const std::vector<std::wstring> matches = Matches(Widen(file));
        if (matches.empty()) {
            std::fprintf(stderr, "%s: %s: No file matches.\n", program, file.c_str());
            status = 1;
        }
        for (const std::wstring& match : matches) {
            matching.push_back(Narrow(match));
        }
    }
    return matching;
}

int RunCommand(Direction direction, int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view arg = argv[i];
        args.push_back(i > 0 && arg == L"/?" ? std::string("--help") : Narrow(arg));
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
    const int status = RunCommand(direction, int(args.size()), pointers.data());
    ::SetConsoleOutputCP(codePage);
    return status;
}
