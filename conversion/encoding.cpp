#include "encoding.h"

#include "codepage.h"
#include "tokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t BufferSize = std::size_t{64} * 1024;

// Raised while a text is read as one encoding and turns out to be in another: it is then read
// again from its start.
struct OtherEncoding {
    TextEncoding encoding;
};

// The encoding that the text's byte-order mark names, with the source just after the mark; without
// a mark, SingleByte, with the source at its start again.
TextEncoding ReadMark(RewindableSource& in) {
    std::array<std::uint8_t, 3> mark{};
    const std::size_t n = ReadFull(in, mark.data(), 2);
    if (n == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        return TextEncoding::Utf16Le;
    }
    if (n == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        return TextEncoding::Utf16Be;
    }
    if (n == 2 && mark[0] == 0xEF && mark[1] == 0xBB && ReadFull(in, &mark[2], 1) == 1 &&
        mark[2] == 0xBF) {
        return TextEncoding::Utf8WithMark;
    }
    in.Rewind();
    return TextEncoding::SingleByte;
}

// One UTF-8 sequence at the start of n bytes, by the strict rules: no overlong forms, no
// surrogates, nothing above U+10FFFF.
struct Sequence {
    enum Kind { Complete, Incomplete, Invalid } kind;
    std::size_t length;
    char32_t character;
};

