#include "steps.h"

#include "tokens.h"

#if VARNEL_VECTOR_LOOPS

#include <array>
#include <immintrin.h>

// The AVX2 loops. The translation of 32 bytes at once: a byte table is 16 rows of 16 entries, and
// PSHUFB looks up bytes in one row by their low nibble. Each row that is not the identity is looked
// up and its results are taken for the bytes whose high nibble selects that row.
//
// Dropping (CAT to FXI) and inserting (FXI to CAT) newline symbols works on 8 bytes at a time:
// a table gives, for each pattern of 8 bits, the PSHUFB control that closes the gaps or opens
// them.

namespace {

constexpr std::uint8_t Zero = 0x80; // PSHUFB control byte that yields 0

struct NibbleRows {
    int count = 0;
    std::array<int, 16> row{};
    std::array<std::array<std::uint8_t, 16>, 16> entries{};
};

constexpr NibbleRows ChangedRows(const ByteTable& table) {
    NibbleRows rows;
    for (int r = 0; r < 16; ++r) {
        bool identity = true;
        for (int c = 0; c < 16; ++c) {
            identity = identity && table[16 * r + c] == 16 * r + c;
        }
        if (!identity) {
            rows.row[rows.count] = r;
            for (int c = 0; c < 16; ++c) {
                rows.entries[rows.count][c] = table[16 * r + c];
            }
            ++rows.count;
        }
    }
    return rows;
}

constexpr NibbleRows CatRows = ChangedRows(CatToFxiTable);
constexpr NibbleRows FxiRows = ChangedRows(FxiToCatTable);

// For each pattern of dropped bytes among 8: where each kept byte comes from.
constexpr auto CompactControl = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        int out = 0;
        for (int j = 0; j < 8; ++j) {
            if ((mask & (1 << j)) == 0) {
                table[mask][out++] = static_cast<std::uint8_t>(j);
            }
        }
        while (out < 8) {
            table[mask][out++] = Zero;
        }
    }
    return table;
}();

// For each pattern of bytes among 8 that get a newline symbol in front: where each output byte
// comes from, Zero for a newline symbol.
constexpr auto ExpandControl = [] {
    std::array<std::array<std::uint8_t, 16>, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        int out = 0;
        for (int j = 0; j < 8; ++j) {
            if ((mask & (1 << j)) != 0) {
                table[mask][out++] = Zero;
            }
            table[mask][out++] = static_cast<std::uint8_t>(j);
        }
        while (out < 16) {
            table[mask][out++] = Zero;
        }
    }
    return table;
}();

#define VECTOR_TARGET gnu::target("avx2,popcnt")

[[VECTOR_TARGET]] inline __m128i Load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Translates 32 bytes: each changed row of the table is looked up for all of them, and taken for
// those whose high nibble is that row.
template <const NibbleRows& rows> [[VECTOR_TARGET]] inline __m256i Translate(__m256i x) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(x, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
    __m256i result = x;
    for (int i = 0; i < rows.count; ++i) {
        const __m256i row = _mm256_broadcastsi128_si256(Load16(rows.entries[i].data()));
        const __m256i inRow = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(char(rows.row[i])));
        result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(row, low), inRow);
    }
    return result;
}

// Writes the low 8 bytes of v without those marked in mask; returns how many it wrote.
[[VECTOR_TARGET]] inline std::size_t Compact8(__m128i v, unsigned mask, std::uint8_t* out) {
    const __m128i control =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(CompactControl[mask].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, control));
    return 8 - static_cast<std::size_t>(__builtin_popcount(mask));
}

// Writes the low 8 bytes of v with a newline symbol in front of each marked in mask; returns how
// many it wrote. Always stores 16 bytes.
[[VECTOR_TARGET]] inline std::size_t Expand8(__m128i v, unsigned mask, std::uint8_t* out) {
    const __m128i control = Load16(ExpandControl[mask].data());
    // Where the control byte is Zero, its top bit picks the newline symbol instead.
    const __m128i expanded = _mm_blendv_epi8(
        _mm_shuffle_epi8(v, control), _mm_set1_epi8(static_cast<char>(NewlineSymbol)), control);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), expanded);
    return 8 + static_cast<std::size_t>(__builtin_popcount(mask));
}

// The four groups of 8 bytes of v, in order, and the 8 bits of mask that belong to group g.
[[VECTOR_TARGET]] inline __m128i Group(__m256i v, int g) {
    const __m128i half = g < 2 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
    return g % 2 == 0 ? half : _mm_srli_si128(half, 8);
}
inline unsigned GroupMask(unsigned mask, int g) {
    return (mask >> (8 * g)) & 0xFF;
}

} // namespace

bool HaveAvx2Loops() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return have;
}

[[VECTOR_TARGET]] BlockProgress CatToFxiAvx2(const std::uint8_t* in, std::size_t n,
                                             std::uint8_t* out) {
    BlockProgress p;
    const __m256i newline = _mm256_set1_epi8(static_cast<char>(NewlineSymbol));
    for (; p.read + 32 <= n; p.read += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p.read));
        const __m256i translated = Translate<CatRows>(x);
        const auto dropped =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, newline)));
        // No branch on whether there is anything to drop: in program text that is as likely as
        // not, and a mispredicted branch costs more than the shuffles.
        for (int g = 0; g < 4; ++g) {
            p.written += Compact8(Group(translated, g), GroupMask(dropped, g), out + p.written);
        }
    }
    return p;
}

[[VECTOR_TARGET]] BlockProgress FxiToCatAvx2(const std::uint8_t* in, std::size_t n,
                                             std::uint8_t* out, FxiToCatState& state) {
    BlockProgress p;
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    // Byte 31 tells whether the byte before this step ends a line.
    __m256i before = state.lastch == '\r' || state.lastch == '\n' ? _mm256_set1_epi8(-1)
                                                                  : _mm256_setzero_si256();
    for (; p.read + 32 <= n; p.read += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p.read));
        const __m256i translated = Translate<FxiRows>(x);
        const __m256i lineEnd = _mm256_or_si256(_mm256_cmpeq_epi8(x, cr), _mm256_cmpeq_epi8(x, lf));
        // lineEnd moved up one byte, with byte 31 of before in front: alignr works within each
        // 16-byte lane, so it is given [before's upper lane, lineEnd's lower lane] as the bytes
        // to shift in.
        const __m256i carried = _mm256_permute2x128_si256(before, lineEnd, 0x21);
        const __m256i previous = _mm256_alignr_epi8(lineEnd, carried, 15);
        const auto first =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_andnot_si256(previous, lineEnd)));
        before = lineEnd;
        for (int g = 0; g < 4; ++g) {
            p.written += Expand8(Group(translated, g), GroupMask(first, g), out + p.written);
        }
    }
    if (p.read > 0) {
        state.lastch = in[p.read - 1];
    }
    return p;
}

#endif
