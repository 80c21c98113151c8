#include "encoding.h"

#include "encoding_x86.h"
#include "handoff.h"
#include "processors.h"
#include "tokens.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t BufferSize = std::size_t{64} * 1024;
// What one thread hands to another at a time: large, so that the threads seldom wait on each other.
constexpr std::size_t PieceSize = 8 * BufferSize;
// From this length on, single-byte text is written on a thread of its own.
constexpr std::uint64_t WrittenAsideFrom = std::uint64_t{4} << 20;

bool IsUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
           encoding == TextEncoding::Utf16LeWithoutMark ||
           encoding == TextEncoding::Utf16BeWithoutMark;
}

bool LittleEndian(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16LeWithoutMark;
}

// The length of the byte-order mark that a text in encoding starts with.
std::size_t MarkLength(TextEncoding encoding) {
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

// The encoding that the text's byte-order mark names, SingleByte for none; the source at its
// start again.
TextEncoding MarkOf(RewindableSource& in) {
    std::array<std::uint8_t, 3> mark{};
    const std::size_t n = ReadFull(in, mark.data(), mark.size());
    in.Rewind();
    if (n >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        return TextEncoding::Utf16Le;
    }
    if (n >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        return TextEncoding::Utf16Be;
    }
    if (n == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        return TextEncoding::Utf8WithMark;
    }
    return TextEncoding::SingleByte;
}

void SkipMark(RewindableSource& in, TextEncoding encoding) {
    std::array<std::uint8_t, 3> mark{};
    ReadFull(in, mark.data(), MarkLength(encoding));
}

// The place, in a word of 8 bytes read from memory, of its first byte with the high bit set,
// given those bits.
std::size_t FirstHighByte(std::uint64_t highBits) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(highBits)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(highBits)) / 8;
    }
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

// A place in a text of characters that cannot be converted: its offset in bytes after the
// byte-order mark, and what it holds there. The line is only counted once the conversion stops.
struct Unconvertible {
    std::uint64_t offset;
    std::string what;
    bool character; // a character without a byte, rather than bytes of no character
};

