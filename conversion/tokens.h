// The table of paired symbol codes of CAT text (FA-122) and FXI text (FX-Interface), and the two
// single-byte lookups built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int NoOfTokens = 152;
inline constexpr int NoOfPairs = NoOfTokens / 2;

// 76 consecutive pairs of CAT code and FXI code of one symbol. No code occurs twice in a column,
// but 49 values stand in both columns for different symbols (135 is the CAT assignment arrow and
// the FXI unary minus), so a byte is translated once and never looked up again.
//
// Left out on purpose, so that their bytes pass through unchanged:
//   FXI 240-243 (data entry C, L, D, T of early models) and 128 (superscript y of x^y) have no
//   CAT code; CAT 140 is both combinations and hexadecimal C and is always taken as combinations,
//   so FXI 236 (hexadecimal C) is never produced; CAT 205, 209, 211, 212, 214, 216 and 221 would
//   be the plain ASCII + a b c d e X in FXI text, which the calculator rejects.
inline constexpr std::array<int, NoOfTokens> tokarr = {
    94,  168, //  1 raise to a power
    128, 200, //  2 statistics variable a
    129, 201, //  3 statistics variable b
    130, 153, //  4 subtraction
    131, 171, //  5 factorial
    132, 188, //  6 superscript g (grads)
    134, 156, //  7 superscript degree sign (degrees)
    135, 222, //  8 assignment
    136, 172, //  9 superscript r (radians)
    137, 137, // 10 addition
    138, 234, // 11 hexadecimal digit A
    139, 235, // 12 hexadecimal digit B
    140, 152, // 13 combinations
    141, 237, // 14 hexadecimal digit D
    142, 238, // 15 hexadecimal digit E
    143, 239, // 16 hexadecimal digit F
    147, 196, // 17 small sigma (as in deviation)
    148, 223, // 18 exponent key
    150, 206, // 19 theta
    152, 143, // 20 capital sigma
    154, 208, // 21 pi
    155, 141, // 22 integration
    157, 135, // 23 unary minus
    159, 136, // 24 permutations
    160, 181, // 25 ten to the power
    161, 187, // 26 fraction sign
    162, 140, // 27 degree, minute, second separator
    163, 169, // 28 multiplication
    164, 185, // 29 division
    165, 134, // 30 square root
    166, 161, // 31 recursion subscript 0
    167, 162, // 32 recursion subscript 1
    168, 163, // 33 recursion subscript 2
    172, 225, // 34 not equal
    174, 224, // 35 less than or equal
    175, 226, // 36 greater than or equal
    176, 184, // 37 superscript x (x-th root)
    178, 194, // 38 x bar
    179, 195, // 39 y bar
    180, 203, // 40 x hat
    181, 204, // 41 y hat
    184, 191, // 42 complex i
    187, 221, // 43 display triangle
    192, 210, // 44 SI prefix femto
    193, 211, // 45 SI prefix pico
    194, 212, // 46 SI prefix nano
    195, 213, // 47 SI prefix micro
    196, 214, // 48 SI prefix milli
    197, 215, // 49 SI prefix kilo
    198, 216, // 50 SI prefix mega
    199, 217, // 51 SI prefix giga
    200, 218, // 52 SI prefix tera
    201, 219, // 53 SI prefix peta
    202, 220, // 54 SI prefix exa
    204, 160, // 55 recursion subscript n
    208, 205, // 56 polar r
    210, 180, // 57 base-n specifier b (binary)
    213, 164, // 58 base-n specifier d (decimal)
    215, 165, // 59 exponential function
    217, 175, // 60 statistics data count n
    218, 148, // 61 base-n specifier o (octal)
    219, 202, // 62 statistics variable r (regression coefficient)
    220, 245, // 63 r from the Vars Graph menu
    222, 244, // 64 Y from the Vars Graph menu
    223, 132, // 65 base-n specifier h (hexadecimal)
    226, 139, // 66 square
    227, 150, // 67 superscript 3 (cube)
    238, 227, // 68 implies
    241, 228, // 69 1 from f1
    242, 229, // 70 2 from f2
    243, 230, // 71 3 from f3
    244, 231, // 72 4 from f4
    245, 232, // 73 5 from f5
    246, 233, // 74 6 from f6
    252, 155, // 75 reciprocal
    253, 197, // 76 small -1 (as in deviation)
};

// What the character-code window prints for each pair of tokarr, in the same order.
struct TokenName {
    std::string_view mnemonic; // empty where the pair has none
    std::string_view description;
};
extern const std::array<TokenName, NoOfPairs> toknames;

// The CAT codes in the order the character-code window lists the pairs; 0 stands for the empty
// line where the hexadecimal digit C would be.
extern const std::array<int, NoOfPairs + 1> tokdisplayorder;

// One 256-entry translation table per direction, built from tokarr at compile time.
using ByteTable = std::array<std::uint8_t, 256>;

namespace tokens_detail {

// from is the column looked up (0 = CAT, 1 = FXI); every other byte maps to itself.
constexpr ByteTable BuildTable(int from) {
    ByteTable table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<std::uint8_t>(b);
    }
    for (int i = 0; i < NoOfTokens; i += 2) {
        table[tokarr[i + from]] = static_cast<std::uint8_t>(tokarr[i + 1 - from]);
    }
    return table;
}

constexpr bool ColumnIsUnique(int column) {
    std::array<bool, 256> seen{};
    for (int i = column; i < NoOfTokens; i += 2) {
        if (tokarr[i] < 0 || tokarr[i] > 255 || seen[tokarr[i]]) {
            return false;
        }
        seen[tokarr[i]] = true;
    }
    return true;
}

static_assert(ColumnIsUnique(0) && ColumnIsUnique(1), "a code stands twice in one column");

} // namespace tokens_detail

inline constexpr ByteTable CatToFxiTable = tokens_detail::BuildTable(0);
inline constexpr ByteTable FxiToCatTable = tokens_detail::BuildTable(1);

// The byte of FXI text for one byte of CAT text, and the other way round. Bytes that are no code
// of the source column come back unchanged.
inline std::uint8_t CheckCatCh(std::uint8_t ch) {
    return CatToFxiTable[ch];
}
inline std::uint8_t CheckFxiCh(std::uint8_t ch) {
    return FxiToCatTable[ch];
}

// The newline symbol that CAT text puts in front of every line end.
inline constexpr std::uint8_t NewlineSymbol = 183;
// The byte that ends the text of a file.
inline constexpr std::uint8_t EndOfText = 0x1A;