Sequence Utf8SequenceAt(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t lead = p[0];
    std::size_t length = 0;
    char32_t character = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
        return {Sequence::Complete, 1, lead};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {Sequence::Invalid, 1, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == n) {
            return {Sequence::Incomplete, i, 0};
        }
        if (p[i] < low || p[i] > high) {
            return {Sequence::Invalid, i, 0};
        }
        character = (character << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {Sequence::Complete, length, character};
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

// The first byte from 0x80 up, or end.
const std::uint8_t* FirstNonAscii(const std::uint8_t* at, const std::uint8_t* end) {
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    for (std::uint64_t word; end - at >= 8; at += 8) {
        std::memcpy(&word, at, 8);
        if ((word & HighBits) != 0) {
            break;
        }
    }
    return std::find_if(at, end, [](std::uint8_t b) { return b >= 0x80; });
}

// Single-byte text as it is read, watched for being UTF-8 after all: once the text, all valid UTF-8
// so far, holds its first character of more than one byte, it is read again as UTF-8. The first
// byte that UTF-8 has no place for settles it as single-byte text, and the watch ends.
class Utf8Watch : public ByteSource {
  public:
    explicit Utf8Watch(ByteSource& in) : in_(in) {}

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = in_.Read(buffer, size);
        if (watching_) {
            Watch(buffer, n);
        }
        return n;
    }

  private:
    void Watch(const std::uint8_t* bytes, std::size_t n) {
        const auto* eot = static_cast<const std::uint8_t*>(std::memchr(bytes, EndOfText, n));
        const std::uint8_t* end = eot != nullptr ? eot : bytes + n;
        const std::uint8_t* at = bytes;
        if (carried_ > 0) { // a sequence begun at the end of the last piece
            const std::size_t more = std::min<std::size_t>(end - at, sequence_.size() - carried_);
            std::memcpy(sequence_.data() + carried_, at, more);
            Judge(Utf8SequenceAt(sequence_.data(), carried_ + more), sequence_.data(),
                  n == 0 || eot != nullptr);
        } else {
            at = FirstNonAscii(at, end);
            if (at < end) {
                Judge(Utf8SequenceAt(at, end - at), at, eot != nullptr);
            }
        }
        watching_ = watching_ && eot == nullptr && n > 0;
    }

    void Judge(const Sequence& s, const std::uint8_t* at, bool textEnded) {
        if (s.kind == Sequence::Complete) {
            throw OtherEncoding{TextEncoding::Utf8};
        }
        watching_ = s.kind == Sequence::Incomplete && !textEnded;
        if (watching_) {
            std::memmove(sequence_.data(), at, s.length);
            carried_ = s.length;
        }
    }

    ByteSource& in_;
    bool watching_ = true;
    std::array<std::uint8_t, 4> sequence_{};
    std::size_t carried_ = 0;
};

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

bool IsUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

// A place in a text of characters that cannot be converted: its offset in bytes after the
// byte-order mark, and what it holds there. The line is only counted once it is raised.
struct Unconvertible {
    std::uint64_t offset;
    std::string what;
};

// The line of the text, from just after its byte-order mark, that the byte at offset stands on.
std::uint64_t LineAt(ByteSource& in, TextEncoding encoding, std::uint64_t offset) {
    std::vector<std::uint8_t> buffer(BufferSize);
    LineCount lines;
    const std::size_t unit = IsUtf16(encoding) ? 2 : 1;
    const std::size_t low = encoding == TextEncoding::Utf16Be ? 1 : 0;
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

// A text of characters, from just after its byte-order mark, as the code page's bytes. After the
// text (from U+001A on) each character stands for itself if it is U+001A and for '?' otherwise:
// only whether the text is followed by anything but padding matters there.
class CharacterSource : public ByteSource {
  public:
    CharacterSource(ByteSource& in, TextEncoding encoding, const CodePage& page)
        : in_(in), encoding_(encoding), page_(page),
          raw_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)),
          byteOf_(page.ByteTable()) {
        for (char32_t c = 0; c < 0x80; ++c) {
            asciiAsItself_ = asciiAsItself_ && byteOf_[c] == static_cast<std::int16_t>(c);
        }
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        for (;;) {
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
                if ((!inText_ || (ended_ && at_ == end_)) && unmappable_) {
                    throw *unmappable_; // the text is UTF-8 to its end, so the character stands
                }
            }
            if (!inText_) {
                written += Padding(buffer + written, size - written);
            }
            if (written > 0 || (ended_ && at_ == end_)) {
                return written;
            }
        }
    }

  private:
    // Without a byte-order mark the text may yet turn out not to be UTF-8 after all.
    bool Unmarked() const { return encoding_ == TextEncoding::Utf8; }

    // The byte for a character that the table has none for, at raw_[at].
    [[gnu::noinline]] std::uint8_t NoByte(char32_t character, std::size_t at) {
        Unconvertible place{start_ + at, UnmappableCharacter(character, page_.Number(), 0).what()};
        if (!Unmarked()) {
            throw place;
        }
        if (!unmappable_) {
            unmappable_ = std::move(place);
        }
        return '?';
    }

    [[noreturn]] void NotCharacters(std::size_t at) {
        if (Unmarked()) {
            throw OtherEncoding{TextEncoding::SingleByte};
        }
        throw Unconvertible{start_ + at, IsUtf16(encoding_) ? "bytes that are not UTF-16"
                                                            : "bytes that are not UTF-8"};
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

    // One character, with n bytes there to read; false, with nothing taken, for the first bytes of
    // a character whose rest is still to be read.
    bool CarefulStep(const std::uint8_t* p, std::size_t& i, std::size_t n, std::uint8_t*& o) {
        const std::uint8_t lead = p[i];
        Sequence s{Sequence::Complete, 1, lead};
        if (lead >= 0x80) {
            s = Utf8SequenceAt(p + i, n - i);
            if (s.kind == Sequence::Incomplete && !(ended_ && n == end_)) {
                return false;
            }
            if (s.kind != Sequence::Complete) {
                NotCharacters(i);
            }
        }
        const std::int16_t byte = s.character < 0x10000 ? byteOf_[s.character] : -1;
        *o++ = byte >= 0 ? static_cast<std::uint8_t>(byte) : NoByte(s.character, i);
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
        if (fast) {
            // Within size, so that what the windows write beyond them stays in the buffer.
            FastWindows(p, i, std::min(n, at_ + size), o);
        }
        while (i < n && static_cast<std::size_t>(o - out) < size) {
            // The last 16 bytes go one by one, where a fast step could read or write beyond.
            if (!(fast && n - i >= 16 && FastStep(p, i, o)) && !CarefulStep(p, i, n, o)) {
                break;
            }
        }
        at_ = i;
        inText_ = eot == nullptr || i < n;
        return static_cast<std::size_t>(o - out);
    }

    std::size_t DecodeUtf16(std::uint8_t* out, std::size_t size) {
        const std::uint8_t* p = raw_.get();
        const bool little = encoding_ == TextEncoding::Utf16Le;
        const auto unit = [&](std::size_t at) -> char32_t {
            return little ? p[at] | (p[at + 1] << 8) : (p[at] << 8) | p[at + 1];
        };
        std::size_t i = at_;
        std::size_t o = 0;
        while (end_ - i >= 2 && o < size && inText_) {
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
            out[o++] = byte >= 0 ? static_cast<std::uint8_t>(byte) : NoByte(character, i);
            inText_ = character != EndOfText;
            i += length;
        }
        at_ = i;
        if (inText_ && ended_ && end_ - at_ == 1) {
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
        const std::size_t low = encoding_ == TextEncoding::Utf16Le ? 0 : 1;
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
    std::unique_ptr<std::uint8_t[]> raw_;
    const std::int16_t* byteOf_; // each character's byte, -1 for none
    bool asciiAsItself_ = true;  // as in every Windows code page
    std::uint64_t start_ = 0;    // the offset of raw_[0] in the text
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false; // the source has given all it has
    bool inText_ = true; // no U+001A yet
    // The first character without a byte in a text without a mark, raised once the text has
    // proved to be UTF-8 to its end.
    std::optional<Unconvertible> unmappable_;
};

// Pieces of bytes handed from one thread to another, a few ahead. What either side meets is
// raised on the other too: on the taking side once the pieces handed before it are taken.
class Handover {
  public:
    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0; // 0: the end
    };

    // A piece to fill, once there is room for it; none once stopped.
    std::optional<Piece> Blank() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || error_ || ready_.size() < Depth; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        if (stop_) {
            return std::nullopt;
        }
        if (spare_.empty()) {
            return Piece{std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize), 0};
        }
        Piece piece = std::move(spare_.back());
        spare_.pop_back();
        return piece;
    }

    void Hand(Piece piece) {
        const std::lock_guard lock(mutex_);
        ready_.push_back(std::move(piece));
        changed_.notify_all();
    }

    // The next piece handed; none once stopped.
    std::optional<Piece> Take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || error_ || !ready_.empty(); });
        if (ready_.empty() && error_) {
            std::rethrow_exception(error_);
        }
        if (ready_.empty()) {
            return std::nullopt;
        }
        Piece piece = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return piece;
    }

    // A piece taken and done with, to be filled again.
    void GiveBack(Piece piece) {
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(piece));
    }

    void Fail(std::exception_ptr error) {
        const std::lock_guard lock(mutex_);
        error_ = std::move(error);
        changed_.notify_all();
    }

    void Stop() {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

  private:
    static constexpr std::size_t Depth = 4;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    std::vector<Piece> spare_;
    std::exception_ptr error_;
    bool stop_ = false;
};

