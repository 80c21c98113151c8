// A text of characters: the encodings it may be in, and a source of it that can be read again
// from its start and at any offset.
#pragma once

#include "translate.h"

#include <cstddef>
#include <cstdint>

enum class TextEncoding {
    SingleByte,         // the code page's bytes, converted as they are
    Utf8,               // without a byte-order mark
    Utf8WithMark,       // EF BB BF
    Utf16Le,            // FF FE
    Utf16Be,            // FE FF
    Utf16LeWithoutMark, // as the clipboard holds it, or a file named so
    Utf16BeWithoutMark,
};

inline bool IsUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
           encoding == TextEncoding::Utf16LeWithoutMark ||
           encoding == TextEncoding::Utf16BeWithoutMark;
}

inline bool LittleEndian(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16LeWithoutMark;
}

// The length of the byte-order mark that a text in encoding starts with.
inline std::size_t MarkLength(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8WithMark:
        return 3;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        return 2;
    default:
        return 0;
    }
}

// A source that can be read again from its start, and at any offset: its encoding is settled
// before it is converted.
class RewindableSource : public ByteSource {
  public:
    virtual void Rewind() = 0;
    // The length of the text, from its start.
    virtual std::uint64_t Length() = 0;
    // Up to size bytes of the text from offset on; 0 at its end. Safe beside other calls of it on
    // other threads; where Read goes on is unsettled after it, until a rewind.
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) = 0;

  protected:
    ~RewindableSource() = default;
};

// A long text is decoded in parts of this many bytes after its mark, side by side. Even, as a
// UTF-16 unit is 2 bytes.
constexpr std::uint64_t CharacterPartSize = std::uint64_t{512} << 10;
