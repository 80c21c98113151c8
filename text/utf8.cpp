#include "utf8.h"

#include "processors.h"
#include "translate.h"
#include "translate_x86.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if VARNEL_VECTOR_LOOPS
#include <immintrin.h>
#endif

namespace {

#if VARNEL_VECTOR_LOOPS
using Table = std::array<std::uint8_t, 16>;

// A table of 16 bytes in both halves, for PSHUFB to look up by nibble.
[[gnu::target("avx2")]] __m256i Lookup(const Table& bytes) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

// Strict UTF-8 checked 32 bytes at a time, by looking up, for each byte and the one before it,
// the errors that their high nibbles and the first one's low nibble allow, and where a third or
// fourth byte must be a continuation. last is the block before the first and whether it ends
// within a character; both are updated. False at the first error.
[[gnu::target("avx2")]] bool CheckBlocksAvx2(const std::uint8_t* p, std::size_t blocks,
                                             std::uint8_t* last, bool& incomplete) {
    constexpr std::uint8_t TooShort = 1 << 0;  // a lead or ASCII followed by a lead or ASCII
    constexpr std::uint8_t TooLong = 1 << 1;   // ASCII followed by a continuation
    constexpr std::uint8_t Overlong3 = 1 << 2; // E0 80..9F
    constexpr std::uint8_t TooLarge = 1 << 3;  // F4 90..BF, F5..FF
    constexpr std::uint8_t Surrogate = 1 << 4; // ED A0..BF
    constexpr std::uint8_t Overlong2 = 1 << 5; // C0, C1
    constexpr std::uint8_t TooLarge1000 = 1 << 6;
    constexpr std::uint8_t Overlong4 = 1 << 6; // F0 80..8F
    constexpr std::uint8_t TwoConts = 1 << 7;  // a continuation after a continuation
    constexpr std::uint8_t Carry = TooShort | TooLong | TwoConts;
    const __m256i firstHigh = Lookup(
        Table{TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts,
              TwoConts, TwoConts, TwoConts, TooShort | Overlong2, TooShort,
              TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4});
    constexpr std::uint8_t Large = Carry | TooLarge | TooLarge1000;
    const __m256i firstLow =
        Lookup(Table{Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
                     Carry | TooLarge, Large, Large, Large, Large, Large, Large, Large, Large,
                     Large | Surrogate, Large, Large});
    const __m256i secondHigh =
        Lookup(Table{TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
                     TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
                     TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge,
                     TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
                     TooLong | Overlong2 | TwoConts | Surrogate | TooLarge, TooShort, TooShort,
                     TooShort, TooShort});
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // Above these, a byte in the last three places of a block starts a character that goes on.
    const __m256i ends =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last));
    for (std::size_t b = 0; b < blocks; ++b, p += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (_mm256_movemask_epi8(input) == 0) {
            if (incomplete) {
                return false;
            }
            before = input;
            continue;
        }
        const __m256i joined = _mm256_permute2x128_si256(before, input, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(input, joined, 15);
        const __m256i prev2 = _mm256_alignr_epi8(input, joined, 14);
        const __m256i prev3 = _mm256_alignr_epi8(input, joined, 13);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(
                                 firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(0xE0 - 0x80));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(0xF0 - 0x80));
        const __m256i must23 =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        const __m256i error = _mm256_xor_si256(must23, special);
        if (!_mm256_testz_si256(error, error)) {
            return false;
        }
        const __m256i goesOn = _mm256_subs_epu8(input, ends);
        incomplete = !_mm256_testz_si256(goesOn, goesOn);
        before = input;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), before);
    return true;
}
#endif

bool HaveVectors() {
#if VARNEL_VECTOR_LOOPS
    return CanRun(Loops::Avx2);
#else
    return false;
#endif
}

} // namespace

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
        return {Utf8Sequence::Invalid, 1, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == n) {
            return {Utf8Sequence::Incomplete, length, 0};
        }
        if (p[i] < low || p[i] > high) {
            return {Utf8Sequence::Invalid, i, 0};
        }
        character = (character << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Sequence::Complete, length, character};
}

