// Program text as today's editors save it, in UTF-8 or UTF-16 rather than as the code page's
// bytes. Such a text is read as characters, each turned into its byte in the code page, converted
// exactly as single-byte text is, and written back as characters in the text's own encoding.
#pragma once

#include "guard.h"
#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

enum class TextEncoding {
    SingleByte, // the code page's bytes, converted as they are
    Utf8, // no byte-order mark, the whole text valid UTF-8 with a character of 2 bytes or more
    Utf8WithMark, // EF BB BF
    Utf16Le,      // FF FE
    Utf16Be,      // FE FF
};

// A source that can be read again from its start, so that a text found half way to be in another
// encoding than it was read as is read again.
class RewindableSource : public ByteSource {
  public:
    virtual void Rewind() = 0;

  protected:
    ~RewindableSource() = default;
};

// A text that cannot be converted at all, as there is no byte to write for some of it: a character
// that the code page has no byte for, or bytes that are no characters of the text's encoding.
class UnconvertibleText : public std::runtime_error {
  public:
    // "line 3 holds the character U+2192, which code page 1252 has no byte for; not converted",
    // which the commands print after the file's name
    UnconvertibleText(std::uint64_t line, const std::string& what);
};

// An empty sink for the converted text each time it is called; the one it gave before is written
// no more.
using FreshSink = std::function<ByteSink&()>;

// Converts the text of in, told by its byte-order mark or its bytes whether it is single-byte
// text or characters, into the last sink that out gave, and returns its encoding. judge sees the
// text as the code page's bytes. codePage is the number of the code page whose bytes the
// characters stand for; it is only looked up for a text of characters. Raises UnconvertibleText.
TextEncoding ConvertText(Direction direction, RewindableSource& in, const FreshSink& out,
                         TextJudge& judge, unsigned codePage);

// The same for a stream that cannot be read twice, such as standard input: reads all of it, then
// writes the converted text.
void ConvertWholeStream(Direction direction, ByteSource& in, ByteSink& out, unsigned codePage);

// Bytes held in memory, read in one piece. They are not copied: they must outlive the source.
class MemorySource : public RewindableSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    void Rewind() override { at_ = 0; }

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