// Reads a source ahead on a thread of its own, so that turning characters into bytes runs beside
// the conversion of the bytes before them.
class ReadAhead : public ByteSource {
  public:
    explicit ReadAhead(ByteSource& in) : in_(in), thread_([this] { Run(); }) {}
    ~ReadAhead() {
        handover_.Stop();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        if (taken_ == current_.size && !ended_) {
            if (current_.bytes) {
                handover_.GiveBack(std::move(current_));
            }
            current_ = *handover_.Take(); // never stopped while this reads
            taken_ = 0;
            ended_ = current_.size == 0;
        }
        const std::size_t n = std::min(size, current_.size - taken_);
        std::memcpy(buffer, current_.bytes.get() + taken_, n);
        taken_ += n;
        return n;
    }

  private:
    void Run() {
        try {
            for (std::size_t n = 1; n > 0;) {
                std::optional<Handover::Piece> piece = handover_.Blank();
                if (!piece) {
                    return;
                }
                n = piece->size = ReadFull(in_, piece->bytes.get(), BufferSize);
                handover_.Hand(std::move(*piece));
            }
        } catch (...) {
            handover_.Fail(std::current_exception());
        }
    }

    ByteSource& in_;
    Handover handover_;
    Handover::Piece current_; // being handed out
    std::size_t taken_ = 0;
    bool ended_ = false;
    std::thread thread_; // last: it starts once all the rest is there
};

