// A long text of characters decoded in parts, side by side on threads of their own, each part by
// the strict decoder, and handed on in order as the code page's bytes.
#pragma once

#include "characters_common.h"
#include "codepage.h"
#include "decoder.h"
#include "handoff.h"
#include "translate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
// and fails where the whole text first fails; after the part in which the text ends (U+001A), the
// rest is padding.
class CharactersInParts final : public ByteSource {
  public:
    CharactersInParts(RewindableSource& in, TextEncoding encoding, const CodePage& page);
    ~CharactersInParts();
    CharactersInParts(const CharactersInParts&) = delete;
    CharactersInParts& operator=(const CharactersInParts&) = delete;

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;

    // The bytes of the part at hand, where they are.
    std::size_t Take(std::uint8_t* buffer, const std::uint8_t*& data, std::size_t size) override;

    // Where the text could not be converted; none when it could.
    const std::optional<Unconvertible>& Failure() const { return failure_; }

  private:
    struct Part {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::optional<Unconvertible> failure;
        bool inText = true; // no U+001A in it
        std::exception_ptr error;
    };

    std::uint64_t Start(std::size_t i) const;
    Part Decode(std::size_t i, std::unique_ptr<std::uint8_t[]> buffer) const;
    void Work();
    Part Next();
    void Stop();

    RewindableSource& in_;
    TextEncoding encoding_;
    const CodePage& page_;
    std::uint64_t mark_;
    std::uint64_t length_; // after the mark
    std::size_t parts_;
    std::size_t window_ = 0;

    // The longest part: up to 3 bytes of a character begun before the next one.
    static constexpr std::size_t Longest = CharacterPartSize + 3;

    std::mutex mutex_;
    Handoff room_;    // for a thread: another part may be decoded
    Handoff arrived_; // for the reader: the next part is there
    std::map<std::size_t, Part> ready_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spare_;
    std::size_t claimed_ = 0;
    std::size_t handed_ = 0; // changed by the reading thread only, under the lock
    bool stopped_ = false;

    Part current_; // being handed on
    std::size_t taken_ = 0;
    std::optional<Unconvertible> failure_;
    std::optional<PartOf> rest_; // after the end of the text
    std::optional<CharacterSource> padding_;
    std::vector<std::thread> threads_; // last: they start once all the rest is there
};
