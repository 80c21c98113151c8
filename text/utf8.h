// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. One character at a time
// for the decoder, and a whole text checked quickly, words at a time, before it is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

// One UTF-8 sequence at the start of n bytes (n at least 1).
struct Utf8Sequence {
    enum Kind { Complete, Incomplete, Invalid } kind;
    std::size_t length; // of the whole character; for Invalid, how many bytes were looked at
    char32_t character; // for Complete only
};
Utf8Sequence Utf8SequenceAt(const std::uint8_t* p, std::size_t n);

// The code page's table, by character of the Basic Multilingual Plane: the byte, or -1. Asked for
// only once a character beyond ASCII is met: single-byte text, which is not UTF-8 by its first
// symbol, and ASCII need none, and making it takes a while.
using ByteTableOf = std::function<const std::int16_t*()>;

// Whether a text, given in pieces of any size, is strict UTF-8 as a whole, and what its characters
// beyond ASCII are: whether it has any, and whether any of them has a byte in the code page whose
// table is given.
class Utf8Check {
  public:
    explicit Utf8Check(ByteTableOf byteOf) : table_(std::move(byteOf)) {}

    // Looks at the next n bytes; false once the text is not UTF-8, after which it looks no more.
    bool Feed(const std::uint8_t* p, std::size_t n);
    // Once all the text has been fed: whether it is valid to its end.
    bool End();
    // A character of 2 bytes or more.
    bool Multibyte() const { return multibyte_; }
    // A character beyond ASCII that the code page has a byte for.
    bool Mapped() const { return mapped_; }
    // A character of 3 bytes or more.
    bool LongCharacter() const { return long_; }

  private:
    // Checks character by character from p on; returns where a sequence that continues in the
    // next piece begins, or end; or, once a character of the code page has been found and vectors
    // can take over, where the character after it begins.
    const std::uint8_t* Scan(const std::uint8_t* p, const std::uint8_t* end);
    void Character(char32_t character);
    // Checks 32 bytes at a time from p on, the rest kept for the next piece.
    bool FeedBlocks(const std::uint8_t* p, const std::uint8_t* end);

    ByteTableOf table_;
    const std::int16_t* byteOf_ = nullptr; // once asked for
    bool valid_ = true;
    bool multibyte_ = false;
    bool mapped_ = false;
    bool long_ = false;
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

// What a check of a whole text found: whether it is strict UTF-8 to its end, and, as Utf8Check
// tells them, whether it has characters beyond ASCII, whether any of them has a byte in the code
// page, and whether any is 3 bytes long or more.
struct Utf8Findings {
    bool valid;
    bool multibyte;
    bool mapped;
    bool longCharacter;
};

// Reads up to size bytes of a text from offset on; 0 at its end. Called from several threads at
// once.
using ReadAtOffset =
    std::function<std::size_t(std::uint64_t offset, std::uint8_t* buffer, std::size_t size)>;

// Reads from offset until size bytes are there or the text has ended; returns how many.
std::size_t ReadFullAt(const ReadAtOffset& read, std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t size);

// Where a part of a text that is to begin at offset begins: at the start of the character there,
// past up to 3 continuation bytes of one begun before. Each part of UTF-8 split so is UTF-8 of its
// own, and a part of text that is not shows the first fault where a whole reading shows it, or
// starts with it.
std::uint64_t Utf8PartStart(std::uint64_t offset, std::uint64_t length, const ReadAtOffset& read);

// A long text is checked in parts side by side: split where characters start, each part is a whole
// text of its own where the text is UTF-8. The first part is checked first, alone, as single-byte
// text is mostly told there; the others are of the part size, the last one up to the end.
constexpr std::uint64_t Utf8FirstPart = std::uint64_t{64} << 10;
constexpr std::uint64_t Utf8PartSize = std::uint64_t{4} << 20;

// Checks the length bytes of a text that read gives from any offset, in parts on several threads.
// Stops at the first part found not to be UTF-8. Raises what read raises.
Utf8Findings CheckUtf8InParts(std::uint64_t length, const ReadAtOffset& read,
                              const ByteTableOf& byteOf);
