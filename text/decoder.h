// The one strict decoder of characters: a text of UTF-8 or UTF-16, from just after its byte-order
// mark, read as the code page's bytes.
#pragma once

#include "characters_common.h"
#include "codepage.h"
#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// A text of characters, from just after its byte-order mark, as the code page's bytes. After the
// text (from U+001A on) each character stands for itself if it is U+001A and for '?' otherwise:
// only whether the text is followed by anything but padding matters there. At a character without
// a byte, or bytes of no character, it raises Unconvertible.
class CharacterSource final : public ByteSource {
  public:
    // inText: false for the characters after the end of the text, all padding.
    CharacterSource(ByteSource& in, TextEncoding encoding, const CodePage& page,
                    bool inText = true);

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

    // No U+001A has ended the text so far.
    bool InText() const { return inText_; }

  private:
    // Where a character has no byte in the code page: the one place that decides what becomes of
    // it.
    [[noreturn, gnu::noinline]] void NoByte(char32_t character, std::size_t at) const;
    [[noreturn, gnu::noinline]] void NotCharacters(std::size_t at) const;
    // The steps of Read, defined beside it and inline, so that each is taken into the loop that
    // calls it: a call for each character would cost.
    static inline std::int16_t UsualCharacter(const std::uint8_t* p, const std::int16_t* byteOf,
                                              std::size_t& length);
    inline bool FastStep(const std::uint8_t* p, std::size_t& i, std::uint8_t*& o) const;
    inline void FastWindows(const std::uint8_t* p, std::size_t& i, std::size_t n,
                            std::uint8_t*& o) const;
    inline bool CarefulStep(const std::uint8_t* p, std::size_t& i, std::size_t n, std::uint8_t*& o);
    inline std::size_t DecodeUtf8(std::uint8_t* out, std::size_t size);
    inline void FastUnits(const std::uint8_t* p, std::size_t& i, std::uint8_t* out, std::size_t& o,
                          std::size_t size) const;
    inline std::size_t DecodeUtf16(std::uint8_t* out, std::size_t size);
    inline std::size_t Padding(std::uint8_t* out, std::size_t size);

    ByteSource& in_;
    TextEncoding encoding_;
    const CodePage& page_;
    bool inText_; // no U+001A yet
    std::unique_ptr<std::uint8_t[]> raw_;
    const std::int16_t* byteOf_; // each character's byte, -1 for none
    bool asciiAsItself_ = true;  // as in every Windows code page
    std::uint64_t start_ = 0;    // the offset of raw_[0] in the text
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false; // the source has given all it has
};