void Utf8Check::Character(char32_t character) {
    multibyte_ = true;
    if (byteOf_ == nullptr) {
        byteOf_ = table_();
    }
    mapped_ = mapped_ || (character < 0x10000 && byteOf_[character] >= 0);
    long_ = long_ || character >= 0x800;
    vectors_ = (mapped_ || long_) && HaveVectors();
}

const std::uint8_t* Utf8Check::Scan(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    while (p < end) {
        // ASCII 16 bytes at a time.
        while (end - p >= 16) {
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
            if (vectors_) {
                return p;
            }
            continue;
        }
        const Utf8Sequence s = Utf8SequenceAt(p, static_cast<std::size_t>(end - p));
        if (s.kind == Utf8Sequence::Incomplete) {
            return p;
        }
        if (s.kind == Utf8Sequence::Invalid) {
            valid_ = false;
            return end;
        }
        Character(s.character);
        p += s.length;
        if (vectors_) {
            return p;
        }
    }
    return end;
}

bool Utf8Check::Feed(const std::uint8_t* p, std::size_t n) {
    if (!valid_ || n == 0) {
        return valid_;
    }
    const std::uint8_t* end = p + n;
    if (!vectors_ && carried_ > 0) { // a character begun at the end of the last piece
        const std::size_t more = std::min<std::size_t>(n, 4 - carried_);
        std::memcpy(carry_ + carried_, p, more);
        const Utf8Sequence s = Utf8SequenceAt(carry_, carried_ + more);
        if (s.kind == Utf8Sequence::Invalid) {
            valid_ = false;
            return false;
        }
        if (s.kind == Utf8Sequence::Incomplete) {
            carried_ += more;
            return true;
        }
        Character(s.character);
        p += s.length - carried_;
        carried_ = 0;
    }
    if (!vectors_) {
        const std::uint8_t* rest = Scan(p, end);
        if (!vectors_ || !valid_) {
            carried_ = static_cast<std::size_t>(end - rest);
            std::memcpy(carry_, rest, carried_);
            return valid_;
        }
        p = rest;
    }
    return FeedBlocks(p, end);
}

bool Utf8Check::FeedBlocks(const std::uint8_t* p, const std::uint8_t* end) {
#if VARNEL_VECTOR_LOOPS
    if (pendingSize_ > 0) {
        const std::size_t more = std::min<std::size_t>(32 - pendingSize_, end - p);
        std::memcpy(pending_ + pendingSize_, p, more);
        pendingSize_ += more;
        p += more;
        if (pendingSize_ < 32) {
            return true;
        }
        valid_ = CheckBlocksAvx2(pending_, 1, last_, incomplete_);
        pendingSize_ = 0;
    }
    const std::size_t blocks = static_cast<std::size_t>(end - p) / 32;
    valid_ = valid_ && CheckBlocksAvx2(p, blocks, last_, incomplete_);
    pendingSize_ = static_cast<std::size_t>(end - p) - 32 * blocks;
    std::memcpy(pending_, p + 32 * blocks, pendingSize_);
#else
    static_cast<void>(p);
    static_cast<void>(end);
#endif
    return valid_;
}

bool Utf8Check::End() {
#if VARNEL_VECTOR_LOOPS
    if (vectors_ && valid_) {
        // The rest, followed by ASCII: a character cut short shows as one, as it does after a
        // whole block.
        std::memset(pending_ + pendingSize_, 0, 32 - pendingSize_);
        valid_ = CheckBlocksAvx2(pending_, 1, last_, incomplete_);
        pendingSize_ = 0;
    }
#endif
    return valid_ && carried_ == 0;
}

std::size_t ReadFullAt(const ReadAtOffset& read, std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t size) {
    std::size_t n = 0;
    for (std::size_t got = 1; n < size && got > 0; n += got) {
        got = read(offset + n, buffer + n, size - n);
    }
    return n;
}

std::uint64_t Utf8PartStart(std::uint64_t offset, std::uint64_t length, const ReadAtOffset& read) {
    std::uint8_t bytes[3] = {};
    const std::size_t n = offset < length ? ReadFullAt(read, offset, bytes,
                                                       std::min<std::uint64_t>(3, length - offset))
                                          : 0;
    std::size_t skipped = 0;
    while (skipped < n && (bytes[skipped] & 0xC0) == 0x80) {
        ++skipped;
    }
    return offset + skipped;
}

