#include "codepage.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

bool IsSingleByteWindowsCodePage(unsigned number) {
    return std::find(SingleByteWindowsCodePages.begin(), SingleByteWindowsCodePages.end(),
                     number) != SingleByteWindowsCodePages.end();
}

namespace {

constexpr char32_t PrivateUseBase = 0xF700;

} // namespace

CodePage::CodePage(unsigned number) : number_(number), bytes_(0x10000, -1) {
    if (!IsSingleByteWindowsCodePage(number) || !SystemTable(number, chars_)) {
        throw std::invalid_argument("code page " + std::to_string(number) +
                                    " is not a single-byte Windows code page (" +
                                    std::string(SingleByteWindowsCodePagesNamed) + ")");
    }
    for (unsigned byte = 1; byte < 256; ++byte) {
        if (chars_[byte] == 0) {
            chars_[byte] = byte < 0xA0 ? char32_t{byte} : PrivateUseBase + byte;
        }
    }
    // Backwards, the first byte of a character wins, should the system's table give two bytes one
    // character; the undefined bytes' characters are left to them alone.
    for (unsigned byte = 256; byte-- > 0;) {
        if (chars_[byte] < bytes_.size()) {
            bytes_[chars_[byte]] = static_cast<std::int16_t>(byte);
        }
    }
}

std::string CharacterName(char32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}
