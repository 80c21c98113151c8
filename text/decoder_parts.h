// A long text of characters decoded in parts, side by side on threads of their own, each part by
// the strict decoder, and handed on in order as the code page's bytes.
#pragma once

#include "characters_common.h"
#include "codepage.h"
#include "decoder.h"
#include "inorder.h"
#include "translate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The bytes from one offset of a source to another, read at those offsets.
class PartOf final : public ByteSource {
  public:
    PartOf(RewindableSource& in, std::uint64_t from, std::uint64_t to)
        : in_(in), at_(from), to_(to) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n =
            at_ < to_ ? in_.ReadAt(at_, buffer, std::min<std::uint64_t>(size, to_ - at_)) : 0;
        at_ += n;
        return n;
    }

  private:
    RewindableSource& in_;
    std::uint64_t at_;
    std::uint64_t to_;
};

// A text of characters as the code page's bytes, as CharacterSource gives them, decoded in parts
// side by side on threads of their own and handed on in order. The parts are split where
// characters start, so that each decodes alone to the bytes that the whole text decodes to there,
// and fails where the whole text first fails: Unconvertible is raised once the parts before have
// been read. After the part in which the text ends (U+001A), the rest is padding.
class CharactersInParts final : public ByteSource {
  public:
    CharactersInParts(RewindableSource& in, TextEncoding encoding, const CodePage& page);

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

    // The bytes of the part at hand, where they are.
    std::size_t Take(std::uint8_t* buffer, const std::uint8_t*& data, std::size_t size) override;

  private:
    struct Part {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        bool inText = true; // no U+001A in it
    };

    std::uint64_t Start(std::size_t i) const;
    void Decode(std::size_t i);
    std::size_t Threads() const;

    RewindableSource& in_;
    TextEncoding encoding_;
    const CodePage& page_;
    std::uint64_t mark_;
    std::uint64_t length_; // after the mark
    std::size_t parts_;

    // The longest part: up to 3 bytes of a character begun before the next one.
    static constexpr std::size_t Longest = CharacterPartSize + 3;

    std::vector<Part> slots_; // of the parts under way, each part's at its number % their count
    const Part* current_ = nullptr; // being handed on
    std::size_t next_ = 0;          // the part after it
    std::size_t taken_ = 0;
    std::optional<PartOf> rest_; // after the end of the text
    std::optional<CharacterSource> padding_;
    InOrder engine_; // last: its threads start once all the rest is there
};
