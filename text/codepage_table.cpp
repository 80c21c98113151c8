// The code page layer of Linux: the system's tables as iconv gave them when the program was built
// (codepage_tablegen.cpp). iconv at run time would load glibc's conversion modules, and with them
// the shared C library, into the statically linked commands, which glibc supports only where it
// is the very version they were built with.
#include "codepage.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Table {
    unsigned number;
    std::array<char32_t, 256> chars;
};

constexpr Table Tables[] = {
#include "codepage_tables.inc"
};

} // namespace

bool SystemTable(unsigned number, std::array<char32_t, 256>& chars) {
    for (const Table& table : Tables) {
        if (table.number == number) {
            chars = table.chars;
            return true;
        }
    }
    return false;
}

unsigned SystemCodePage() {
    return 1252;
}

// The character set of the locale that the environment names, as the C library reads it: the first
// of LC_ALL, LC_CTYPE and LANG that is set, its part after "." and before "@" ("en_US.UTF-8",
// "C.utf8"). Read from the names rather than from the C library, which a statically linked
// program cannot load a locale into.
bool SystemTextIsUtf8() {
    static const bool utf8 = [] {
        const char* name = nullptr;
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            name = std::getenv(variable);
            if (name != nullptr && *name != '\0') {
                break;
            }
        }
        const std::string_view locale = name != nullptr ? name : "";
        const std::size_t dot = locale.find('.');
        if (dot == std::string_view::npos) {
            return false;
        }
        std::string charset;
        for (const char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1)) {
            if (c != '-' && c != '_') {
                charset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        return charset == "utf8";
    }();
    return utf8;
}
