// UTF-8: the classes of a block's bytes as masks, its characters of 2 and 3 bytes checked by
// them, their leads and continuation bytes packed together (VPCOMPRESSB) to make the characters,
// each looked up in the code page's table; the bytes spread back over the leads (VPEXPANDB) and
// the continuation bytes dropped. Encoding looks up each byte's UTF-8 in 128-entry tables
// (VPERMI2B) and packs the bytes each character has. UTF-16 packs the units beyond ASCII
// together (VPCOMPRESSW) to look them up.
#include "steps.h"

#include "tokens.h"

#include <bit>

#if VARNEL_VECTOR_LOOPS

// GCC 12 takes the undefined vectors that the intrinsics start from for uninitialized values.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#define VBMI_TARGET gnu::target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")

namespace {

[[VBMI_TARGET]] inline __m512i Load(const void* p) {
    return _mm512_loadu_si512(p);
}

[[VBMI_TARGET]] inline __m512i Bytes(std::uint8_t b) {
    return _mm512_set1_epi8(static_cast<char>(b));
}

[[VBMI_TARGET]] inline __m512i Units(std::uint16_t u) {
    return _mm512_set1_epi16(static_cast<short>(u));
}

// The code page's bytes for the first count characters (at most 32), packed from the first
// byte on; false where one of them has none. Looked up one by one, which is quicker than gathering,
// and gathered in words, so that no store of a byte stands in the way of the vector's load.
[[VBMI_TARGET]] inline bool LookUp(__m512i characters, int count, const std::int16_t* byteOf,
                                   __m512i& bytes) {
    std::uint16_t each[32];
    _mm512_storeu_si512(each, characters);
    std::uint64_t words[4] = {};
    std::int16_t none = 0;
    for (int group = 0; group < 4 && 8 * group < count; ++group) {
        for (int k = 0; k < 8; ++k) {
            // Those past count are 0, whose byte is 0.
            const std::int16_t byte = byteOf[each[8 * group + k]];
            none |= byte;
            words[group] |= std::uint64_t{static_cast<std::uint8_t>(byte)} << (8 * k);
        }
    }
    bytes = _mm512_set_epi64(0, 0, 0, 0, static_cast<long long>(words[3]),
                             static_cast<long long>(words[2]), static_cast<long long>(words[1]),
                             static_cast<long long>(words[0]));
    return none >= 0;
}

} // namespace

namespace {

// The bytes of U+0080 to U+00FF as tables of 128 entries, by the character's low 7 bits, and
// 0xFF in the other where there is no byte.
struct LatinTable {
    [[VBMI_TARGET]] explicit LatinTable(const std::int16_t* byteOf) {
        std::uint8_t each[2][128];
        for (int c = 0; c < 128; ++c) {
            each[0][c] = static_cast<std::uint8_t>(byteOf[0x80 + c]);
            each[1][c] = byteOf[0x80 + c] < 0 ? 0xFF : 0;
        }
        bytesLow = Load(each[0]);
        bytesHigh = Load(each[0] + 64);
        noneLow = Load(each[1]);
        noneHigh = Load(each[1] + 64);
    }

    // For the low 7 bits of each byte of index: the byte, and 0xFF where there is none.
    [[VBMI_TARGET]] __m512i ByteOf(__m512i index) const {
        return _mm512_permutex2var_epi8(bytesLow, index, bytesHigh);
    }
    [[VBMI_TARGET]] __m512i NoneOf(__m512i index) const {
        return _mm512_permutex2var_epi8(noneLow, index, noneHigh);
    }

    __m512i bytesLow, bytesHigh, noneLow, noneHigh;
};

} // namespace

