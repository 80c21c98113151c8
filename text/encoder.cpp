// The encoder's steps: each byte's character from a table, ASCII a word at a time, in vectors
// where the processor has them.
#include "encoder.h"

#include <bit>
#include <cstring>
#include <string>

CharacterEncoder::CharacterEncoder(TextEncoding encoding, const CodePage& page)
    : utf16_(IsUtf16(encoding)), little_(LittleEndian(encoding)), mark_(MarkLength(encoding) > 0) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        code_[byte] = Encoded(page.CharOf(static_cast<std::uint8_t>(byte)));
        asciiAsItself_ = asciiAsItself_ && (byte >= 0x80 || page.CharOf(byte) == byte);
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::memcpy(&utf16Code_.unit[byte], code_[byte].data(), 2);
        if (byte >= 0x80) {
            utf8_.first[byte - 0x80] = code_[byte][0];
            utf8_.second[byte - 0x80] = code_[byte][1];
            utf8_.third[byte - 0x80] = code_[byte][2];
            utf8_.length[byte - 0x80] = code_[byte][3];
        }
    }
}

std::size_t CharacterEncoder::Encode(const std::uint8_t* data, std::size_t size,
                                     std::uint8_t* out) const {
    std::uint8_t* at = out;
    const std::uint8_t* end = data + size;
    if (utf16_) {
        at = Units(data, end, at);
    } else if (asciiAsItself_ && std::endian::native == std::endian::little) {
        Blocks(steps_.encodeUtf8, utf8_, data, end, at);
        at = NarrowAscii(data, end, at);
    }
    while (data < end) {
        at = Put(*data++, at);
    }
    return static_cast<std::size_t>(at - out);
}

std::size_t CharacterEncoder::Mark(std::uint8_t* out) const {
    if (!mark_) {
        return 0;
    }
    const std::array<std::uint8_t, 4> mark = Encoded(0xFEFF);
    std::memcpy(out, mark.data(), mark.size());
    return mark[3];
}

// The leading whole blocks many bytes a step, where the processor has such a step.
template <typename Code>
void CharacterEncoder::Blocks(BlockProgress (*step)(const std::uint8_t*, std::size_t, std::uint8_t*,
                                                    const Code&),
                              const Code& code, const std::uint8_t*& data, const std::uint8_t* end,
                              std::uint8_t*& at) const {
    if (step != nullptr) {
        const BlockProgress done = step(data, static_cast<std::size_t>(end - data), at, code);
        data += done.read;
        at += done.written;
    }
}

// UTF-8: ASCII 8 at a time, up to the next other byte, which goes through the table.
std::uint8_t* CharacterEncoder::NarrowAscii(const std::uint8_t*& data, const std::uint8_t* end,
                                            std::uint8_t* at) const {
    while (end - data >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data, 8);
        std::memcpy(at, &word, 8);
        const std::uint64_t high = word & 0x8080808080808080;
        const std::size_t ascii = high == 0 ? 8 : FirstHighByte(high);
        data += ascii;
        at += ascii;
        if (ascii < 8) {
            at = Put(*data++, at);
        }
    }
    return at;
}

// UTF-16: every byte is one unit, stored without a branch.
std::uint8_t* CharacterEncoder::Units(const std::uint8_t*& data, const std::uint8_t* end,
                                      std::uint8_t* at) const {
    Blocks(steps_.encodeUtf16, utf16Code_, data, end, at);
    for (; data < end; ++data, at += 2) {
        std::memcpy(at, code_[*data].data(), 2);
    }
    return at;
}

// Always 4 bytes stored, as many kept as the character has.
std::uint8_t* CharacterEncoder::Put(std::uint8_t byte, std::uint8_t* at) const {
    const std::array<std::uint8_t, 4>& code = code_[byte];
    std::memcpy(at, code.data(), 4);
    return at + code[3];
}

// A character's bytes in the encoding and, in the last of the 4, their number.
std::array<std::uint8_t, 4> CharacterEncoder::Encoded(char32_t c) const {
    const auto byte = [](char32_t value) { return static_cast<std::uint8_t>(value); };
    if (utf16_) { // every character of a single-byte code page lies in the Basic Multilingual
                  // Plane, as the mark does
        return little_ ? std::array<std::uint8_t, 4>{byte(c), byte(c >> 8), 0, 2}
                       : std::array<std::uint8_t, 4>{byte(c >> 8), byte(c), 0, 2};
    }
    std::string utf8; // at most 3 bytes, as the character lies in the Basic Multilingual Plane
    AppendUtf8(utf8, c);
    std::array<std::uint8_t, 4> code{};
    std::memcpy(code.data(), utf8.data(), utf8.size());
    code[3] = static_cast<std::uint8_t>(utf8.size());
    return code;
}
