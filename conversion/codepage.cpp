/*
 * Maps one code page's bytes to characters and back, and converts whole strings with it. The
 * constructor fills chars_ from the system's table, gives undefined bytes characters of their own,
 * then inverts the result into bytes_, where -1 means no byte. BytesOf throws at the first
 * character without a byte.
 */
#include "codepage.h"

#include <cstdio>

bool IsSingleByteWindowsCodePage(unsigned number) {
    return number == 874 || (number >= 1250 && number <= 1258);
}

namespace {

constexpr char32_t PrivateUseBase = 0xF700;

} // namespace

CodePage::CodePage(unsigned number) : number_(number), bytes_(0x10000, -1) {
    if (!IsSingleByteWindowsCodePage(number) || !SystemTable(number, chars_)) {
        throw std::invalid_argument("code page " + std::to_string(number) +
                                    " is not a single-byte Windows code page (874, 1250 to 1258)");
    }
    // Starts at 1 because 0 is the proper character of byte 0, while at other bytes it marks an
    // undefined one. An undefined 0x81 becomes U+0081, an undefined 0xFF becomes U+F7FF.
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

UnmappableCharacter::UnmappableCharacter(char32_t character, unsigned codePage,
                                         std::size_t position)
    : std::runtime_error("the character " + CharacterName(character) + ", which code page " +
                         std::to_string(codePage) + " has no byte for"),
      character_(character), codePage_(codePage), position_(position) {}

std::string CharacterName(char32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

std::string BytesOf(const CodePage& page, std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t position = 0;
    // position counts characters, not UTF-16 units: a surrogate pair moves i by two but position
    // by one.
    for (std::size_t i = 0; i < text.size(); ++i, ++position) {
        char32_t character = text[i];
        const bool high = character >= 0xD800 && character < 0xDC00;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. An unpaired surrogate is
        // looked up as it stands.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            character = 0x10000 + ((character - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        const std::optional<std::uint8_t> byte = page.ByteOf(character);
        if (!byte) {
            throw UnmappableCharacter(character, page.Number(), position);
        }
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

std::u16string TextOf(const CodePage& page, std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Every character of a single-byte code page lies in the Basic Multilingual Plane.
        text.push_back(static_cast<char16_t>(page.CharOf(static_cast<std::uint8_t>(byte))));
    }
    return text;
}
