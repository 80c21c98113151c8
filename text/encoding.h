// Program text as today's editors save it, in UTF-8 or UTF-16 rather than as the code page's
// bytes. A text's encoding is settled first, from its byte-order mark or from the whole of it, or
// as the user names it; then it is read once as characters, each turned into its byte in the code
// page, converted exactly as single-byte text is, and written back as characters in the text's own
// encoding.
#pragma once

#include "characters.h"
#include "codepage.h"
#include "guard.h"
#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The choice of a name: "auto", "single-byte", "utf-8", "utf-16le" or "utf-16be"; none for any
// other.
std::optional<EncodingChoice> EncodingNamed(std::string_view name);

// How a text is read.
struct TextReading {
    EncodingChoice encoding;
    // The code page whose bytes the characters stand for.
    unsigned codePage;
    // For a text without a mark that holds ASCII alone: whether the characters that converting
    // puts in are written as UTF-8 rather than as the code page's bytes.
    bool asciiAsUtf8;
};

// As this system's editors save their text: the encoding told from the text, the system's code
// page.
inline TextReading SystemReading() {
    return {EncodingChoice::Auto, SystemCodePage(), SystemTextIsUtf8()};
}

// A text that cannot be converted at all, as there is no byte to write for some of it: a character
// that the code page has no byte for, or bytes that are no characters of the text's encoding.
class UnconvertibleText : public std::runtime_error {
  public:
    // "line 2 holds ☃ (U+2603), which is none of the calculator's symbols and has no byte in code
    // page 1252; not converted", which the commands print after the file's name. singleByte: see
    // SingleByteReading.
    UnconvertibleText(std::uint64_t line, const std::string& holds, bool singleByte);

    // What it holds: "☃ (U+2603), which is none of the calculator's symbols and has no byte in
    // code page 1252".
    const std::string& Holds() const { return holds_; }
    // The text was taken for UTF-8 without a mark and holds a character without a byte: as
    // single-byte text it converts.
    bool SingleByteReading() const { return singleByte_; }

  private:
    std::string holds_;
    bool singleByte_;
};

// The encoding of in: as reading names it, by its byte-order mark, or, without one, by all of it.
// Without a mark, a text that is UTF-8 to its end and holds a character of 3 bytes or more, or one
// of 2 bytes that the code page has a byte for or that is a readable form, is UTF-8; a text of
// ASCII alone is as
// reading.asciiAsUtf8 says; any other is single-byte text. Leaves in at its start.
TextEncoding TellEncoding(RewindableSource& in, const TextReading& reading);

// How the converted text of a long single-byte text is written: in turn with its conversion, or on
// a thread of its own beside it, which pays where writing costs (into a file).
enum class Writing { InTurn, Aside };

// Converts the text of in, read from its start in encoding, into out; judge sees the text as the
// code page's bytes, each readable form read as the code of its symbol in the text converted from
// (readable.h). Raises UnconvertibleText, having written part of the converted text.
void ConvertInEncoding(Direction direction, RewindableSource& in, TextEncoding encoding,
                       ByteSink& out, TextJudge& judge, unsigned codePage, Writing writing);

class Unconvertible;
// Raises the UnconvertibleText of where the text of in, in encoding, could not be read, with the
// line it stands on.
[[noreturn]] void RaiseUnconvertible(RewindableSource& in, TextEncoding encoding,
                                     const Unconvertible& failure);

// Both, one after the other; returns the encoding.
TextEncoding ConvertText(Direction direction, RewindableSource& in, ByteSink& out, TextJudge& judge,
                         const TextReading& reading);

// UTF-16 text held in memory as the bytes of its little-endian form, and back.
std::string Utf16LeBytes(std::u16string_view text);
std::u16string Utf16LeText(std::string_view bytes);

// Bytes held in memory, read in one piece. They are not copied: they must outlive the source.
class MemorySource : public RewindableSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    void Rewind() override { at_ = 0; }
    std::uint64_t Length() override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override;

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The bytes written, held in memory.
class MemorySink : public ByteSink {
  public:
    void Write(const std::uint8_t* data, std::size_t size) override;
    std::string bytes;
};