// The line of the text, from just after its byte-order mark, that the byte at offset stands on.
std::uint64_t LineAt(ByteSource& in, TextEncoding encoding, std::uint64_t offset) {
    std::vector<std::uint8_t> buffer(BufferSize);
    LineCount lines;
    const std::size_t unit = IsUtf16(encoding) ? 2 : 1;
    const std::size_t low = IsUtf16(encoding) && !LittleEndian(encoding) ? 1 : 0;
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

// UTF-16 units in a word of 8 bytes, 4 of them, each as its value in 16 bits of the word read
// from memory on a little-endian processor.
std::uint64_t Units(std::uint64_t word, bool little) {
    return little ? word : ((word & 0x00FF00FF00FF00FF) << 8) | ((word >> 8) & 0x00FF00FF00FF00FF);
}

// Whether any of the 4 units is U+001A.
bool HasEndOfText(std::uint64_t units) {
    constexpr std::uint64_t Ones = 0x0001000100010001;
    const std::uint64_t x = units ^ (Ones * EndOfText);
    return ((x - Ones) & ~x & (Ones << 15)) != 0;
}

// A text of characters, from just after its byte-order mark, as the code page's bytes. After the
// text (from U+001A on) each character stands for itself if it is U+001A and for '?' otherwise:
// only whether the text is followed by anything but padding matters there. At a character without
// a byte, or bytes of no character, it ends early and says where.
class CharacterSource final : public ByteSource {
  public:
    // inText: false for the characters after the end of the text, all padding.
    CharacterSource(ByteSource& in, TextEncoding encoding, const CodePage& page, bool inText = true)
        : in_(in), encoding_(encoding), page_(page), inText_(inText),
          raw_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)),
          byteOf_(page.ByteTable()) {
        for (char32_t c = 0; c < 0x80; ++c) {
            asciiAsItself_ = asciiAsItself_ && byteOf_[c] == static_cast<std::int16_t>(c);
        }
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        while (!failure_) {
            // A character is at most 4 bytes long: read on until there is a whole one or the end.
            if (end_ - at_ < 4 && !ended_) {
                std::memmove(raw_.get(), raw_.get() + at_, end_ - at_);
                start_ += at_;
                end_ -= at_;
                at_ = 0;
                const std::size_t n = in_.Read(raw_.get() + end_, BufferSize - end_);
                end_ += n;
                ended_ = n == 0;
            }
            std::size_t written = 0;
            if (inText_) {
                written = IsUtf16(encoding_) ? DecodeUtf16(buffer, size) : DecodeUtf8(buffer, size);
            }
            if (!inText_ && !failure_) {
                written += Padding(buffer + written, size - written);
            }
            if (written > 0 || (ended_ && at_ == end_)) {
                return written;
            }
        }
        return 0;
    }

    // Where the text could not be converted; none when it could.
    const std::optional<Unconvertible>& Failure() const { return failure_; }
    // No U+001A has ended the text so far.
    bool InText() const { return inText_; }

  private:
    // Marks the character at raw_[at], which the code page has no byte for.
    [[gnu::noinline]] void NoByte(char32_t character, std::size_t at) {
        failure_ =
            Unconvertible{start_ + at,
                          "the character " + CharacterName(character) + ", which code page " +
                              std::to_string(page_.Number()) + " has no byte for",
                          true};
    }

    [[gnu::noinline]] void NotCharacters(std::size_t at) {
        failure_ = Unconvertible{
            start_ + at,
            IsUtf16(encoding_) ? "bytes that are not UTF-16" : "bytes that are not UTF-8", false};
    }

    // The byte for the character of 2 or 3 bytes at p, if it is valid UTF-8 in the Basic
    // Multilingual Plane and the code page has a byte for it, and its length; below 0 otherwise.
    // Reads 3 bytes.
    static std::int16_t UsualCharacter(const std::uint8_t* p, const std::int16_t* byteOf,
                                       std::size_t& length) {
        const unsigned b0 = p[0];
        const unsigned b1 = p[1];
        const unsigned b2 = p[2];
        const bool three = b0 >= 0xE0;
        const char32_t c = three ? ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)
                                 : ((b0 & 0x1F) << 6) | (b1 & 0x3F);
        const bool valid =
            (b1 & 0xC0) == 0x80 &&
            (three ? b0 < 0xF0 && (b2 & 0xC0) == 0x80 && c >= 0x800 && (c < 0xD800 || c >= 0xE000)
                   : b0 >= 0xC2);
        length = three ? 3 : 2;
        return valid ? byteOf[c & 0xFFFF] : std::int16_t{-1};
    }

    // The usual characters, quickly: a run of ASCII up to 8 long, or the run and the character
    // after it if that lies in the Basic Multilingual Plane, is valid UTF-8 and has a byte in the
    // code page. False, with just the run taken, at any other character. Reads up to 10 bytes
    // from i on and writes up to 8 from o on.
    bool FastStep(const std::uint8_t* p, std::size_t& i, std::uint8_t*& o) const {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        std::memcpy(o, &word, 8);
        const std::uint64_t high = word & 0x8080808080808080;
        if (high == 0) {
            i += 8;
            o += 8;
            return true;
        }
        const std::size_t ascii = FirstHighByte(high);
        i += ascii;
        o += ascii;
        std::size_t length = 0;
        const std::int16_t byte = UsualCharacter(p + i, byteOf_, length);
        if (byte < 0) {
            return false;
        }
        *o++ = static_cast<std::uint8_t>(byte);
        i += length;
        return true;
    }

    // The same over windows of 64 bytes, from i on while 80 bytes are there: one step for each
    // character that is not ASCII, the ASCII between them copied 16 bytes at a time. Stops before
    // a character that is not one of the usual ones. Writes up to 15 bytes beyond the window's.
    void FastWindows(const std::uint8_t* p, std::size_t& i, std::size_t n, std::uint8_t*& o) const {
        const std::int16_t* byteOf = byteOf_;
        const auto copyAscii = [&](std::size_t from, std::size_t to) {
            for (std::size_t k = from; k < to; k += 16) {
                std::memcpy(o + (k - from), p + i + k, 16);
            }
            o += to - from;
        };
        while (n - i >= 80) {
            std::uint64_t high = 0; // bit k: the byte at i + k is not ASCII
            for (std::size_t k = 0; k < 64; k += 8) {
                std::uint64_t word;
                std::memcpy(&word, p + i + k, 8);
                high |= (((word & 0x8080808080808080) * 0x0002040810204081) >> 56) << k;
            }
            std::size_t last = 0; // where the ASCII after the last character begins
            while (high != 0) {
                const std::size_t at = static_cast<std::size_t>(std::countr_zero(high));
                copyAscii(last, at);
                std::size_t length = 0;
                const std::int16_t byte = UsualCharacter(p + i + at, byteOf, length);
                if (byte < 0) {
                    i += at;
                    return;
                }
                *o++ = static_cast<std::uint8_t>(byte);
                last = at + length;
                high = last < 64 ? high & (~std::uint64_t{0} << last) : 0;
            }
            if (last < 64) {
                copyAscii(last, 64);
                last = 64;
            }
            i += last;
        }
    }

    // One character by the strict rules, with n bytes there to read; false, with nothing taken,
    // for the first bytes of a character whose rest is still to be read, and where the text
    // cannot be converted.
    bool CarefulStep(const std::uint8_t* p, std::size_t& i, std::size_t n, std::uint8_t*& o) {
        const Utf8Sequence s = Utf8SequenceAt(p + i, n - i);
        if (s.kind == Utf8Sequence::Incomplete && !(ended_ && n == end_)) {
            return false;
        }
        if (s.kind != Utf8Sequence::Complete) {
            NotCharacters(i);
            return false;
        }
        const std::int16_t byte = s.character < 0x10000 ? byteOf_[s.character] : -1;
        if (byte < 0) {
            NoByte(s.character, i);
            return false;
        }
        *o++ = static_cast<std::uint8_t>(byte);
        i += s.length;
        return true;
    }

    // Decodes whole characters up to the end of the text, at most size of them. Their bytes lie
    // within size + 3 bytes, the last character being up to 4 long.
    std::size_t DecodeUtf8(std::uint8_t* out, std::size_t size) {
        const std::uint8_t* p = raw_.get();
        std::size_t n = std::min(end_, at_ + size + 3);
        const auto* eot =
            static_cast<const std::uint8_t*>(std::memchr(p + at_, EndOfText, n - at_));
        if (eot != nullptr) {
            n = static_cast<std::size_t>(eot - p) + 1; // U+001A is its own byte
        }
        const bool fast = asciiAsItself_ && std::endian::native == std::endian::little;
        std::size_t i = at_;
        std::uint8_t* o = out;
        const bool vectors = fast && CharacterVectors();
        if (fast && !vectors) {
            // Within size, so that what the windows write beyond them stays in the buffer.
            FastWindows(p, i, std::min(n, at_ + size), o);
        }
        while (i < n && static_cast<std::size_t>(o - out) < size) {
#if VARNEL_VECTOR_LOOPS
            if (vectors) {
                const BlockProgress done = DecodeUtf8Avx512(
                    p + i, n - i, o, size - static_cast<std::size_t>(o - out), byteOf_);
                i += done.read;
                o += done.written;
                if (i == n || static_cast<std::size_t>(o - out) == size) {
                    break;
                }
            }
#endif
            // The last 16 bytes go one by one, where a fast step could read or write beyond.
            if (!(fast && n - i >= 16 && FastStep(p, i, o)) && !CarefulStep(p, i, n, o)) {
                break;
            }
        }
        at_ = i;
        inText_ = eot == nullptr || i < n;
        return static_cast<std::size_t>(o - out);
    }

    // Four units at a time while each of them is a character with a byte and none is U+001A: the
    // four looked up without a branch between them. Stops before the first unit that is not such
    // a character.
    void FastUnits(const std::uint8_t* p, std::size_t& i, std::uint8_t* out, std::size_t& o,
                   std::size_t size) const {
        const bool little = LittleEndian(encoding_);
        while (end_ - i >= 8 && size - o >= 4) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            const std::uint64_t units = Units(word, little);
            const std::int16_t b0 = byteOf_[units & 0xFFFF];
            const std::int16_t b1 = byteOf_[(units >> 16) & 0xFFFF];
            const std::int16_t b2 = byteOf_[(units >> 32) & 0xFFFF];
            const std::int16_t b3 = byteOf_[units >> 48];
            // A surrogate has no byte: the careful step takes it.
            if ((b0 | b1 | b2 | b3) < 0 || HasEndOfText(units)) {
                return;
            }
            const auto bytes = static_cast<std::uint32_t>(
                static_cast<std::uint8_t>(b0) | (static_cast<std::uint8_t>(b1) << 8) |
                (static_cast<std::uint8_t>(b2) << 16) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b3)) << 24));
            std::memcpy(out + o, &bytes, 4);
            o += 4;
            i += 8;
        }
    }

    std::size_t DecodeUtf16(std::uint8_t* out, std::size_t size) {
        const std::uint8_t* p = raw_.get();
        const bool little = LittleEndian(encoding_);
        const auto unit = [&](std::size_t at) -> char32_t {
            return little ? p[at] | (p[at + 1] << 8) : (p[at] << 8) | p[at + 1];
        };
        std::size_t i = at_;
        std::size_t o = 0;
        const bool vectors = asciiAsItself_ && CharacterVectors();
        while (end_ - i >= 2 && o < size && inText_) {
#if VARNEL_VECTOR_LOOPS
            if (vectors) {
                const BlockProgress done =
                    DecodeUtf16Avx512(p + i, end_ - i, out + o, size - o, byteOf_, little);
                i += done.read;
                o += done.written;
                if (end_ - i < 2 || o == size) {
                    break;
                }
            }
#else
            static_cast<void>(vectors);
#endif
            if constexpr (std::endian::native == std::endian::little) {
                FastUnits(p, i, out, o, size);
                if (end_ - i < 2 || o == size) {
                    break;
                }
            }
            char32_t character = unit(i);
            std::size_t length = 2;
            if (character >= 0xD800 && character < 0xDC00) {
                if (end_ - i < 4 && !ended_) {
                    break;
                }
                // An unpaired surrogate stays itself, a character without a byte.
                if (end_ - i >= 4 && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
                    character = 0x10000 + ((character - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
                    length = 4;
                }
            }
            const std::int16_t byte = character < 0x10000 ? byteOf_[character] : -1;
            if (byte < 0) {
                NoByte(character, i);
                break;
            }
            out[o++] = static_cast<std::uint8_t>(byte);
            inText_ = character != EndOfText;
            i += length;
        }
        at_ = i;
        if (!failure_ && inText_ && ended_ && end_ - at_ == 1) {
            NotCharacters(at_);
        }
        return o;
    }

    std::size_t Padding(std::uint8_t* out, std::size_t size) {
        std::size_t o = 0;
        if (!IsUtf16(encoding_)) {
            for (; at_ < end_ && o < size; ++at_) {
                out[o++] = raw_[at_] == EndOfText ? EndOfText : '?';
            }
            return o;
        }
        const std::size_t low = LittleEndian(encoding_) ? 0 : 1;
        for (; at_ < end_ && o < size; at_ += std::min<std::size_t>(2, end_ - at_)) {
            const bool padding =
                end_ - at_ >= 2 && raw_[at_ + low] == EndOfText && raw_[at_ + 1 - low] == 0;
            out[o++] = padding ? EndOfText : '?';
        }
        return o;
    }

    ByteSource& in_;
    TextEncoding encoding_;
    const CodePage& page_;
    bool inText_; // no U+001A yet
    std::unique_ptr<std::uint8_t[]> raw_;
    const std::int16_t* byteOf_; // each character's byte, -1 for none
    bool asciiAsItself_ = true;  // as in every Windows code page
    std::uint64_t start_ = 0;    // the offset of raw_[0] in the text
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false; // the source has given all it has
    std::optional<Unconvertible> failure_;
};

// A buffer of size bytes: one of those done with, or a new one.
std::unique_ptr<std::uint8_t[]> Spare(std::vector<std::unique_ptr<std::uint8_t[]>>& spare,
                                      std::size_t size) {
    if (spare.empty()) {
        return std::make_unique_for_overwrite<std::uint8_t[]>(size);
    }
    std::unique_ptr<std::uint8_t[]> bytes = std::move(spare.back());
    spare.pop_back();
    return bytes;
}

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
    CharactersInParts(RewindableSource& in, TextEncoding encoding, const CodePage& page)
        : in_(in), encoding_(encoding), page_(page), mark_(MarkLength(encoding)),
          length_(std::max(in.Length(), mark_) - mark_), parts_(length_ / CharacterPartSize + 1) {
        // A few parts decoded ahead by each thread; the text's conversion and writing have
        // threads of their own.
        constexpr std::size_t MostThreads = 6;
        const std::size_t processors = std::max(3u, AvailableProcessors()) - 2;
        const std::size_t threads = std::min({parts_ - 1, MostThreads, processors});
        window_ = threads + 2;
        try {
            for (std::size_t t = 0; t < threads; ++t) {
                threads_.emplace_back([this] { Work(); });
            }
        } catch (const std::system_error&) { // no more threads: fewer do the work
            if (threads_.empty()) {
                window_ = 0;
            }
        }
    }
    ~CharactersInParts() {
        Stop();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    CharactersInParts(const CharactersInParts&) = delete;
    CharactersInParts& operator=(const CharactersInParts&) = delete;

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::uint8_t* data = nullptr;
        const std::size_t n = Take(buffer, data, size);
        if (data != buffer) {
            std::memcpy(buffer, data, n);
        }
        return n;
    }

    // The bytes of the part at hand, where they are.
    std::size_t Take(std::uint8_t* buffer, const std::uint8_t*& data, std::size_t size) override {
        data = buffer;
        while (taken_ == current_.size) {
            if (padding_) {
                return padding_->Read(buffer, size);
            }
            if (failure_ || handed_ == parts_) {
                return 0;
            }
            current_ = Next();
            taken_ = 0;
            if (current_.error) {
                std::rethrow_exception(current_.error);
            }
            failure_ = current_.failure;
            if (failure_ || (!current_.inText && handed_ < parts_)) {
                Stop();
            }
            if (!failure_ && !current_.inText && handed_ < parts_) {
                rest_.emplace(in_, mark_ + Start(handed_), mark_ + length_);
                padding_.emplace(*rest_, encoding_, page_, false);
            }
        }
        const std::size_t n = std::min(size, current_.size - taken_);
        data = current_.bytes.get() + taken_;
        taken_ += n;
        return n;
    }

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

    // Where part i starts, after the mark: at the start of the character there, where a UTF-8
    // character or a pair of UTF-16 surrogates begun before it ends.
    std::uint64_t Start(std::size_t i) const {
        if (i == 0 || i == parts_) {
            return i == 0 ? 0 : length_;
        }
        const std::uint64_t at = mark_ + i * CharacterPartSize;
        const auto read = [this](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
            return in_.ReadAt(offset, buffer, size);
        };
        if (!IsUtf16(encoding_)) {
            return Utf8PartStart(at, mark_ + length_, read) - mark_;
        }
        std::uint8_t unit[2] = {};
        const bool whole = ReadFullAt(read, at, unit, 2) == 2;
        const unsigned high = LittleEndian(encoding_) ? unit[1] : unit[0];
        return at - mark_ + (whole && high >= 0xDC && high < 0xE0 ? 2 : 0);
    }

    // Into buffer, if it is given one; otherwise into one of its own.
    Part Decode(std::size_t i, std::unique_ptr<std::uint8_t[]> buffer) const {
        Part part;
        part.bytes = std::move(buffer);
        try {
            const std::uint64_t start = Start(i);
            const auto length = static_cast<std::size_t>(Start(i + 1) - start);
            PartOf bytes(in_, mark_ + start, mark_ + start + length);
            CharacterSource characters(bytes, encoding_, page_);
            // Each character is a byte, and so is each byte of padding.
            if (!part.bytes) {
                part.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(Longest);
            }
            for (std::size_t n = 1; n > 0 && part.size < length; part.size += n) {
                n = characters.Read(part.bytes.get() + part.size, length - part.size);
            }
            part.failure = characters.Failure();
            if (part.failure) {
                part.failure->offset += start;
            }
            part.inText = characters.InText();
        } catch (...) {
            part.error = std::current_exception();
        }
        return part;
    }

    // Decodes the parts, the next one not taken yet, a window of them ahead of those handed on.
    void Work() {
        for (;;) {
            std::size_t i = 0;
            std::unique_ptr<std::uint8_t[]> bytes;
            {
                std::unique_lock lock(mutex_);
                room_.Wait(lock, [&] {
                    return stopped_ || claimed_ == parts_ || claimed_ < handed_ + window_;
                });
                if (stopped_ || claimed_ == parts_) {
                    return;
                }
                i = claimed_++;
                bytes = Spare(spare_, Longest);
            }
            Part part = Decode(i, std::move(bytes));
            const std::lock_guard lock(mutex_);
            const bool awaited = i == handed_;
            ready_.emplace(i, std::move(part));
            if (awaited) {
                arrived_.TellOne();
            }
        }
    }

    // The next part in order, decoded here where no thread decodes them. The one before is done
    // with.
    Part Next() {
        if (threads_.empty()) {
            return Decode(handed_++, std::move(current_.bytes));
        }
        std::unique_lock lock(mutex_);
        if (current_.bytes) {
            spare_.push_back(std::move(current_.bytes));
        }
        const std::size_t i = handed_;
        arrived_.Wait(lock, [&] { return ready_.contains(i); });
        Part part = std::move(ready_.at(i));
        ready_.erase(i);
        ++handed_;
        room_.TellOne();
        return part;
    }

    void Stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        room_.TellAll();
    }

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