// The code page's bytes as characters of the text's encoding, after its byte-order mark. Written
// on in whole buffers, as the converted text of single-byte text is.
class CharacterSink : public ByteSink {
  public:
    CharacterSink(ByteSink& out, TextEncoding encoding, const CodePage& page)
        : out_(out), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(Capacity)) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            code_[byte] = Encoded(page.CharOf(static_cast<std::uint8_t>(byte)), encoding);
            asciiAsItself_ =
                asciiAsItself_ && (byte >= 0x80 || (code_[byte][0] == byte && code_[byte][3] == 1));
        }
        if (encoding != TextEncoding::Utf8) {
            const std::array<std::uint8_t, 4> mark = Encoded(0xFEFF, encoding);
            std::memcpy(buffer_.get(), mark.data(), mark.size());
            pending_ = mark[3];
        }
    }

    void Write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const std::size_t piece = std::min(size, BufferSize);
            std::uint8_t* at = buffer_.get() + pending_;
            const std::uint8_t* end = data + piece;
            while (end - data >= 8 && asciiAsItself_) {
                // ASCII 8 at a time, up to the next other byte.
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
            while (data < end) {
                at = Put(*data++, at);
            }
            pending_ = static_cast<std::size_t>(at - buffer_.get());
            size -= piece;
            const std::size_t whole = pending_ - pending_ % BufferSize;
            if (whole > 0) {
                out_.Write(buffer_.get(), whole);
                std::memmove(buffer_.get(), buffer_.get() + whole, pending_ - whole);
                pending_ -= whole;
            }
        }
    }

    // Writes what is left.
    void Finish() {
        out_.Write(buffer_.get(), pending_);
        pending_ = 0;
    }

  private:
    // Always 4 bytes stored, as many kept as the character has.
    std::uint8_t* Put(std::uint8_t byte, std::uint8_t* at) const {
        const std::array<std::uint8_t, 4>& code = code_[byte];
        std::memcpy(at, code.data(), 4);
        return at + code[3];
    }

    // What is left of a whole buffer, a piece of at most 3 bytes a character, and the spare bytes
    // of the last store.
    static constexpr std::size_t Capacity = BufferSize + 3 * BufferSize + 8;

    // A character's bytes in the encoding and, in the last of the 4, their number.
    static std::array<std::uint8_t, 4> Encoded(char32_t c, TextEncoding encoding) {
        const auto byte = [](char32_t value) { return static_cast<std::uint8_t>(value); };
        switch (encoding) {
        case TextEncoding::Utf16Le:
            return {byte(c), byte(c >> 8), 0, 2};
        case TextEncoding::Utf16Be:
            return {byte(c >> 8), byte(c), 0, 2};
        default: // every character of a single-byte code page lies in the Basic Multilingual Plane
            if (c < 0x80) {
                return {byte(c), 0, 0, 1};
            }
            if (c < 0x800) {
                return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F)), 0, 2};
            }
            return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F)),
                    3};
        }
    }

    ByteSink& out_;
    std::array<std::array<std::uint8_t, 4>, 256> code_{};
    bool asciiAsItself_ = true; // in UTF-8
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t pending_ = 0;
};

