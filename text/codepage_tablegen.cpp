// Run by the build: writes the characters of the single-byte Windows code pages, as this
// system's iconv gives them, into the source of the tables that codepage_table.cpp reads.
#include "codepage.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1]);
    out << "// Written by codepage_tablegen: each code page's character of each byte, 0 where\n"
           "// iconv calls the byte invalid.\n";
    for (const unsigned number : SingleByteWindowsCodePages) {
        std::array<char32_t, 256> chars{};
        if (!SystemTable(number, chars)) {
            std::fprintf(stderr, "%s: iconv has no code page %u\n", argv[0], number);
            return 1;
        }
        out << "{" << number << ", {\n";
        for (unsigned byte = 0; byte < 256; ++byte) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X,%c", unsigned{chars[byte]},
                          byte % 8 == 7 ? '\n' : ' ');
            out << hex;
        }
        out << "}},\n";
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