// The code page's bytes as characters of a text's encoding.
class CharacterEncoder {
  public:
    CharacterEncoder(TextEncoding encoding, const CodePage& page)
        : utf16_(IsUtf16(encoding)), little_(LittleEndian(encoding)),
          mark_(MarkLength(encoding) > 0) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            code_[byte] = Encoded(page.CharOf(static_cast<std::uint8_t>(byte)));
            asciiAsItself_ = asciiAsItself_ && (byte >= 0x80 || page.CharOf(byte) == byte);
        }
#if VARNEL_VECTOR_LOOPS
        for (unsigned byte = 0; byte < 256; ++byte) {
            std::memcpy(&utf16Code_.unit[byte], code_[byte].data(), 2);
            if (byte >= 0x80) {
                utf8_.first[byte - 0x80] = code_[byte][0];
                utf8_.second[byte - 0x80] = code_[byte][1];
                utf8_.third[byte - 0x80] = code_[byte][2];
                utf8_.length[byte - 0x80] = code_[byte][3];
            }
        }
#endif
    }

    // Room for the characters of size bytes: up to 3 bytes each, and the spare bytes of the last
    // store.
    static constexpr std::size_t Room(std::size_t size) {
        return 4 * size + 16;
    }

    // The characters of size bytes, written at out, which has Room(size); returns their length.
    std::size_t Encode(const std::uint8_t* data, std::size_t size, std::uint8_t* out) const {
        std::uint8_t* at = out;
        const std::uint8_t* end = data + size;
        if (utf16_) {
            at = Units(data, end, at);
        } else if (asciiAsItself_ && std::endian::native == std::endian::little) {
#if VARNEL_VECTOR_LOOPS
            Blocks(EncodeUtf8Avx512, utf8_, data, end, at);
#endif
            at = NarrowAscii(data, end, at);
        }
        while (data < end) {
            at = Put(*data++, at);
        }
        return static_cast<std::size_t>(at - out);
    }

    // The byte-order mark, where the text has one, written at out (room for 4); its length.
    std::size_t Mark(std::uint8_t* out) const {
        if (!mark_) {
            return 0;
        }
        const std::array<std::uint8_t, 4> mark = Encoded(0xFEFF);
        std::memcpy(out, mark.data(), mark.size());
        return mark[3];
    }

  private:
