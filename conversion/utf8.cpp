/*
 * Decodes UTF-8 strictly and checks it, either piece by piece or over a whole buffer.
 * Utf8Check::Feed first completes a character left in carry_ by the piece before, then has Scan
 * walk the rest and stores what Scan could not finish. Both rely on Utf8SequenceAt for the strict
 * rules and report characters beyond ASCII to Character. valid_ stays false once a bad sequence is
 * met, while a true result from Feed may still leave an unfinished character in carry_.
 * IsUtf8Plain judges a complete buffer by a table of its own and shares no code with the rest.
 */
#include "utf8.h"

#include <algorithm>
#include <cstring>

// Needs n of at least 1, since p[0] is read before n is looked at. The length returned depends on
// the kind: the bytes used for Complete, the length the lead byte announces for Incomplete, and
// the bytes before the offending one for Invalid, so E2 82 41 gives Invalid with 2.
Utf8Sequence Utf8SequenceAt(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t lead = p[0];
    std::size_t length = 0;
    char32_t character = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
        return {Utf8Sequence::Complete, 1, lead};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        // 80 to BF only continue a character, C0 and C1 could only begin overlong forms of ASCII,
        // and F5 upwards would go past U+10FFFF.
        return {Utf8Sequence::Invalid, 1, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Tested before p[i] is read, but after the bytes before it were judged: E0 80 alone is
        // Invalid, not Incomplete, as no further byte could mend it.
        if (i == n) {
            return {Utf8Sequence::Incomplete, length, 0};
        }
        if (p[i] < low || p[i] > high) {
            return {Utf8Sequence::Invalid, i, 0};
        }
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        character = (character << 6) | (p[i] & 0x3F);
        // The narrowed range binds only the second byte.
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Sequence::Complete, length, character};
}

// Both flags only ever go from false to true here. The bound is tested first so that a character
// from 0x10000 up never indexes byteOf_.
void Utf8Check::Character(char32_t character) {
    multibyte_ = true;
    mapped_ = mapped_ || (character < 0x10000 && byteOf_[character] >= 0);
}

// Returns where an unfinished last character starts, or end. A bad sequence returns end too, so
// that Feed carries nothing over; valid_ tells the two apart.
const std::uint8_t* Utf8Check::Scan(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    while (p < end) {
        // ASCII 16 bytes at a time.
        while (end - p >= 16) {
            // Copied with memcpy because p may have any alignment. The mask is the same for every
            // byte, so byte order plays no part.
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + 8, 8);
            if (((a | b) & HighBits) != 0) {
                break;
            }
            p += 16;
        }
        while (p < end && *p < 0x80) { // fewer than 16, short of the end
            ++p;
        }
        if (p == end) {
            break;
        }
        // The usual character of 2 bytes at once; anything else by the strict rules.
        if (end - p >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) {
            Character(((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
            continue;
        }
        const Utf8Sequence s = Utf8SequenceAt(p, static_cast<std::size_t>(end - p));
        // At most three bytes are left here, a lead and up to two more, or three of a sequence of
        // four.
        if (s.kind == Utf8Sequence::Incomplete) {
            return p;
        }
        if (s.kind == Utf8Sequence::Invalid) {
            valid_ = false;
            return end;
        }
        Character(s.character);
        p += s.length;
    }
    return end;
}

bool Utf8Check::Feed(const std::uint8_t* p, std::size_t n) {
    if (!valid_ || n == 0) {
        return valid_;
    }
    const std::uint8_t* end = p + n;
    if (carried_ > 0) { // a character begun at the end of the last piece
        // Four bytes hold the longest character, so this may copy more than the character needs.
        // With E2 carried and 82 AC 41 arriving, three bytes are copied but p moves on by only 3 -
        // 1 = 2, leaving 41 to Scan.
        const std::size_t more = std::min<std::size_t>(n, 4 - carried_);
        std::memcpy(carry_ + carried_, p, more);
        const Utf8Sequence s = Utf8SequenceAt(carry_, carried_ + more);
        if (s.kind == Utf8Sequence::Invalid) {
            valid_ = false;
            return false;
        }
        if (s.kind == Utf8Sequence::Incomplete) {
            // Four bytes are never Incomplete, so the whole piece went into carry_ and nothing of
            // it is left to scan.
            carried_ += more;
            return true;
        }
        Character(s.character);
        p += s.length - carried_;
        carried_ = 0;
    }
    const std::uint8_t* rest = Scan(p, end);
    carried_ = static_cast<std::size_t>(end - rest);
    std::memcpy(carry_, rest, carried_);
    return valid_;
}

// An empty buffer passes; one that ends inside a character fails, where Feed would wait for more.
bool IsUtf8Plain(const std::uint8_t* p, std::size_t n) {
    // The table of well-formed byte sequences: by lead byte, the range of the second byte and the
    // number of bytes after the lead.
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = p[i];
        unsigned low = 0x80;
        unsigned high = 0xBF;
        std::size_t more = 0;
        if (b <= 0x7F) {
            more = 0;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b == 0xE0) {
            more = 2;
            low = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            more = 2;
        } else if (b == 0xED) {
            more = 2;
            high = 0x9F;
        } else if (b == 0xF0) {
            more = 3;
            low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            more = 3;
        } else if (b == 0xF4) {
            more = 3;
            high = 0x8F;
        } else {
            return false;
        }
        // i is below n, so the subtraction cannot wrap. E2 82 at the end leaves 2 bytes with 2
        // needed after the lead, and fails.
        if (n - i <= more) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const unsigned c = p[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += more + 1;
    }
    return true;
}
