// The one encoder of characters: the code page's bytes as UTF-8 or UTF-16, with the byte-order
// mark where the text has one.
#pragma once

#include "characters_common.h"
#include "codepage.h"
#include "steps.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The code page's bytes as characters of a text's encoding.
class CharacterEncoder {
  public:
    CharacterEncoder(TextEncoding encoding, const CodePage& page);

    // Room for the characters of size bytes: up to 3 bytes each, and the spare bytes of the last
    // store.
    static constexpr std::size_t Room(std::size_t size) { return 4 * size + 16; }

    // The characters of size bytes, written at out, which has Room(size); returns their length.
    std::size_t Encode(const std::uint8_t* data, std::size_t size, std::uint8_t* out) const;

    // The byte-order mark, where the text has one, written at out (room for 4); its length.
    std::size_t Mark(std::uint8_t* out) const;

  private:
    template <typename Code>
    void Blocks(BlockProgress (*step)(const std::uint8_t*, std::size_t, std::uint8_t*, const Code&),
                const Code& code, const std::uint8_t*& data, const std::uint8_t* end,
                std::uint8_t*& at) const;
    std::uint8_t* NarrowAscii(const std::uint8_t*& data, const std::uint8_t* end,
                              std::uint8_t* at) const;
    std::uint8_t* Units(const std::uint8_t*& data, const std::uint8_t* end, std::uint8_t* at) const;
    std::uint8_t* Put(std::uint8_t byte, std::uint8_t* at) const;
    std::array<std::uint8_t, 4> Encoded(char32_t c) const;

    bool utf16_;
    bool little_;
    bool mark_;
    std::array<std::array<std::uint8_t, 4>, 256> code_{};
    bool asciiAsItself_ = true;
    const VectorSteps& steps_ = Steps();
    Utf8Code utf8_{};
    Utf16Code utf16Code_{};
};