#if VARNEL_VECTOR_LOOPS
    // The leading whole blocks many bytes a step, where the processor can.
    template <typename Code>
    void Blocks(BlockProgress (*step)(const std::uint8_t*, std::size_t, std::uint8_t*, const Code&),
                const Code& code, const std::uint8_t*& data, const std::uint8_t* end,
                std::uint8_t*& at) const {
        if (vectors_) {
            const BlockProgress done = step(data, static_cast<std::size_t>(end - data), at, code);
            data += done.read;
            at += done.written;
        }
    }
#endif

    // UTF-8: ASCII 8 at a time, up to the next other byte, which goes through the table.
    std::uint8_t* NarrowAscii(const std::uint8_t*& data, const std::uint8_t* end,
                              std::uint8_t* at) const {
        while (end - data >= 8) {
            std::uint64_t word;
            std::memcpy(&word, data, 8);
            std::memcpy(at, &word, 8);
            const std::uint64_t high = word & 0x8080808080808080;
            const std::size_t ascii = high == 0 ? 8 : FirstHighByte(high);
            data += ascii;
            at += ascii;
            if (ascii < 8) {
                at = Put(*data++, at);
            }
        }
        return at;
    }

    // UTF-16: every byte is one unit, stored without a branch.
    std::uint8_t* Units(const std::uint8_t*& data, const std::uint8_t* end,
                        std::uint8_t* at) const {
#if VARNEL_VECTOR_LOOPS
        Blocks(EncodeUtf16Avx512, utf16Code_, data, end, at);
#endif
        for (; data < end; ++data, at += 2) {
            std::memcpy(at, code_[*data].data(), 2);
        }
        return at;
    }

    // Always 4 bytes stored, as many kept as the character has.
    std::uint8_t* Put(std::uint8_t byte, std::uint8_t* at) const {
        const std::array<std::uint8_t, 4>& code = code_[byte];
        std::memcpy(at, code.data(), 4);
        return at + code[3];
    }

    // A character's bytes in the encoding and, in the last of the 4, their number.
    std::array<std::uint8_t, 4> Encoded(char32_t c) const {
        const auto byte = [](char32_t value) { return static_cast<std::uint8_t>(value); };
        if (utf16_) { // every character of a single-byte code page lies in the Basic Multilingual
                      // Plane, as the mark does
            return little_ ? std::array<std::uint8_t, 4>{byte(c), byte(c >> 8), 0, 2}
                           : std::array<std::uint8_t, 4>{byte(c >> 8), byte(c), 0, 2};
        }
        if (c < 0x80) {
            return {byte(c), 0, 0, 1};
        }
        if (c < 0x800) {
            return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F)), 0, 2};
        }
        return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F)), 3};
    }

    bool utf16_;
    bool little_;
    bool mark_;
    std::array<std::array<std::uint8_t, 4>, 256> code_{};
    bool asciiAsItself_ = true;
    bool vectors_ = CharacterVectors();
