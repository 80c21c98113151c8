// What the decoding and the encoding of characters share among themselves, inside the text layer:
// buffers handed back for reuse, the first byte of a word beyond ASCII, and where a text cannot be
// converted.
#pragma once

#include "characters.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The place, in a word of 8 bytes read from memory, of its first byte with the high bit set,
// given those bits.
inline std::size_t FirstHighByte(std::uint64_t highBits) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(highBits)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(highBits)) / 8;
    }
}

// Raised where a text of characters cannot be converted: its offset in bytes after the byte-order
// mark, and what it holds there. The line is only counted once the conversion has stopped.
class Unconvertible : public std::exception {
  public:
    Unconvertible(std::uint64_t at, std::string what, bool ofCharacter)
        : offset(at), holds(std::move(what)), character(ofCharacter) {}
    const char* what() const noexcept override { return holds.c_str(); }

    std::uint64_t offset;
    std::string holds;
    bool character; // a character without a byte, rather than bytes of no character
};

// A buffer of size bytes: one of those done with, or a new one.
inline std::unique_ptr<std::uint8_t[]> Spare(std::vector<std::unique_ptr<std::uint8_t[]>>& spare,
                                             std::size_t size) {
    if (spare.empty()) {
        return std::make_unique_for_overwrite<std::uint8_t[]>(size);
    }
    std::unique_ptr<std::uint8_t[]> bytes = std::move(spare.back());
    spare.pop_back();
    return bytes;
}
