// A text's encoding told, the text converted in it, and the line it cannot be converted at; the
// encodings' names, UTF-16 in memory, and bytes in memory.
#include "encoding.h"

#include "characters_common.h"
#include "decoder_parts.h"
#include "encoder_pieces.h"
#include "readable.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// From this length on, single-byte text is written on a thread of its own.
constexpr std::uint64_t WrittenAsideFrom = std::uint64_t{4} << 20;

// The encoding that the text's byte-order mark names, SingleByte for none; the source at its
// start again.
TextEncoding MarkOf(RewindableSource& in) {
    std::array<std::uint8_t, 3> start{};
    const std::size_t n = ReadFull(in, start.data(), start.size());
    in.Rewind();
    for (const EncodingForm& form : EncodingForms) {
        const std::string_view mark = form.mark;
        if (!mark.empty() && n >= mark.size() &&
            std::equal(mark.begin(), mark.end(), start.begin(),
                       [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; })) {
            return form.encoding;
        }
    }
    return TextEncoding::SingleByte;
}

void SkipMark(RewindableSource& in, TextEncoding encoding) {
    std::array<std::uint8_t, 3> mark{};
    ReadFull(in, mark.data(), MarkLength(encoding));
}

// Where a character stands: 1 plus the line ends before it, a CR LF counting as one.
class LineCount {
  public:
    void Add(char32_t character) {
        ends_ += static_cast<std::uint64_t>((character == '\n') | cr_);
        cr_ = character == '\r';
    }
    std::uint64_t Line() const { return 1 + ends_ + static_cast<std::uint64_t>(cr_); }

  private:
    std::uint64_t ends_ = 0;
    bool cr_ = false;
};

// The line of the text, from just after its byte-order mark, that the byte at offset stands on.
std::uint64_t LineAt(ByteSource& in, TextEncoding encoding, std::uint64_t offset) {
    std::vector<std::uint8_t> buffer(BufferSize);
    LineCount lines;
    const std::size_t unit = FormOf(encoding).unit;
    const std::size_t low = unit == 2 && !LittleEndian(encoding) ? 1 : 0; // the low byte's place
    for (std::uint64_t at = 0; at + unit <= offset;) {
        const std::size_t n = ReadFull(in, buffer.data(),
                                       static_cast<std::size_t>(std::min<std::uint64_t>(
                                           buffer.size(), (offset - at) / unit * unit)));
        if (n < unit) {
            break;
        }
        for (std::size_t i = 0; i + unit <= n; i += unit) {
            const bool ascii = unit == 1 || buffer[i + 1 - low] == 0;
            lines.Add(ascii ? buffer[i + low] : char32_t{0xFFFF});
        }
        at += n;
    }
    return lines.Line();
}

} // namespace

std::optional<EncodingChoice> EncodingNamed(std::string_view name) {
    constexpr std::pair<std::string_view, EncodingChoice> Names[] = {
        {"auto", EncodingChoice::Auto},        {"single-byte", EncodingChoice::SingleByte},
        {"utf-8", EncodingChoice::Utf8},       {"utf-16le", EncodingChoice::Utf16Le},
        {"utf-16be", EncodingChoice::Utf16Be},
    };
    for (const auto& [named, choice] : Names) {
        if (name == named) {
            return choice;
        }
    }
    return std::nullopt;
}

UnconvertibleText::UnconvertibleText(std::uint64_t line, const std::string& holds, bool singleByte)
    : std::runtime_error("line " + std::to_string(line) + " holds " + holds + "; not converted"),
      holds_(holds), singleByte_(singleByte) {}

TextEncoding TellEncoding(RewindableSource& in, const TextReading& reading) {
    const TextEncoding mark = MarkOf(in);
    if (reading.encoding != EncodingChoice::Auto) {
        // Of the encodings so named, the one with the mark the text starts with, or else the one
        // without a mark.
        TextEncoding unmarked = TextEncoding::SingleByte;
        for (const EncodingForm& form : EncodingForms) {
            if (form.choice == reading.encoding && form.encoding == mark) {
                return mark;
            }
            if (form.choice == reading.encoding && form.mark.empty()) {
                unmarked = form.encoding;
            }
        }
        return unmarked;
    }
    if (mark != TextEncoding::SingleByte) {
        return mark;
    }
    // Single-byte text is mostly settled at its first symbol; UTF-8 is read to its end.
    const Utf8Findings found = CheckUtf8InParts(
        in.Length(),
        [&in](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
            return in.ReadAt(offset, buffer, size);
        },
        // Either direction's reading knows the same characters: the code page's and the readable
        // forms.
        [&reading] { return ReadingPage(reading.codePage, Direction::CatToFxi).ByteTable(); });
    in.Rewind();
    if (!found.valid) {
        return TextEncoding::SingleByte;
    }
    if (!found.multibyte) {
        return reading.asciiAsUtf8 ? TextEncoding::Utf8 : TextEncoding::SingleByte;
    }
    // Code-page text saved as UTF-8 holds characters of the code page, a program typed or shown
    // with the symbols their readable forms (none of 2 bytes is two symbols' codes that stand
    // together in a program, such as kilo and the newline symbol, C5 B7), and a text of
    // characters of 3 bytes or more (a snowman) is too unlikely as single bytes to be taken for
    // them. Other characters of 2 bytes are single-byte text that happens to be valid UTF-8.
    return found.mapped || found.longCharacter ? TextEncoding::Utf8 : TextEncoding::SingleByte;
}

void ConvertInEncoding(Direction direction, RewindableSource& in, TextEncoding encoding,
                       ByteSink& out, TextJudge& judge, unsigned codePage, Writing writing) {
    if (encoding == TextEncoding::SingleByte) {
        if (writing == Writing::InTurn || in.Length() < WrittenAsideFrom) {
            ConvertStream(direction, in, out, &judge);
            return;
        }
        CharactersOut written(out);
        ConvertStream(direction, in, written, &judge);
        written.Finish();
        return;
    }
    const CodePage& page = ReadingPage(codePage, direction);
    try {
        // Decoding, converting and encoding each on threads of their own.
        CharactersOut written(out, encoding, page);
        {
            CharactersInParts characters(in, encoding, page);
            ConvertStream(direction, characters, written, &judge);
        }
        written.Finish();
    } catch (const Unconvertible& failure) { // the threads have ended
        RaiseUnconvertible(in, encoding, failure);
    }
}

void RaiseUnconvertible(RewindableSource& in, TextEncoding encoding, const Unconvertible& failure) {
    // The text is read again, for the line.
    in.Rewind();
    SkipMark(in, encoding);
    throw UnconvertibleText(LineAt(in, encoding, failure.offset), failure.holds,
                            failure.character && encoding == TextEncoding::Utf8);
}

TextEncoding ConvertText(Direction direction, RewindableSource& in, ByteSink& out, TextJudge& judge,
                         const TextReading& reading) {
    const TextEncoding encoding = TellEncoding(in, reading);
    ConvertInEncoding(direction, in, encoding, out, judge, reading.codePage, Writing::InTurn);
    return encoding;
}

std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::u16string Utf16LeText(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                             (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
    }
    return text;
}

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = ReadAt(at_, buffer, size);
    at_ += n;
    return n;
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    if (offset >= bytes_.size()) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(size, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
}

void MemorySink::Write(const std::uint8_t* data, std::size_t size) {
    bytes.append(reinterpret_cast<const char*>(data), size);
}
