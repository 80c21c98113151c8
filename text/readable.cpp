/*
 * Shows program text as UTF-8 with its codes in readable form, and recognises text that was typed
 * with those forms. Bytes reach ReadableText directly or, for Unicode input, through a decoder
 * whose code page also accepts the forms. ReadableText holds state between writes, so Finish has
 * to follow the last Write. Two small helpers turn the UTF-8 shown into UTF-16 and count its
 * lines.
 */
#include "readable.h"

#include "characters_common.h"
#include "decoder_parts.h"
#include "encoding.h"
#include "tokens.h"
#include "utf8.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Each code's readable form, by the text that direction converts from.
using FormTable = std::array<char32_t, 256>;

// Codes without a token keep 0, which callers take as "no readable form". Where two tokens share a
// code, the later one in Tokens wins.
constexpr FormTable Forms(bool cat) {
    FormTable forms{};
    for (const Token& t : Tokens) {
        forms[static_cast<std::size_t>(cat ? t.cat : t.fxi)] = t.readable;
    }
    return forms;
}

constexpr FormTable CatForms = Forms(true);
constexpr FormTable FxiForms = Forms(false);

bool IsLineEnd(std::uint8_t b) {
    return b == '\r' || b == '\n';
}

} // namespace

char32_t ReadableForm(Direction direction, std::uint8_t code) {
    return (direction == Direction::CatToFxi ? CatForms : FxiForms)[code];
}

// Each pair of code page and direction gets one page, built at first use under the lock and kept
// until the program ends. Nothing is erased from the map, so the reference returned stays valid
// after the lock is released.
const CodePage& ReadingPage(unsigned codePage, Direction direction) {
    static std::mutex mutex;
    static std::map<std::pair<unsigned, Direction>, std::unique_ptr<CodePage>> pages;
    const std::lock_guard lock(mutex);
    std::unique_ptr<CodePage>& page = pages[{codePage, direction}];
    if (!page) {
        page = std::make_unique<CodePage>(codePage);
        for (unsigned code = 0; code < 256; ++code) {
            if (const char32_t form = ReadableForm(direction, static_cast<std::uint8_t>(code))) {
                page->ReadAlso(form, static_cast<std::uint8_t>(code));
            }
        }
    }
    return *page;
}

// Asked only of a text that the guard would otherwise question: ASCII a word at a time, each
// other character looked up in the two tables.
bool HoldsReadableForms(ByteSource& source, TextEncoding encoding, const CodePage& page) {
    const std::int16_t* own = page.ByteTable();
    const std::int16_t* read = ReadingPage(page.Number(), Direction::CatToFxi).ByteTable();
    // A character counts only if the page extended with the forms has a byte for it and the plain
    // code page has none; one that the code page itself holds proves nothing. The range test comes
    // first because it guards the table lookups.
    const auto readable = [&](char32_t c) { return c < 0x10000 && read[c] >= 0 && own[c] < 0; };
    std::vector<std::uint8_t> buffer(BufferSize);
    std::size_t kept = 0; // the start of a character that goes on in the next read
    const bool utf16 = IsUtf16(encoding);
    const bool little = LittleEndian(encoding);
    for (std::size_t n; (n = source.Read(buffer.data() + kept, buffer.size() - kept)) > 0;) {
        n += kept;
        const std::uint8_t* p = buffer.data();
        std::size_t i = 0;
        if (utf16) { // a surrogate is no readable form, nor is the unit after it
            for (; i + 2 <= n; i += 2) {
                // In little-endian order the bytes 92 21 make 0x2192; in big-endian order 21 92
                // do.
                const char32_t unit = little ? p[i] | (p[i + 1] << 8) : (p[i] << 8) | p[i + 1];
                if (unit == EndOfText) {
                    return false;
                }
                if (readable(unit)) {
                    return true;
                }
            }
        }
        while (!utf16 && i < n) {
            std::uint64_t word;
            // No high bit set in the eight bytes means all are ASCII, so only the end-of-text byte
            // has to be looked for among them. The copy by memcpy allows any alignment.
            if (n - i >= 8 && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080) == 0)) {
                if (std::memchr(p + i, EndOfText, 8) != nullptr) {
                    return false;
                }
                i += 8;
                continue;
            }
            const Utf8Sequence s = Utf8SequenceAt(p + i, n - i);
            // The character may go on in the next read, so its bytes stay unconsumed.
            if (s.kind == Utf8Sequence::Incomplete) {
                break;
            }
            if (s.kind == Utf8Sequence::Complete && s.character == EndOfText) {
                return false;
            }
            if (s.kind == Utf8Sequence::Complete && readable(s.character)) {
                return true;
            }
            i += s.length;
        }
        // Moves what is left to the front, where the next read appends to it: with E2 87 left
        // over, kept is 2 and reading goes on at the third byte. In UTF-16 a single odd byte is
        // kept the same way.
        kept = n - i;
        std::memmove(buffer.data(), p + i, kept);
    }
    return false;
}

