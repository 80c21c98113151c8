// The decoder's steps: ASCII a word at a time and the usual characters beside it quickly, in
// vectors where the processor has them, and anything else one character at a time by the strict
// rules.
#include "decoder.h"

#include "steps.h"
#include "tokens.h"
#include "utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace {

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

} // namespace

CharacterSource::CharacterSource(ByteSource& in, TextEncoding encoding, const CodePage& page,
                                 bool inText)
    : in_(in), encoding_(encoding), page_(page), inText_(inText),
      raw_(std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize)), byteOf_(page.ByteTable()) {
    for (char32_t c = 0; c < 0x80; ++c) {
        asciiAsItself_ = asciiAsItself_ && byteOf_[c] == static_cast<std::int16_t>(c);
    }
}

std::size_t CharacterSource::Read(std::uint8_t* buffer, std::size_t size) {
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
        }
        if (!inText_) {
            written += Padding(buffer + written, size - written);
        }
        if (written > 0 || (ended_ && at_ == end_)) {
            return written;
        }
    }
}

// Marks the character at raw_[at], which the code page has no byte for.
void CharacterSource::NoByte(char32_t character, std::size_t at) const {
    throw Unconvertible(start_ + at,
                        CharacterShown(character) +
                            ", which is none of the calculator's symbols and has no byte in "
                            "code page " +
                            std::to_string(page_.Number()),
                        true);
}

void CharacterSource::NotCharacters(std::size_t at) const {
    throw Unconvertible(
        start_ + at, IsUtf16(encoding_) ? "bytes that are not UTF-16" : "bytes that are not UTF-8",
        false);
}

// The byte for the character of 2 or 3 bytes at p, if it is valid UTF-8 in the Basic
// Multilingual Plane and the code page has a byte for it, and its length; below 0 otherwise.
// Reads 3 bytes.
std::int16_t CharacterSource::UsualCharacter(const std::uint8_t* p, const std::int16_t* byteOf,
                                             std::size_t& length) {
    const unsigned b0 = p[0];
    const unsigned b1 = p[1];
    const unsigned b2 = p[2];
    const bool three = b0 >= 0xE0;
    const char32_t c = three ? ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)
                             : ((b0 & 0x1F) << 6) | (b1 & 0x3F);
    const bool valid = (b1 & 0xC0) == 0x80 && (three ? b0 < 0xF0 && (b2 & 0xC0) == 0x80 &&
                                                           c >= 0x800 && (c < 0xD800 || c >= 0xE000)
                                                     : b0 >= 0xC2);
    length = three ? 3 : 2;
    return valid ? byteOf[c & 0xFFFF] : std::int16_t{-1};
}

// The usual characters, quickly: a run of ASCII up to 8 long, or the run and the character
// after it if that lies in the Basic Multilingual Plane, is valid UTF-8 and has a byte in the
// code page. False, with just the run taken, at any other character. Reads up to 10 bytes
// from i on and writes up to 8 from o on.
bool CharacterSource::FastStep(const std::uint8_t* p, std::size_t& i, std::uint8_t*& o) const {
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
void CharacterSource::FastWindows(const std::uint8_t* p, std::size_t& i, std::size_t n,
                                  std::uint8_t*& o) const {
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
// for the first bytes of a character whose rest is still to be read.
bool CharacterSource::CarefulStep(const std::uint8_t* p, std::size_t& i, std::size_t n,
                                  std::uint8_t*& o) {
    const Utf8Sequence s = Utf8SequenceAt(p + i, n - i);
    if (s.kind == Utf8Sequence::Incomplete && !(ended_ && n == end_)) {
        return false;
    }
    if (s.kind != Utf8Sequence::Complete) {
        NotCharacters(i);
    }
    const std::int16_t byte = s.character < 0x10000 ? byteOf_[s.character] : -1;
    if (byte < 0) {
        NoByte(s.character, i);
    }
    *o++ = static_cast<std::uint8_t>(byte);
    i += s.length;
    return true;
}

// Decodes whole characters up to the end of the text, at most size of them. Their bytes lie
// within size + 3 bytes, the last character being up to 4 long.
std::size_t CharacterSource::DecodeUtf8(std::uint8_t* out, std::size_t size) {
    const std::uint8_t* p = raw_.get();
    std::size_t n = std::min(end_, at_ + size + 3);
    const auto* eot = static_cast<const std::uint8_t*>(std::memchr(p + at_, EndOfText, n - at_));
    if (eot != nullptr) {
        n = static_cast<std::size_t>(eot - p) + 1; // U+001A is its own byte
    }
    const bool fast = asciiAsItself_ && std::endian::native == std::endian::little;
    std::size_t i = at_;
    std::uint8_t* o = out;
    const auto decode = Steps().decodeUtf8;
    const bool vectors = fast && decode != nullptr;
    if (fast && !vectors) {
        // Within size, so that what the windows write beyond them stays in the buffer.
        FastWindows(p, i, std::min(n, at_ + size), o);
    }
    while (i < n && static_cast<std::size_t>(o - out) < size) {
        if (vectors) {
            const BlockProgress done =
                decode(p + i, n - i, o, size - static_cast<std::size_t>(o - out), byteOf_);
            i += done.read;
            o += done.written;
            if (i == n || static_cast<std::size_t>(o - out) == size) {
                break;
            }
        }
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
void CharacterSource::FastUnits(const std::uint8_t* p, std::size_t& i, std::uint8_t* out,
                                std::size_t& o, std::size_t size) const {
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

std::size_t CharacterSource::DecodeUtf16(std::uint8_t* out, std::size_t size) {
    const std::uint8_t* p = raw_.get();
    const bool little = LittleEndian(encoding_);
    const auto unit = [&](std::size_t at) -> char32_t {
        return little ? p[at] | (p[at + 1] << 8) : (p[at] << 8) | p[at + 1];
    };
    std::size_t i = at_;
    std::size_t o = 0;
    const auto decode = Steps().decodeUtf16;
    const bool vectors = asciiAsItself_ && decode != nullptr;
    while (end_ - i >= 2 && o < size && inText_) {
        if (vectors) {
            const BlockProgress done = decode(p + i, end_ - i, out + o, size - o, byteOf_, little);
            i += done.read;
            o += done.written;
            if (end_ - i < 2 || o == size) {
                break;
            }
        }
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
        }
        out[o++] = static_cast<std::uint8_t>(byte);
        inText_ = character != EndOfText;
        i += length;
    }
    at_ = i;
    if (inText_ && ended_ && end_ - at_ == 1) {
        NotCharacters(at_);
    }
    return o;
}

std::size_t CharacterSource::Padding(std::uint8_t* out, std::size_t size) {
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
