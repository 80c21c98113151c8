// The AVX-512 loops: 64 bytes a step. A byte is translated by two VPERMI2B lookups, each in one
// half of the 256-entry table, the byte's top bit choosing between them. VPCOMPRESSB packs the
// bytes that stay (CAT to FXI); VPEXPANDB spreads the bytes out around the newline symbols that
// go in (FXI to CAT).
//
// The loops are written with the few operations below. Built with VARNEL_AVX512_MODEL, the tests
// take them from avx512_model.h instead, which does the same in plain code, so that the loops are
// also tested on processors without AVX-512.
#include "translate_x86.h"

#include "tokens.h"

#if VARNEL_VECTOR_LOOPS

#if VARNEL_AVX512_MODEL
#include "avx512_model.h"
#define AVX512_TARGET
#else
#include <immintrin.h>

#define AVX512_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")

namespace {

using Bytes64 = __m512i;

struct Table64 {
    Bytes64 part[4]; // entries 0-63, 64-127, 128-191, 192-255
};

[[AVX512_TARGET]] inline Bytes64 Load(const std::uint8_t* p) {
    return _mm512_loadu_si512(p);
}

[[AVX512_TARGET]] inline Table64 LoadTable(const ByteTable& table) {
    return {{Load(&table[0]), Load(&table[64]), Load(&table[128]), Load(&table[192])}};
}

[[AVX512_TARGET]] inline Bytes64 Lookup(const Table64& table, Bytes64 x) {
    // Each lookup takes the low 7 bits of x as the index into 128 entries.
    const Bytes64 low = _mm512_permutex2var_epi8(table.part[0], x, table.part[1]);
    const Bytes64 high = _mm512_permutex2var_epi8(table.part[2], x, table.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// One bit per byte of x, set where the byte is b.
[[AVX512_TARGET]] inline std::uint64_t Equal(Bytes64 x, std::uint8_t b) {
    return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(b)));
}

// Writes the bytes of x whose bit in keep is set, packed; stores 64 bytes.
[[AVX512_TARGET]] inline void StoreCompressed(std::uint8_t* out, Bytes64 x, std::uint64_t keep) {
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, x));
}

// Writes 64 bytes: where places has a bit set, the next of the low bytes of x in order; fill
// elsewhere.
[[AVX512_TARGET]] inline void StoreExpanded(std::uint8_t* out, Bytes64 x, std::uint64_t places,
                                            std::uint8_t fill) {
    _mm512_storeu_si512(
        out, _mm512_mask_expand_epi8(_mm512_set1_epi8(static_cast<char>(fill)), places, x));
}

// Bytes 32 to 63 of x as its low bytes.
[[AVX512_TARGET]] inline Bytes64 UpperHalf(Bytes64 x) {
    return _mm512_maskz_alignr_epi64(0x0F, x, x, 4);
}

// The low bits of value spread to the set bits of mask, and the bits of value at the set bits of
// mask gathered at the bottom.
[[AVX512_TARGET]] inline std::uint64_t Deposit(std::uint64_t value, std::uint64_t mask) {
    return _pdep_u64(value, mask);
}
[[AVX512_TARGET]] inline std::uint64_t Extract(std::uint64_t value, std::uint64_t mask) {
    return _pext_u64(value, mask);
}

} // namespace

#endif

namespace {

[[AVX512_TARGET]] inline std::size_t Count(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
}

constexpr std::uint64_t EvenBits = 0x5555555555555555;
constexpr std::uint64_t OddBits = ~EvenBits;

// Writes 32 translated bytes with a newline symbol in front of each marked in first; returns how
// many it wrote. Stores 64 bytes.
//
// Think of 64 slots, two for each byte j: slot 2j for a newline symbol in front of it, slot 2j + 1
// for the byte. Every odd slot is kept, an even one where the byte gets a newline symbol. Taken in
// order, the kept slots are the output: the byte slots among them are where the bytes go.
[[AVX512_TARGET]] inline std::size_t Expand32(std::uint8_t* out, Bytes64 translated,
                                              std::uint32_t first) {
    const std::uint64_t kept = OddBits | Deposit(first, EvenBits);
    StoreExpanded(out, translated, Extract(OddBits, kept), NewlineSymbol);
    return 32 + Count(first);
}

} // namespace

bool HaveAvx512Loops() {
#if VARNEL_AVX512_MODEL
    return true;
#else
    static const bool have =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return have;
#endif
}

[[AVX512_TARGET]] BlockProgress CatToFxiAvx512(const std::uint8_t* in, std::size_t n,
                                               std::uint8_t* out) {
    BlockProgress p;
    const Table64 table = LoadTable(CatToFxiTable);
    // Each step writes no further than its input reaches, so the 64 bytes stored stay within n.
    for (; p.read + 64 <= n; p.read += 64) {
        const Bytes64 x = Load(in + p.read);
        const std::uint64_t keep = ~Equal(x, NewlineSymbol);
        StoreCompressed(out + p.written, Lookup(table, x), keep);
        p.written += Count(keep);
    }
    return p;
}

[[AVX512_TARGET]] BlockProgress FxiToCatAvx512(const std::uint8_t* in, std::size_t n,
                                               std::uint8_t* out, FxiToCatState& state) {
    BlockProgress p;
    const Table64 table = LoadTable(FxiToCatTable);
    // Whether the byte before this step ends a line.
    std::uint64_t before = state.lastch == '\r' || state.lastch == '\n' ? 1 : 0;
    // Each half writes at most 64 bytes from where at most twice its input reaches, within 2 * n.
    for (; p.read + 64 <= n; p.read += 64) {
        const Bytes64 x = Load(in + p.read);
        const Bytes64 translated = Lookup(table, x);
        const std::uint64_t lineEnd = Equal(x, '\r') | Equal(x, '\n');
        const std::uint64_t first = lineEnd & ~(lineEnd << 1 | before);
        before = lineEnd >> 63;
        p.written += Expand32(out + p.written, translated, static_cast<std::uint32_t>(first));
        p.written += Expand32(out + p.written, UpperHalf(translated),
                              static_cast<std::uint32_t>(first >> 32));
    }
    if (p.read > 0) {
        state.lastch = in[p.read - 1];
    }
    return p;
}

#endif
