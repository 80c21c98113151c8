// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. One character at a time
// for the decoder, and a whole text checked quickly, words at a time, before it is converted.
#pragma once

#include <cstddef>
#include <cstdint>

// One UTF-8 sequence at the start of n bytes (n at least 1).
struct Utf8Sequence {
    enum Kind { Complete, Incomplete, Invalid } kind;
    std::size_t length; // of the whole character; for Invalid, how many bytes were looked at
    char32_t character; // for Complete only
};
Utf8Sequence Utf8SequenceAt(const std::uint8_t* p, std::size_t n);

// Whether a text, given in pieces of any size, is strict UTF-8 as a whole, and what its characters
// beyond ASCII are: whether it has any, and whether any of them has a byte in the code page whose
// table (by character of the Basic Multilingual Plane: the byte, or -1) is given.
class Utf8Check {
  public:
    explicit Utf8Check(const std::int16_t* byteOf) : byteOf_(byteOf) {}

    // Looks at the next n bytes; false once the text is not UTF-8, after which it looks no more.
    bool Feed(const std::uint8_t* p, std::size_t n);
    // Once all the text has been fed: whether it is valid to its end.
    bool End();
    // A character of 2 bytes or more.
    bool Multibyte() const { return multibyte_; }
    // A character beyond ASCII that the code page has a byte for.
    bool Mapped() const { return mapped_; }

  private:
    // Checks character by character from p on; returns where a sequence that continues in the
    // next piece begins, or end; or, once a character of the code page has been found and vectors
    // can take over, where the character after it begins.
    const std::uint8_t* Scan(const std::uint8_t* p, const std::uint8_t* end);
    void Character(char32_t character);
    // Checks 32 bytes at a time from p on, the rest kept for the next piece.
    bool FeedBlocks(const std::uint8_t* p, const std::uint8_t* end);

    const std::int16_t* byteOf_;
    bool valid_ = true;
    bool multibyte_ = false;
    bool mapped_ = false;
    std::uint8_t carry_[4] = {};
    std::size_t carried_ = 0;
    // Once the characters have told all there is to know of the code page, only validity is left,
    // which vectors check where the processor has them.
    bool vectors_ = false;
    std::uint8_t pending_[32] = {}; // bytes short of a whole block
    std::size_t pendingSize_ = 0;
    std::uint8_t last_[32] = {}; // the block before
    bool incomplete_ = false;    // which ends within a character
};

// The same judgement of validity, one byte at a time by the table of well-formed sequences: the
// plain form that the quick one is checked against.
bool IsUtf8Plain(const std::uint8_t* p, std::size_t n);
