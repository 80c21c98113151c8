// A text of characters: the encodings it may be in, and a source of it that can be read again
// from its start and at any offset.
#pragma once

#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

enum class TextEncoding {
    SingleByte,         // the code page's bytes, converted as they are
    Utf8,               // without a byte-order mark
    Utf8WithMark,       // EF BB BF
    Utf16Le,            // FF FE
    Utf16Be,            // FE FF
    Utf16LeWithoutMark, // as the clipboard holds it, or a file named so
    Utf16BeWithoutMark,
};

// How a text's encoding is settled: told from the text, or as named.
enum class EncodingChoice { Auto, SingleByte, Utf8, Utf16Le, Utf16Be };

// What each encoding is: the choice that names it, the byte-order mark it starts with, and its
// unit, 1 byte or 2 in an order. A text of units of 1 is split into parts after the continuation
// bytes of UTF-8 and its lines end at its bytes; one of units of 2 is split where no low
// surrogate starts, and its lines end at the units of CR and LF.
struct EncodingForm {
    TextEncoding encoding;
    EncodingChoice choice;
    std::string_view mark;
    std::size_t unit;
    bool littleEndian; // for units of 2
};

// In the order of TextEncoding.
inline constexpr EncodingForm EncodingForms[] = {
    {TextEncoding::SingleByte, EncodingChoice::SingleByte, "", 1, false},
    {TextEncoding::Utf8, EncodingChoice::Utf8, "", 1, false},
    {TextEncoding::Utf8WithMark, EncodingChoice::Utf8, "\xEF\xBB\xBF", 1, false},
    {TextEncoding::Utf16Le, EncodingChoice::Utf16Le, "\xFF\xFE", 2, true},
    {TextEncoding::Utf16Be, EncodingChoice::Utf16Be, "\xFE\xFF", 2, false},
    {TextEncoding::Utf16LeWithoutMark, EncodingChoice::Utf16Le, "", 2, true},
    {TextEncoding::Utf16BeWithoutMark, EncodingChoice::Utf16Be, "", 2, false},
};

static_assert([] {
    for (std::size_t i = 0; i < std::size(EncodingForms); ++i) {
        if (static_cast<std::size_t>(EncodingForms[i].encoding) != i) {
            return false;
        }
    }
    return true;
}());

constexpr const EncodingForm& FormOf(TextEncoding encoding) {
    return EncodingForms[static_cast<std::size_t>(encoding)];
}

inline bool IsUtf16(TextEncoding encoding) {
    return FormOf(encoding).unit == 2;
}

inline bool LittleEndian(TextEncoding encoding) {
    return FormOf(encoding).littleEndian;
}

// The length of the byte-order mark that a text in encoding starts with.
inline std::size_t MarkLength(TextEncoding encoding) {
    return FormOf(encoding).mark.size();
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
