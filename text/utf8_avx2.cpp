// Strict UTF-8 checked 32 bytes at a time with AVX2.
#include "steps.h"

#if VARNEL_VECTOR_LOOPS

#include <array>
#include <immintrin.h>

namespace {

using Table = std::array<std::uint8_t, 16>;

// A table of 16 bytes in both halves, for PSHUFB to look up by nibble.
[[gnu::target("avx2")]] __m256i Lookup(const Table& bytes) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

} // namespace

// By looking up, for each byte and the one before it, the errors that their high nibbles and the
// first one's low nibble allow, and where a third or fourth byte must be a continuation.
[[gnu::target("avx2")]] bool CheckUtf8Avx2(const std::uint8_t* p, std::size_t blocks,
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