#if VARNEL_VECTOR_LOOPS
    Utf8Code utf8_{};
    Utf16Code utf16Code_{};
#endif
};

// The code page's bytes written as characters of the text's encoding, after its byte-order mark
// where it has one: gathered into pieces, each encoded on one of a few threads, and written in
// order on a thread of its own, beside the conversion of the bytes after them. Or, for single-byte
// text, the bytes as they are, written on that thread.
class CharactersOut final : public ByteSink {
  public:
    CharactersOut(ByteSink& out, TextEncoding encoding, const CodePage& page)
        : out_(out), encoder_(std::in_place, encoding, page), pieceSize_(PieceSize), window_(6),
          encoded_(true) {}
    // Bytes as they are, written while the next piece is gathered: all the thread needs, held in
    // as little memory as that. The writing thread sleeps while it waits for a piece: watching
    // for it measured slower for files of 16 MiB.
    explicit CharactersOut(ByteSink& out)
        : out_(out), pieceSize_(4 * BufferSize), window_(2), encoded_(false) {}
    ~CharactersOut() {
        Stop();
        Join();
    }
    CharactersOut(const CharactersOut&) = delete;
    CharactersOut& operator=(const CharactersOut&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            if (!filling_.bytes) {
                filling_ = Blank();
            }
            const std::size_t n = std::min(size, pieceSize_ - filling_.size);
            std::memcpy(filling_.bytes.get() + filling_.size, data, n);
            filling_.size += n;
            data += n;
            size -= n;
            if (filling_.size == pieceSize_) {
                Hand();
            }
        }
    }

    // Writes what is left, once all before it is written; raises what the writing met.
    void Finish() {
        if (!writer_.joinable() && !encoder_) { // less than a piece of bytes, written here
            out_.Write(filling_.bytes.get(), filling_.size);
            return;
        }
        if (!writer_.joinable()) { // a text of less than a piece, encoded here
            std::uint8_t mark[4];
            out_.Write(mark, encoder_->Mark(mark));
            if (filling_.size > 0) {
                const auto characters = std::make_unique_for_overwrite<std::uint8_t[]>(
                    CharacterEncoder::Room(filling_.size));
                out_.Write(characters.get(),
                           encoder_->Encode(filling_.bytes.get(), filling_.size, characters.get()));
            }
            return;
        }
        if (filling_.size > 0) {
            Hand();
        }
        std::unique_lock lock(mutex_);
        finished_ = true;
        work_.TellAll();
        encoded_.TellOne();
        room_.Wait(lock, [&] { return error_ || written_ == handed_; });
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

  private:
    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
    };
    // A piece to gather bytes into, once there is room for another: as many under way as the
    // threads take and a few more.
    Piece Blank() {
        std::unique_lock lock(mutex_);
        room_.Wait(lock, [&] { return error_ || handed_ - written_ < window_; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        return {Spare(spareBytes_, pieceSize_), 0};
    }

    // Hands the piece filled to the threads, started with the first one.
    void Hand() {
        if (!writer_.joinable()) {
            Start();
        }
        const std::lock_guard lock(mutex_);
        if (encoder_) {
            todo_.emplace_back(handed_++, std::move(filling_));
            work_.TellOne();
        } else {
            const bool awaited = handed_ == written_;
            done_.emplace(handed_++, std::move(filling_));
            if (awaited) {
                encoded_.TellOne();
            }
        }
        filling_ = Piece{};
    }

    // An encoding thread: the pieces handed, in turn with the others.
    void Encode() {
        for (;;) {
            std::pair<std::size_t, Piece> job;
            std::unique_ptr<std::uint8_t[]> characters;
            {
                std::unique_lock lock(mutex_);
                work_.Wait(lock, [&] { return stopped_ || finished_ || !todo_.empty(); });
                if (stopped_ || todo_.empty()) {
                    return;
                }
                job = std::move(todo_.front());
                todo_.pop_front();
                characters = Spare(spareCharacters_, CharacterEncoder::Room(pieceSize_));
            }
            const std::size_t n =
                encoder_->Encode(job.second.bytes.get(), job.second.size, characters.get());
            const std::lock_guard lock(mutex_);
            spareBytes_.push_back(std::move(job.second.bytes));
            done_.emplace(job.first, Piece{std::move(characters), n});
            if (job.first == written_) {
                encoded_.TellOne();
            }
        }
    }

    // The writing thread: the mark, then the encoded pieces in order.
    void WriteOut() {
        try {
            std::uint8_t mark[4];
            out_.Write(mark, encoder_ ? encoder_->Mark(mark) : 0);
            for (;;) {
                Piece piece;
                {
                    std::unique_lock lock(mutex_);
                    encoded_.Wait(lock, [&] {
                        return stopped_ || done_.contains(written_) ||
                               (finished_ && written_ == handed_);
                    });
                    if (stopped_ || !done_.contains(written_)) {
                        return;
                    }
                    piece = std::move(done_.at(written_));
                    done_.erase(written_);
                }
                out_.Write(piece.bytes.get(), piece.size);
                const std::lock_guard lock(mutex_);
                (encoder_ ? spareCharacters_ : spareBytes_).push_back(std::move(piece.bytes));
                ++written_;
                room_.TellOne();
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            room_.TellAll();
        }
    }

    void Start() {
        constexpr std::size_t MostEncoders = 3;
        const std::size_t encoders =
            encoder_ ? std::min<std::size_t>(MostEncoders, std::max(3u, AvailableProcessors()) - 2)
                     : 0;
        try {
            writer_ = std::thread([this] { WriteOut(); });
            for (std::size_t t = 0; t < encoders; ++t) {
                encoders_.emplace_back([this] { Encode(); });
            }
        } catch (const std::system_error&) { // fewer encoders do the work, but not none
            if (!writer_.joinable() || encoders_.size() < std::min<std::size_t>(encoders, 1)) {
                Stop();
                Join();
                throw;
            }
        }
    }

    void Stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        work_.TellAll();
        encoded_.TellAll();
    }

    void Join() {
        for (std::thread& encoder : encoders_) {
            if (encoder.joinable()) {
                encoder.join();
            }
        }
        if (writer_.joinable()) {
            writer_.join();
        }
    }

    ByteSink& out_;
    const std::optional<CharacterEncoder> encoder_; // none for bytes as they are
    const std::size_t pieceSize_;
    const std::size_t window_; // pieces handed on and not written yet, at most
    Piece filling_;            // not handed yet

    std::mutex mutex_;
    Handoff work_;    // for the encoding threads: a piece to encode, or the end
    Handoff encoded_; // for the writing thread: the next piece is encoded
    Handoff room_;    // for the converting thread: a piece written, or an error
    std::deque<std::pair<std::size_t, Piece>> todo_;
    std::map<std::size_t, Piece> done_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spareBytes_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spareCharacters_;
    std::size_t handed_ = 0;
    std::size_t written_ = 0;
    bool finished_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;

    std::vector<std::thread> encoders_; // last: they start once all the rest is there
    std::thread writer_;
};

// The code page of that number, made once for all the texts of a run: making it asks the system
// for the character of each byte.
const CodePage& CodePageNumbered(unsigned number) {
    static std::mutex mutex;
    static std::map<unsigned, CodePage> pages;
    const std::lock_guard lock(mutex);
    return pages.try_emplace(number, number).first->second;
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
    switch (reading.encoding) {
    case EncodingChoice::SingleByte:
        return TextEncoding::SingleByte;
    case EncodingChoice::Utf8:
        return mark == TextEncoding::Utf8WithMark ? mark : TextEncoding::Utf8;
    case EncodingChoice::Utf16Le:
        return mark == TextEncoding::Utf16Le ? mark : TextEncoding::Utf16LeWithoutMark;
    case EncodingChoice::Utf16Be:
        return mark == TextEncoding::Utf16Be ? mark : TextEncoding::Utf16BeWithoutMark;
    case EncodingChoice::Auto:
        break;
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
        [&reading] { return CodePageNumbered(reading.codePage).ByteTable(); });
    in.Rewind();
    if (!found.valid) {
        return TextEncoding::SingleByte;
    }
    if (!found.multibyte) {
        return reading.asciiAsUtf8 ? TextEncoding::Utf8 : TextEncoding::SingleByte;
    }
    // Code-page text saved as UTF-8 holds characters of the code page; one that holds none of them
    // is single-byte text that happens to be valid UTF-8.
    return found.mapped ? TextEncoding::Utf8 : TextEncoding::SingleByte;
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
    const CodePage& page = CodePageNumbered(codePage);
    std::optional<Unconvertible> failure;
    {
        // Decoding, converting and encoding each on threads of their own.
        CharactersOut written(out, encoding, page);
        {
            CharactersInParts characters(in, encoding, page);
            ConvertStream(direction, characters, written, &judge);
            failure = characters.Failure();
        }
        if (!failure) {
            written.Finish();
        }
    }
    if (failure) {
        in.Rewind();
        SkipMark(in, encoding);
        throw UnconvertibleText(LineAt(in, encoding, failure->offset), failure->what,
                                failure->character && encoding == TextEncoding::Utf8);
    }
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
