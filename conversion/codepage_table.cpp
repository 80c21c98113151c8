// The code page layer of Linux: the system's tables as iconv gave them when the program was built
// (codepage_tablegen.cpp). iconv at run time would load glibc's conversion modules, and with them
// the shared C library, into the statically linked commands, which glibc supports only where it
// is the very version they were built with.
#include "codepage.h"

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
