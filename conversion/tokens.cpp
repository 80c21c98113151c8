#include "tokens.h"

// Each pair: CAT code, FXI code. No code occurs twice in a column, but 49 values stand in both
// columns for different symbols (135 is the CAT assignment arrow and the FXI unary minus), so a
// byte is translated once and never looked up again.
//
// Left out on purpose, so that their bytes pass through unchanged:
//   FXI 240-243 (data entry C, L, D, T of early models) and 128 (superscript y of x^y) have no
//   CAT code; CAT 140 is both combinations and hexadecimal C and is always taken as combinations,
//   so FXI 236 (hexadecimal C) is never produced; CAT 205, 209, 211, 212, 214, 216 and 221 would
//   be the plain ASCII + a b c d e X in FXI text, which the calculator rejects.
constexpr std::array<int, NoOfTokens> tokarr = {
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

constexpr std::array<TokenName, NoOfPairs> toknames = {{
    {"^", "raise to a power"},                              // 94
    {"", "statistics variable a"},                          // 128
    {"", "statistics variable b"},                          // 129
    {"-", "subtraction"},                                   // 130
    {"!", "factorial"},                                     // 131
    {"", "superscript g (grads)"},                          // 132
    {"", "superscript degree sign (degrees)"},              // 134
    {"->", "assignment"},                                   // 135
    {"", "superscript r (radians)"},                        // 136
    {"+", "addition"},                                      // 137
    {"\\A", "hexadecimal digit A"},                         // 138
    {"\\B", "hexadecimal digit B"},                         // 139
    {"nCr", "combinations"},                                // 140
    {"\\D", "hexadecimal digit D"},                         // 141
    {"\\E", "hexadecimal digit E"},                         // 142
    {"\\F", "hexadecimal digit F"},                         // 143
    {"", "small sigma (as in deviation)"},                  // 147
    {"\\exp", "exponent key"},                              // 148
    {"\\theta", "theta"},                                   // 150
    {"", "capital sigma"},                                  // 152
    {"\\pi", "pi"},                                         // 154
    {"$dx", "integration"},                                 // 155
    {"(-)", "unary minus"},                                 // 157
    {"nPr", "permutations"},                                // 159
    {"\\10^", "ten to the power"},                          // 160
    {"%", "fraction sign"},                                 // 161
    {"\\dms", "degree, minute, second separator"},          // 162
    {"*", "multiplication"},                                // 163
    {"/", "division"},                                      // 164
    {"\\sqrt", "square root"},                              // 165
    {"", "recursion subscript 0"},                          // 166
    {"", "recursion subscript 1"},                          // 167
    {"", "recursion subscript 2"},                          // 168
    {"<>", "not equal"},                                    // 172
    {"<=", "less than or equal"},                           // 174
    {">=", "greater than or equal"},                        // 175
    {"", "superscript x (x-th root)"},                      // 176
    {"", "x bar"},                                          // 178
    {"", "y bar"},                                          // 179
    {"", "x hat"},                                          // 180
    {"", "y hat"},                                          // 181
    {"\\i", "complex i"},                                   // 184
    {"_", "display triangle"},                              // 187
    {"\\femto", "SI prefix femto"},                         // 192
    {"\\pico", "SI prefix pico"},                           // 193
    {"\\nano", "SI prefix nano"},                           // 194
    {"\\micro", "SI prefix micro"},                         // 195
    {"\\milli", "SI prefix milli"},                         // 196
    {"\\kilo", "SI prefix kilo"},                           // 197
    {"\\Mega", "SI prefix mega"},                           // 198
    {"\\Giga", "SI prefix giga"},                           // 199
    {"\\Tera", "SI prefix tera"},                           // 200
    {"\\Peta", "SI prefix peta"},                           // 201
    {"\\Exa", "SI prefix exa"},                             // 202
    {"", "recursion subscript n"},                          // 204
    {"\\r", "polar r"},                                     // 208
    {"", "base-n specifier b (binary)"},                    // 210
    {"", "base-n specifier d (decimal)"},                   // 213
    {"e^", "exponential function"},                         // 215
    {"", "statistics data count n"},                        // 217
    {"", "base-n specifier o (octal)"},                     // 218
    {"", "statistics variable r (regression coefficient)"}, // 219
    {"", "r from the Vars Graph menu"},                     // 220
    {"", "Y from the Vars Graph menu"},                     // 222
    {"", "base-n specifier h (hexadecimal)"},               // 223
    {"\\^2", "square"},                                     // 226
    {"", "superscript 3 (cube)"},                           // 227
    {"=>", "implies"},                                      // 238
    {"", "1 from f1"},                                      // 241
    {"", "2 from f2"},                                      // 242
    {"", "3 from f3"},                                      // 243
    {"", "4 from f4"},                                      // 244
    {"", "5 from f5"},                                      // 245
    {"", "6 from f6"},                                      // 246
    {"\\^-1", "reciprocal"},                                // 252
    {"", "small -1 (as in deviation)"},                     // 253
}};

constexpr std::array<int, NoOfPairs + 1> tokdisplayorder = {
    172, 174, 175, 238, 135, 187, 161, 157, 137, 130, 163, 164, 94,  131, 208, 150,
    154, 152, 215, 160, 226, 252, 165, 176, 155, 159, 140, 184, 148, 192, 193, 194,
    195, 196, 197, 198, 199, 200, 201, 202, 138, 139, 0,   141, 142, 143, 227, 134,
    136, 132, 162, 241, 242, 243, 244, 245, 246, 128, 129, 219, 180, 181, 178, 179,
    217, 147, 253, 223, 218, 213, 210, 204, 166, 167, 168, 220, 222,
};

namespace {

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

} // namespace

constexpr ByteTable CatToFxiTable = BuildTable(0);
constexpr ByteTable FxiToCatTable = BuildTable(1);