namespace {

// Checks the bytes from offset to end as a whole text; stops early once stop is set.
Utf8Findings CheckPart(std::uint64_t offset, std::uint64_t end, const ReadAtOffset& read,
                       const ByteTableOf& byteOf, const std::atomic<bool>& stop) {
    constexpr std::size_t Piece = std::size_t{64} << 10;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(Piece);
    Utf8Check check(byteOf);
    bool valid = true;
    while (valid && offset < end && !stop.load(std::memory_order_relaxed)) {
        const std::size_t n =
            read(offset, buffer.get(), std::min<std::uint64_t>(Piece, end - offset));
        if (n == 0) {
            break; // the text is shorter than it was: what is there is checked
        }
        valid = check.Feed(buffer.get(), n);
        offset += n;
    }
    return {valid && check.End(), check.Multibyte(), check.Mapped(), check.LongCharacter()};
}

} // namespace

Utf8Findings CheckUtf8InParts(std::uint64_t length, const ReadAtOffset& read,
                              const ByteTableOf& byteOf) {
    // Where each part starts, the end last.
    std::vector<std::uint64_t> starts{0};
    for (std::uint64_t at = std::min(length, Utf8FirstPart); at < length; at += Utf8PartSize) {
        starts.push_back(Utf8PartStart(at, length, read));
    }
    starts.push_back(length);
    const std::size_t parts = starts.size() - 1;

    std::atomic<bool> stop{false};
    Utf8Findings found = CheckPart(starts[0], starts[1], read, byteOf, stop);
    if (!found.valid || parts == 1) {
        return found;
    }
    std::mutex mutex;
    std::exception_ptr error;
    std::atomic<std::size_t> next{1};
    const auto work = [&] {
        try {
            for (std::size_t i; !stop && (i = next++) < parts;) {
                const Utf8Findings part = CheckPart(starts[i], starts[i + 1], read, byteOf, stop);
                const std::lock_guard lock(mutex);
                found.valid = found.valid && part.valid;
                found.multibyte = found.multibyte || part.multibyte;
                found.mapped = found.mapped || part.mapped;
                found.longCharacter = found.longCharacter || part.longCharacter;
                stop = stop || !part.valid;
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            error = error ? error : std::current_exception();
            stop = true;
        }
    };
    // As many threads as there are parts or processors, up to a few: reading the text from memory
    // soon keeps more from going faster.
    constexpr std::size_t MostThreads = 8;
    const std::size_t threads =
        std::min({parts - 1, MostThreads, std::size_t{AvailableProcessors()}});
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < threads; ++t) {
            helpers.emplace_back(work);
        }
    } catch (const std::system_error&) { // no more threads: fewer do the work
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return found;
}

bool IsUtf8Plain(const std::uint8_t* p, std::size_t n) {
    // The table of well-formed byte sequences: by range of lead bytes, the range of the second
    // byte and the number of bytes after the lead; every later byte is 80 to BF.
    struct Row {
        unsigned leadFrom, leadTo, low, high;
        std::size_t more;
    };
    constexpr Row Rows[] = {
        {0x00, 0x7F, 0x80, 0xBF, 0}, {0xC2, 0xDF, 0x80, 0xBF, 1}, {0xE0, 0xE0, 0xA0, 0xBF, 2},
        {0xE1, 0xEC, 0x80, 0xBF, 2}, {0xED, 0xED, 0x80, 0x9F, 2}, {0xEE, 0xEF, 0x80, 0xBF, 2},
        {0xF0, 0xF0, 0x90, 0xBF, 3}, {0xF1, 0xF3, 0x80, 0xBF, 3}, {0xF4, 0xF4, 0x80, 0x8F, 3},
    };
    for (std::size_t i = 0; i < n;) {
        const Row* row = std::find_if(std::begin(Rows), std::end(Rows), [&](const Row& r) {
            return p[i] >= r.leadFrom && p[i] <= r.leadTo;
        });
        if (row == std::end(Rows) || n - i <= row->more) {
            return false;
        }
        for (std::size_t k = 1; k <= row->more; ++k) {
            const unsigned low = k == 1 ? row->low : 0x80;
            const unsigned high = k == 1 ? row->high : 0xBF;
            if (p[i + k] < low || p[i + k] > high) {
                return false;
            }
        }
        i += row->more + 1;
    }
    return true;
}
