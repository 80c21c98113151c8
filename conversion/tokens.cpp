/*
 * Holds the text and the order in which the character-code window shows the symbol pairs. The two
 * arrays are keyed differently: the names go by position, parallel to the pairs of tokarr, while
 * the display order holds CAT codes. To print a line, take a code from the display order, find its
 * pair in the CAT column of tokarr, and use that pair's position to get the name. The translation
 * tables are built from tokarr alone, so nothing here changes how a byte is converted. The header
 * has to be included first, because its extern declarations give these constexpr arrays external
 * linkage.
 */
#include "tokens.h"

// Entry i names the pair at tokarr[2 * i] and tokarr[2 * i + 1]. For example, entry 3 is
// subtraction, and tokarr[6] and tokarr[7] are 130 and 153. The number behind each entry is the
// CAT code and is not checked by the compiler, nor is the order. A missing entry would compile too
// and leave an empty one at the end, with every name after the gap shifted by one pair.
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

// Each CAT code of tokarr stands here once, plus the 0, which makes NoOfPairs + 1 entries. The
// values are codes and not positions: the first, 172, is pair 34 of tokarr and so toknames[33],
// "not equal". The 0 is no code in tokarr and has to be handled before any such search. A pair
// added to tokarr needs an entry here as well.
constexpr std::array<int, NoOfPairs + 1> tokdisplayorder = {
    172, 174, 175, 238, 135, 187, 161, 157, 137, 130, 163, 164, 94,  131, 208, 150,
    154, 152, 215, 160, 226, 252, 165, 176, 155, 159, 140, 184, 148, 192, 193, 194,
    195, 196, 197, 198, 199, 200, 201, 202, 138, 139, 0,   141, 142, 143, 227, 134,
    136, 132, 162, 241, 242, 243, 244, 245, 246, 128, 129, 219, 180, 181, 178, 179,
    217, 147, 253, 223, 218, 213, 210, 204, 166, 167, 168, 220, 222,
};