[[VBMI_TARGET]] BlockProgress DecodeUtf8Avx512(const std::uint8_t* p, std::size_t n,
                                               std::uint8_t* out, std::size_t room,
                                               const std::int16_t* byteOf) {
    BlockProgress done;
    if (n < 67 || room < 64) {
        return done;
    }
    const LatinTable latin(byteOf);
    while (n - done.read >= 67 && room - done.written >= 64) {
        const std::uint8_t* at = p + done.read;
        std::uint8_t* to = out + done.written;
        const __m512i in = Load(at);
        const std::uint64_t high = _mm512_movepi8_mask(in);
        if (high == 0) {
            _mm512_storeu_si512(to, in);
            done.read += 64;
            done.written += 64;
            continue;
        }
        const __m512i next = Load(at + 1);
        const __m512i after = Load(at + 2);
        const std::uint64_t cont = _mm512_cmplt_epu8_mask(in, Bytes(0xC0)) & high;
        const std::uint64_t lead = high & ~cont;
        const std::uint64_t lead3 = _mm512_cmpge_epu8_mask(in, Bytes(0xE0));
        const std::uint64_t lead2 = lead & ~lead3;
        // C0 and C1 only make overlong forms; from F0 on, characters beyond the plane, which no
        // code page has a byte for.
        const std::uint64_t other = (_mm512_cmplt_epu8_mask(in, Bytes(0xC2)) & lead) |
                                    _mm512_cmpge_epu8_mask(in, Bytes(0xF0));
        // E0 takes A0 to BF after it (no overlong form), ED 80 to 9F (no surrogate).
        const std::uint64_t low = _mm512_cmplt_epu8_mask(next, Bytes(0xA0));
        const std::uint64_t wrong = (_mm512_cmpeq_epi8_mask(in, Bytes(0xE0)) & low) |
                                    (_mm512_cmpeq_epi8_mask(in, Bytes(0xED)) & ~low);
        // A character that goes on beyond the block is left to the next one.
        const std::uint64_t beyond =
            (lead & (std::uint64_t{1} << 63)) | (lead3 & (std::uint64_t{3} << 62));
        const std::uint64_t take =
            beyond == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::countr_zero(beyond)) - 1;
        // Each lead followed by as many continuation bytes as it says, and no others; the first
        // byte past take a lead, where a character before it would need a continuation.
        const std::uint64_t expected = ((lead2 | lead3) << 1) | (lead3 << 2);
        if (((other | wrong) & take) != 0 || ((cont ^ expected) & (take | (take << 1))) != 0) {
            break;
        }
        const std::uint64_t leads = lead & take;
        const __m512i first = _mm512_maskz_compress_epi8(leads, in);
        const __m512i second = _mm512_maskz_compress_epi8(leads, next);
        const __m512i third = _mm512_maskz_compress_epi8(leads, after);
        // At most 32 characters, each at least 2 bytes long.
        const __m512i f = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(first));
        const __m512i s =
            _mm512_and_si512(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(second)), Units(0x3F));
        const __m512i t =
            _mm512_and_si512(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(third)), Units(0x3F));
        const __m512i two =
            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(f, Units(0x1F)), 6), s);
        const __m512i three =
            _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(f, Units(0x0F)), 12),
                                            _mm512_slli_epi16(s, 6)),
                            t);
        // Past the characters, f is 0 and so are they.
        const __m512i characters =
            _mm512_mask_blend_epi16(_mm512_cmpge_epu16_mask(f, Units(0xE0)), two, three);
        // Those of U+0080 to U+00FF, C2 or C3 and the next, by the table, the others one by one.
        const std::uint64_t count = _bzhi_u64(~std::uint64_t{0}, std::popcount(leads));
        const std::uint64_t inLatin = _mm512_mask_cmplt_epu8_mask(count, first, Bytes(0xC4));
        const __m512i index = _mm512_mask_add_epi8(
            second, _mm512_cmpeq_epi8_mask(first, Bytes(0xC3)), second, Bytes(0x40));
        __m512i mapped = latin.ByteOf(index);
        if (_mm512_mask_test_epi8_mask(inLatin, latin.NoneOf(index), Bytes(0xFF)) != 0) {
            break;
        }
        const auto others = static_cast<__mmask32>(count & ~inLatin);
        if (others != 0) {
            __m512i looked;
            if (!LookUp(_mm512_maskz_compress_epi16(others, characters), std::popcount(others),
                        byteOf, looked)) {
                break;
            }
            mapped = _mm512_mask_expand_epi8(mapped, others, looked);
        }
        const __m512i bytes = _mm512_mask_expand_epi8(in, leads, mapped);
        const std::uint64_t keep = take & ~cont;
        _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(keep, bytes));
        done.read += static_cast<std::size_t>(std::popcount(take));
        done.written += static_cast<std::size_t>(std::popcount(keep));
    }
    return done;
}

[[VBMI_TARGET]] BlockProgress DecodeUtf16Avx512(const std::uint8_t* p, std::size_t n,
                                                std::uint8_t* out, std::size_t room,
                                                const std::int16_t* byteOf, bool little) {
    // Swaps the bytes of each unit of big-endian text.
    const __m512i swap = _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001);
    BlockProgress done;
    if (n < 64 || room < 32) {
        return done;
    }
    const LatinTable latin(byteOf);
    while (n - done.read >= 64 && room - done.written >= 32) {
        __m512i units = Load(p + done.read);
        if (!little) {
            units = _mm512_shuffle_epi8(units, swap);
        }
        // U+001A ends the text, which the caller takes care of; a surrogate has no byte.
        if (_mm512_cmpeq_epi16_mask(units, Units(EndOfText)) != 0) {
            break;
        }
        const __mmask32 high = _mm512_cmpge_epu16_mask(units, Units(0x80));
        if (high != 0) {
            // Up to U+00FF by the table, by the low byte; the others one by one.
            const __mmask32 inLatin = _mm512_mask_cmplt_epu16_mask(high, units, Units(0x100));
            const __m512i none = latin.NoneOf(units);
            if (_mm512_mask_test_epi16_mask(inLatin, none, Units(0x00FF)) != 0) {
                break;
            }
            const __m512i bytes = _mm512_and_si512(latin.ByteOf(units), Units(0x00FF));
            units = _mm512_mask_blend_epi16(inLatin, units, bytes);
            const __mmask32 others = high & ~inLatin;
            if (others != 0) {
                __m512i mapped;
                if (!LookUp(_mm512_maskz_compress_epi16(others, units), std::popcount(others),
                            byteOf, mapped)) {
                    break;
                }
                units = _mm512_mask_expand_epi16(
                    units, others, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(mapped)));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done.written),
                            _mm512_cvtepi16_epi8(units));
        done.read += 64;
        done.written += 32;
    }
    return done;
}

