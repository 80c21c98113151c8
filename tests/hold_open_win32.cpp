// hold_open read|write FILE: opens FILE, letting others only read it, writes "open" and a line
// end to standard output, closes standard output, and keeps the file open until standard input
// ends.
#include <cstdio>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    const DWORD access =
        std::wstring(argv[1]) == L"write" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const HANDLE file = ::CreateFileW(argv[2], access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD n = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "open\n", 5, &n, nullptr);
    ::CloseHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
    char buffer[16];
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) &&
           n > 0) {
    }
    ::CloseHandle(file);
    return 0;
}
