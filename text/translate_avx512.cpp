// The AVX-512 loops with VBMI and VBMI2: 64 bytes a step. A byte is translated by two VPERMI2B
// lookups, each in one half of the 256-entry table, the byte's top bit choosing between them.
// VPCOMPRESSB packs the bytes that stay (CAT to FXI); VPEXPANDB spreads the bytes out around the
// newline symbols that go in (FXI to CAT).
#include "steps.h"

#include "tokens.h"

#if VARNEL_VECTOR_LOOPS

#include <immintrin.h>

#define VBMI_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")

namespace {

struct Table64 {
    __m512i part[4]; // entries 0-63, 64-127, 128-191, 192-255
};

[[VBMI_TARGET]] inline Table64 LoadTable(const ByteTable& table) {
    return {{_mm512_loadu_si512(&table[0]), _mm512_loadu_si512(&table[64]),
             _mm512_loadu_si512(&table[128]), _mm512_loadu_si512(&table[192])}};
}

[[VBMI_TARGET]] inline __m512i Lookup(const Table64& table, __m512i x) {
    // Each lookup takes the low 7 bits of x as the index into 128 entries.
    const __m512i low = _mm512_permutex2var_epi8(table.part[0], x, table.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(table.part[2], x, table.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// One bit per byte of x, set where the byte is b.
[[VBMI_TARGET]] inline std::uint64_t Equal(__m512i x, std::uint8_t b) {
    return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(b)));
}

[[VBMI_TARGET]] inline std::size_t Count(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
}

constexpr std::uint64_t EvenBits = 0x5555555555555555;
constexpr std::uint64_t OddBits = ~EvenBits;

// Writes the low 32 bytes of translated with a newline symbol in front of each marked in first;
// returns how many it wrote. Stores 64 bytes.
//
// Think of 64 slots, two for each byte j: slot 2j for a newline symbol in front of it, slot 2j + 1
// for the byte. Every odd slot is kept, an even one where the byte gets a newline symbol. Taken in
// order, the kept slots are the output: the byte slots among them are where the bytes go.
[[VBMI_TARGET]] inline std::size_t Expand32(std::uint8_t* out, __m512i translated,
                                            std::uint32_t first) {
    const std::uint64_t kept = OddBits | _pdep_u64(first, EvenBits);
    const std::uint64_t places = _pext_u64(OddBits, kept);
    _mm512_storeu_si512(out,
                        _mm512_mask_expand_epi8(_mm512_set1_epi8(static_cast<char>(NewlineSymbol)),
                                                places, translated));
    return 32 + Count(first);
}

} // namespace

bool HaveAvx512VbmiLoops() {
    static const bool have =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return have;
}

[[VBMI_TARGET]] BlockProgress CatToFxiAvx512Vbmi(const std::uint8_t* in, std::size_t n,
                                                 std::uint8_t* out) {
    BlockProgress p;
    const Table64 table = LoadTable(CatToFxiTable);
    // Each step writes no further than its input reaches, so the 64 bytes stored stay within n.
    for (; p.read + 64 <= n; p.read += 64) {
        const __m512i x = _mm512_loadu_si512(in + p.read);
        const std::uint64_t keep = ~Equal(x, NewlineSymbol);
        _mm512_storeu_si512(out + p.written, _mm512_maskz_compress_epi8(keep, Lookup(table, x)));
        p.written += Count(keep);
    }
    return p;
}

[[VBMI_TARGET]] BlockProgress FxiToCatAvx512Vbmi(const std::uint8_t* in, std::size_t n,
                                                 std::uint8_t* out, FxiToCatState& state) {
    BlockProgress p;
    const Table64 table = LoadTable(FxiToCatTable);
    // Whether the byte before this step ends a line.
    std::uint64_t before = state.lastch == '\r' || state.lastch == '\n' ? 1 : 0;
    // Each half writes at most 64 bytes from where at most twice its input reaches, within 2 * n.
    for (; p.read + 64 <= n; p.read += 64) {
        const __m512i x = _mm512_loadu_si512(in + p.read);
        const __m512i translated = Lookup(table, x);
        const std::uint64_t lineEnd = Equal(x, '\r') | Equal(x, '\n');
        const std::uint64_t first = lineEnd & ~(lineEnd << 1 | before);
        before = lineEnd >> 63;
        p.written += Expand32(out + p.written, translated, static_cast<std::uint32_t>(first));
        // Bytes 32 to 63 moved down.
        p.written +=
            Expand32(out + p.written, _mm512_maskz_alignr_epi64(0x0F, translated, translated, 4),
                     static_cast<std::uint32_t>(first >> 32));
    }
    if (p.read > 0) {
        state.lastch = in[p.read - 1];
    }
    return p;
}

#endif