// Writes the code page's bytes as characters on a thread of its own, beside the conversion of the
// bytes after them.
class WriteAside : public ByteSink {
  public:
    explicit WriteAside(CharacterSink& out) : out_(out), thread_([this] { Run(); }) {}
    ~WriteAside() {
        handover_.Stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    WriteAside(const WriteAside&) = delete;
    WriteAside& operator=(const WriteAside&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            Handover::Piece piece = *handover_.Blank(); // never stopped while this writes
            const std::size_t n = std::min(size, BufferSize);
            std::memcpy(piece.bytes.get(), data, n);
            piece.size = n;
            handover_.Hand(std::move(piece));
            data += n;
            size -= n;
        }
    }

    // Writes what is left and raises what the writing met.
    void Finish() {
        Handover::Piece end = *handover_.Blank();
        end.size = 0;
        handover_.Hand(std::move(end));
        thread_.join();
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

  private:
    void Run() {
        try {
            for (std::optional<Handover::Piece> piece; (piece = handover_.Take());) {
                if (piece->size == 0) {
                    out_.Finish();
                    return;
                }
                out_.Write(piece->bytes.get(), piece->size);
                handover_.GiveBack(std::move(*piece));
            }
        } catch (...) {
            error_ = std::current_exception();
            handover_.Fail(error_);
        }
    }

    CharacterSink& out_;
    Handover handover_;
    std::exception_ptr error_; // the thread's, read once it has ended
    std::thread thread_;       // last: it starts once all the rest is there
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

UnconvertibleText::UnconvertibleText(std::uint64_t line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + " holds " + what + "; not converted") {}

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

void MemorySink::Write(const std::uint8_t* data, std::size_t size) {
    bytes.append(reinterpret_cast<const char*>(data), size);
}

TextEncoding ConvertText(Direction direction, RewindableSource& in, const FreshSink& out,
                         TextJudge& judge, unsigned codePage) {
    TextEncoding encoding = ReadMark(in);
    bool watch = encoding == TextEncoding::SingleByte; // for UTF-8 without a mark
    const CodePage* page = nullptr;                    // looked up for characters only
    for (;;) {
        try {
            ByteSink& sink = out();
            judge = TextJudge(direction);
            if (encoding == TextEncoding::SingleByte && watch) {
                Utf8Watch watched(in);
                ConvertStream(direction, watched, sink, &judge);
            } else if (encoding == TextEncoding::SingleByte) {
                ConvertStream(direction, in, sink, &judge);
            } else {
                if (!page) {
                    page = &CodePageNumbered(codePage);
                }
                CharacterSource characters(in, encoding, *page);
                ReadAhead ahead(characters);
                CharacterSink written(sink, encoding, *page);
                WriteAside aside(written);
                ConvertStream(direction, ahead, aside, &judge);
                aside.Finish();
            }
            return encoding;
        } catch (const OtherEncoding& other) {
            encoding = other.encoding;
            watch = false;
            in.Rewind();
        } catch (const Unconvertible& place) {
            in.Rewind();
            ReadMark(in);
            throw UnconvertibleText(LineAt(in, encoding, place.offset), place.what);
        }
    }
}

void ConvertWholeStream(Direction direction, ByteSource& in, ByteSink& out, unsigned codePage) {
    std::string whole;
    for (std::size_t n = 1; n > 0;) {
        const std::size_t size = whole.size();
        whole.resize(size + BufferSize);
        n = in.Read(reinterpret_cast<std::uint8_t*>(whole.data()) + size, BufferSize);
        whole.resize(size + n);
    }
    MemorySource text(whole);
    MemorySink converted;
    TextJudge judge(direction); // standard input is converted whatever it looks like
    ConvertText(
        direction, text,
        [&]() -> ByteSink& {
            converted.bytes.clear();
            return converted;
        },
        judge, codePage);
    out.Write(reinterpret_cast<const std::uint8_t*>(converted.bytes.data()),
              converted.bytes.size());
}