[[VBMI_TARGET]] BlockProgress EncodeUtf8Avx512(const std::uint8_t* in, std::size_t n,
                                               std::uint8_t* out, const Utf8Code& code) {
    const __m512i first0 = Load(code.first), first1 = Load(code.first + 64);
    const __m512i second0 = Load(code.second), second1 = Load(code.second + 64);
    const __m512i third0 = Load(code.third), third1 = Load(code.third + 64);
    const __m512i length0 = Load(code.length), length1 = Load(code.length + 64);
    // For each quarter of 16 bytes, byte 4k + j of a group of 4 comes from byte k: the first of
    // the character's bytes for j = 0, the second (the other table) for 1, the third for 2.
    std::uint8_t index[64];
    std::uint8_t place[64];
    for (int b = 0; b < 64; ++b) {
        index[b] = static_cast<std::uint8_t>(b / 4 + (b % 4 == 1 ? 64 : 0));
        place[b] = static_cast<std::uint8_t>(b % 4);
    }
    const __m512i firstTwo = _mm512_loadu_si512(index);
    const __m512i ofByte = _mm512_and_si512(firstTwo, Bytes(0x3F));
    const __m512i places = _mm512_loadu_si512(place);
    constexpr std::uint64_t Thirds = 0x4444444444444444;
    BlockProgress done;
    for (; n - done.read >= 64; done.read += 64) {
        const __m512i bytes = Load(in + done.read);
        const std::uint64_t high = _mm512_movepi8_mask(bytes);
        if (high == 0) {
            _mm512_storeu_si512(out + done.written, bytes);
            done.written += 64;
            continue;
        }
        const __m512i first =
            _mm512_mask_blend_epi8(high, bytes, _mm512_permutex2var_epi8(first0, bytes, first1));
        const __m512i second = _mm512_permutex2var_epi8(second0, bytes, second1);
        const __m512i third = _mm512_permutex2var_epi8(third0, bytes, third1);
        const __m512i length = _mm512_mask_blend_epi8(
            high, Bytes(1), _mm512_permutex2var_epi8(length0, bytes, length1));
        for (int quarter = 0; quarter < 4; ++quarter) {
            const __m512i shift = Bytes(static_cast<std::uint8_t>(16 * quarter));
            const __m512i k = _mm512_add_epi8(ofByte, shift);
            __m512i groups =
                _mm512_permutex2var_epi8(first, _mm512_add_epi8(firstTwo, shift), second);
            groups = _mm512_mask_permutexvar_epi8(groups, Thirds, k, third);
            const std::uint64_t used =
                _mm512_cmplt_epu8_mask(places, _mm512_permutexvar_epi8(k, length));
            const int count = std::popcount(used);
            _mm512_mask_storeu_epi8(out + done.written, _bzhi_u64(~std::uint64_t{0}, count),
                                    _mm512_maskz_compress_epi8(used, groups));
            done.written += static_cast<std::size_t>(count);
        }
    }
    return done;
}

[[VBMI_TARGET]] BlockProgress EncodeUtf16Avx512(const std::uint8_t* in, std::size_t n,
                                                std::uint8_t* out, const Utf16Code& code) {
    __m512i table[8];
    for (int t = 0; t < 8; ++t) {
        table[t] = Load(code.unit + 32 * t);
    }
    BlockProgress done;
    for (; n - done.read >= 32; done.read += 32, done.written += 64) {
        const __m512i bytes = _mm512_cvtepu8_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done.read)));
        // Each of four lookups covers 64 bytes, chosen by the byte's top two bits.
        const __mmask32 bit6 = _mm512_test_epi16_mask(bytes, Units(0x40));
        const __mmask32 bit7 = _mm512_test_epi16_mask(bytes, Units(0x80));
        const __m512i low =
            _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(table[0], bytes, table[1]),
                                    _mm512_permutex2var_epi16(table[2], bytes, table[3]));
        const __m512i high =
            _mm512_mask_blend_epi16(bit6, _mm512_permutex2var_epi16(table[4], bytes, table[5]),
                                    _mm512_permutex2var_epi16(table[6], bytes, table[7]));
        _mm512_storeu_si512(out + done.written, _mm512_mask_blend_epi16(bit7, low, high));
    }
    return done;
}

#endif
