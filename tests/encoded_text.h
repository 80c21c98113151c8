// Program text as an editor saves it in each encoding, made from the code page's characters
// alone, for checking the conversions of such files.
#pragma once

#include "codepage.h"
#include "encoding.h"
#include "support.h"
#include "tokens.h"

#include <string_view>

// UTF-16 text, with its byte-order mark.
inline Bytes Utf16(std::u16string_view text, bool littleEndian) {
    Bytes bytes = littleEndian ? B({0xFF, 0xFE}) : B({0xFE, 0xFF});
    for (const char16_t unit : text) {
        const auto low = static_cast<std::uint8_t>(unit & 0xFF);
        const auto high = static_cast<std::uint8_t>(unit >> 8);
        bytes.insert(bytes.end(), {littleEndian ? low : high, littleEndian ? high : low});
    }
    return bytes;
}

// The code page's bytes in encoding, as an editor that reads them in that code page saves them.
inline Bytes InEncoding(const Bytes& bytes, TextEncoding encoding, unsigned page) {
    const CodePage codePage(page);
    std::u16string text; // a code page's characters lie in the Basic Multilingual Plane
    for (const std::uint8_t byte : bytes) {
        text.push_back(static_cast<char16_t>(codePage.CharOf(byte)));
    }
    switch (encoding) {
    case TextEncoding::SingleByte:
        return bytes;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        return Utf16(text, encoding == TextEncoding::Utf16Le);
    case TextEncoding::Utf16LeWithoutMark:
    case TextEncoding::Utf16BeWithoutMark: {
        const Bytes marked = Utf16(text, encoding == TextEncoding::Utf16LeWithoutMark);
        return Bytes(marked.begin() + 2, marked.end());
    }
    case TextEncoding::Utf8:
    case TextEncoding::Utf8WithMark:
        break;
    }
    Bytes utf8 = encoding == TextEncoding::Utf8WithMark ? B({0xEF, 0xBB, 0xBF}) : Bytes{};
    for (const char16_t c : text) {
        if (c < 0x80) {
            utf8.push_back(static_cast<std::uint8_t>(c));
        } else if (c < 0x800) {
            utf8.insert(utf8.end(), {static_cast<std::uint8_t>(0xC0 | (c >> 6)),
                                     static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        } else {
            utf8.insert(utf8.end(), {static_cast<std::uint8_t>(0xE0 | (c >> 12)),
                                     static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)),
                                     static_cast<std::uint8_t>(0x80 | (c & 0x3F))});
        }
    }
    return utf8;
}

// A short CAT program of every symbol of the table, eight to a line, and the bytes that
// Windows-1252 leaves undefined, with CR LF line ends.
inline Bytes CatProgram() {
    Bytes cat;
    for (int i = 0; i < NoOfTokens; i += 2) {
        cat.push_back(static_cast<std::uint8_t>(tokarr[i]));
        if (i % 16 == 14) {
            cat.insert(cat.end(), {NewlineSymbol, '\r', '\n'});
        }
    }
    cat.insert(cat.end(), {NewlineSymbol, '\r', '\n', 'D', 'i', 's', 'p', ' ', 0x81, 0x8D, 0x8F,
                           0x90, 0x9D, NewlineSymbol, '\r', '\n'});
    return cat;
}
