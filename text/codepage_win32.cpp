/*
 * Asks Windows for the code page tables, byte by byte, and for the default ANSI code page.
 */
#include "codepage.h"

#include <windows.h>

bool SystemTable(unsigned number, std::array<char32_t, 256>& chars) {
    CPINFO info{};
    if (!::GetCPInfo(number, &info) || info.MaxCharSize != 1) {
        return false;
    }
    for (unsigned value = 0; value < 256; ++value) {
        const char in = static_cast<char>(value);
        wchar_t out[2] = {};
        // Strict, so that a byte the code page leaves undefined is reported rather than mapped.
        const int n = ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        // For an undefined byte the call returns 0, and the 0 stored makes CodePage assign a
        // character itself.
        chars[value] = n == 1 ? char32_t{out[0]} : 0;
    }
    return true;
}

unsigned SystemCodePage() {
    const unsigned ansi = ::GetACP();
    CPINFO info{};
    // An ANSI code page of 932, being double-byte, is not listed and yields 1252.
    return IsSingleByteWindowsCodePage(ansi) && ::GetCPInfo(ansi, &info) && info.MaxCharSize == 1
               ? ansi
               : 1252;
}

bool SystemTextIsUtf8() {
    return false;
}