// Reads the source again from its start, so it belongs after the pass that fed the judge. That
// second read is spent only when the verdict is AlreadyConverted, the one that TakeAsTyped can
// change.
void JudgeTyped(TextJudge& judge, RewindableSource& in, TextEncoding encoding, unsigned codePage) {
    if (encoding == TextEncoding::SingleByte || judge.Found() != Verdict::AlreadyConverted) {
        return;
    }
    in.Rewind();
    std::array<std::uint8_t, 3> mark{};
    // Steps over the byte order mark, so that the search begins at the first character.
    ReadFull(in, mark.data(), MarkLength(encoding));
    if (HoldsReadableForms(in, encoding, CodePage(codePage))) {
        judge.TakeAsTyped();
    }
}

ReadableText::ReadableText(Direction direction, const CodePage& page, ByteSink& out)
    : direction_(direction), page_(page), out_(out) {}

// Once the end-of-text byte has been met, ended_ stays set and the bytes of later calls are
// ignored too. What is shown gathers in shown_ and goes out once for each call.
void ReadableText::Write(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size && !ended_; ++i) {
        Put(data[i]);
    }
    Flush();
}

// A newline symbol still held at the end had no line end after it, so it is shown. This includes
// one directly before the end-of-text byte, since Put returns there before looking at held183_.
void ReadableText::Finish() {
    if (held183_) {
        held183_ = false;
        AppendUtf8(shown_, page_.CharOf(NewlineSymbol));
        Flush();
    }
}

void ReadableText::Flush() {
    out_.Write(reinterpret_cast<const std::uint8_t*>(shown_.data()), shown_.size());
    shown_.clear();
}

void ReadableText::Put(std::uint8_t byte) {
    if (byte == EndOfText) {
        ended_ = true;
        return;
    }
    // In CAT text the newline symbol in front of a line end is left out, as converting it to FXI
    // text drops it and converting back puts it there again.
    if (held183_) {
        held183_ = false;
        if (!IsLineEnd(byte)) {
            AppendUtf8(shown_, page_.CharOf(NewlineSymbol));
        }
    }
    if (byte == NewlineSymbol && direction_ == Direction::CatToFxi) {
        // Whether it is shown depends on the next byte, which may come in a later Write. In 183
        // 183 CR the first is shown when the second arrives, and the second is dropped at the CR.
        held183_ = true;
        return;
    }
    const char32_t form = ReadableForm(direction_, byte);
    const bool plain = (byte >= 0x20 && byte < 0x7F) || byte == '\t' || IsLineEnd(byte);
    // A form outside ASCII is used only if the code page has no byte for it; otherwise the
    // character would already stand for that other byte, and this byte is shown as its own
    // character instead.
    if (form != 0 && (form < 0x80 || !page_.ByteOf(form))) { // "^" reads as the power sign
        AppendUtf8(shown_, form);
    } else if (plain) {
        shown_.push_back(static_cast<char>(byte));
    } else {
        AppendUtf8(shown_, page_.CharOf(byte));
    }
}

void ShowInEncoding(Direction direction, RewindableSource& in, TextEncoding encoding, ByteSink& out,
                    unsigned codePage) {
    // The plain page, without the forms, is the one ReadableText needs to tell which forms the
    // code page already holds. ReadingPage serves only to decode.
    const CodePage page(codePage);
    ReadableText shown(direction, page, out);
    std::vector<std::uint8_t> buffer(BufferSize);
    const auto copy = [&](ByteSource& source) {
        for (std::size_t n; (n = source.Read(buffer.data(), buffer.size())) > 0;) {
            shown.Write(buffer.data(), n);
        }
    };
    if (encoding == TextEncoding::SingleByte) {
        copy(in);
    } else {
        try {
            // Declared inside the try block, so it is destroyed before the handler uses the same
            // source again. Text from buffers already copied has gone to out by then.
            CharactersInParts characters(in, encoding, ReadingPage(codePage, direction));
            copy(characters);
        } catch (const Unconvertible& failure) { // the threads have ended
            RaiseUnconvertible(in, encoding, failure);
        }
    }
    shown.Finish();
}

std::u16string Utf16Of(std::string_view utf8) {
    std::u16string text;
    text.reserve(utf8.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Sequence s = Utf8SequenceAt(p + i, utf8.size() - i);
        // A byte that begins no complete character becomes one U+FFFD, and reading resumes at the
        // byte after it, so malformed input still ends.
        const char32_t c = s.kind == Utf8Sequence::Complete ? s.character : 0xFFFD;
        if (c < 0x10000) {
            text.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600 leaves 0xF600 after the subtraction: the upper bits give 0xD83D, the lower
            // ten 0xDE00.
            text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        i += s.kind == Utf8Sequence::Complete ? s.length : 1;
    }
    return text;
}

// CR LF counts as one line end, at its LF, and a line end that closes the text starts no further
// line: "a\r\nb\n" has 2 lines, an empty text 0.
std::size_t LinesOf(std::string_view shown) {
    std::size_t lines = shown.empty() ? 0 : 1;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool end = shown[i] == '\n' ||
                         (shown[i] == '\r' && (i + 1 == shown.size() || shown[i + 1] != '\n'));
        lines += end && i + 1 < shown.size() ? 1 : 0;
    }
    return lines;
}
