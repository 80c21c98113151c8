/*
 * Builds both directions of a single-byte code page and puts characters into words for messages.
 * The constructor takes each byte's character from SystemTable, fills the gaps, then inverts the
 * result into the table that ByteOf and the decoder look up. ReadAlso later widens only that
 * inverse.
 */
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
    // Starts at 1 because the 0 of byte 0 is its real character, not a gap.
    for (unsigned byte = 1; byte < 256; ++byte) {
        if (chars_[byte] == 0) {
            // An undefined 0x81 becomes U+0081, an undefined 0xD9 becomes U+F7D9.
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

bool CodePage::ReadAlso(char32_t character, std::uint8_t byte) {
    if (character >= bytes_.size() || bytes_[character] >= 0) {
        return false;
    }
    // chars_ is left alone, so this character becomes the byte, but the byte still turns back into
    // its first character. The table keeps its size, so pointers from ByteTable stay valid.
    bytes_[character] = byte;
    return true;
}

std::string CharacterName(char32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

void AppendUtf8(std::string& text, char32_t c) {
    const auto put = [&text](unsigned byte) { text.push_back(static_cast<char>(byte)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+2192 gives E2 86 92: its top 4 bits, then two groups of 6.
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

std::string CharacterShown(char32_t character) {
    // The mask catches the last two values of every plane, such as U+1FFFF.
    const bool noncharacter =
        (character & 0xFFFE) == 0xFFFE || (character >= 0xFDD0 && character <= 0xFDEF);
    // Starting at 0xA0 leaves ASCII to its name alone too: "A" gives "U+0041".
    const bool shows = character >= 0xA0 && character <= 0x10FFFF && !noncharacter &&
                       (character < 0xD800 || character >= 0xE000) && character != 0xFEFF;
    if (!shows) {
        return CharacterName(character);
    }
    std::string text;
    AppendUtf8(text, character);
    return text + " (" + CharacterName(character) + ")";
}
