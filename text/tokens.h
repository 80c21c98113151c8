// The table of paired symbol codes of CAT text (FA-122) and FXI text (FX-Interface), the symbols
// it leaves out, and the two single-byte lookups built from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

// One symbol: its code in CAT text and in FXI text (NoCode where that text has none), the short
// name the character-code window prints in front of the codes (empty where it has none; a
// backslash is a printed character), what the symbol is, and the one character it is read and
// shown as in text of characters (0 for none): one character, so that reading it is one more
// entry of the decoder's table.
struct Token {
    int cat;
    int fxi;
    std::string_view mnemonic;
    std::string_view description;
    char32_t readable = 0;
};

inline constexpr int NoCode = -1;

// Every symbol the lookups translate, in the order the character-code window lists them. No code
// occurs twice in a column, but many values stand in both columns for different symbols (135 is
// the CAT assignment arrow and the FXI unary minus), so a byte is translated once and never looked
// up again. A new symbol is one more line here, where the window is to list it; everything else
// (tokarr, the byte tables, the window's rows) follows from this list.
inline constexpr Token Tokens[] = {
    {172, 225, "<>", "not equal", U'≠'},
    {174, 224, "<=", "less than or equal", U'≤'},
    {175, 226, ">=", "greater than or equal", U'≥'},
    {238, 227, "=>", "implies", U'⇒'},
    {135, 222, "->", "assignment", U'→'},
    {187, 221, "_", "display triangle", U'◢'},
    {161, 187, "%", "fraction sign", U'┘'},
    {157, 135, "(-)", "unary minus", U'⁻'},
    {137, 137, "+", "addition", U'˖'},
    {130, 153, "-", "subtraction", U'−'},
    {163, 169, "*", "multiplication", U'⨯'},
    {164, 185, "/", "division", U'∕'},
    {94, 168, "^", "raise to a power", U'^'},
    {131, 171, "!", "factorial", U'ǃ'},
    {208, 205, "\\r", "polar r", U'ʀ'},
    {150, 206, "\\theta", "theta", U'θ'},
    {154, 208, "\\pi", "pi", U'π'},
    {152, 143, "", "capital sigma", U'∑'},
    {215, 165, "e^", "exponential function", U'ℯ'},
    {160, 181, "\\10^", "ten to the power", U'⏨'},
    {226, 139, "\\^2", "square", U'ƻ'},
    {252, 155, "\\^-1", "reciprocal", U'⅟'},
    {165, 134, "\\sqrt", "square root", U'√'},
    {176, 184, "", "superscript x (x-th root)", U'ˣ'},
    {155, 141, "$dx", "integration", U'∫'},
    {159, 136, "nPr", "permutations", U'ᴘ'},
    {140, 152, "nCr", "combinations", U'ᴄ'},
    {184, 191, "\\i", "complex i", U'ⅈ'},
    {148, 223, "\\exp", "exponent key", U'ℰ'},
    {192, 210, "\\femto", "SI prefix femto", U'ᶠ'},
    {193, 211, "\\pico", "SI prefix pico", U'ᵖ'},
    {194, 212, "\\nano", "SI prefix nano", U'ⁿ'},
    {195, 213, "\\micro", "SI prefix micro", U'μ'},
    {196, 214, "\\milli", "SI prefix milli", U'ᵐ'},
    {197, 215, "\\kilo", "SI prefix kilo", U'ᵏ'},
    {198, 216, "\\Mega", "SI prefix mega", U'ᴹ'},
    {199, 217, "\\Giga", "SI prefix giga", U'ᴳ'},
    {200, 218, "\\Tera", "SI prefix tera", U'ᵀ'},
    {201, 219, "\\Peta", "SI prefix peta", U'ᴾ'},
    {202, 220, "\\Exa", "SI prefix exa", U'ᴱ'},
    {138, 234, "\\A", "hexadecimal digit A", U'ᴀ'},
    {139, 235, "\\B", "hexadecimal digit B", U'ᴃ'},
    {141, 237, "\\D", "hexadecimal digit D", U'ᴅ'},
    {142, 238, "\\E", "hexadecimal digit E", U'ᴇ'},
    {143, 239, "\\F", "hexadecimal digit F", U'ꜰ'},
    {227, 150, "", "superscript 3 (cube)", U'ʒ'},
    {134, 156, "", "superscript degree sign (degrees)", U'˚'},
    {136, 172, "", "superscript r (radians)", U'ʳ'},
    {132, 188, "", "superscript g (grads)", U'ᵍ'},
    {162, 140, "\\dms", "degree, minute, second separator", U'′'},
    {241, 228, "", "1 from f1", U'①'},
    {242, 229, "", "2 from f2", U'②'},
    {243, 230, "", "3 from f3", U'③'},
    {244, 231, "", "4 from f4", U'④'},
    {245, 232, "", "5 from f5", U'⑤'},
    {246, 233, "", "6 from f6", U'⑥'},
    {128, 200, "", "statistics variable a", U'ɑ'},
    {129, 201, "", "statistics variable b", U'ɓ'},
    {219, 202, "", "statistics variable r (regression coefficient)", U'ɼ'},
    {180, 203, "", "x hat", U'ẍ'},
    {181, 204, "", "y hat", U'ỷ'},
    {178, 194, "", "x bar", U'ẋ'},
    {179, 195, "", "y bar", U'ȳ'},
    {217, 175, "", "statistics data count n", U'ɴ'},
    {147, 196, "", "small sigma (as in deviation)", U'σ'},
    {253, 197, "", "small -1 (as in deviation)", U'₋'},
    {223, 132, "", "base-n specifier h (hexadecimal)", U'ʰ'},
    {218, 148, "", "base-n specifier o (octal)", U'ᵒ'},
    {213, 164, "", "base-n specifier d (decimal)", U'ᵈ'},
    {210, 180, "", "base-n specifier b (binary)", U'ᵇ'},
    {204, 160, "", "recursion subscript n", U'ₙ'},
    {166, 161, "", "recursion subscript 0", U'₀'},
    {167, 162, "", "recursion subscript 1", U'₁'},
    {168, 163, "", "recursion subscript 2", U'₂'},
    {220, 245, "", "r from the Vars Graph menu", U'ᵣ'},
    {222, 244, "", "Y from the Vars Graph menu", U'ʏ'},
};

// Left out of the table, so that their bytes pass through unchanged:

// FXI symbols of earlier models that CAT text has no code for: the data entry C, L, D and T, and
// the superscript y of x^y before the 9850.
inline constexpr Token FxiOnly[] = {
    {NoCode, 240, "", "data entry C"},
    {NoCode, 241, "", "data entry L"},
    {NoCode, 242, "", "data entry D"},
    {NoCode, 243, "", "data entry T"},
    {NoCode, 128, "", "superscript y used in x^y"},
};

// CAT 140 is both combinations and the hexadecimal digit C, and is always taken as combinations:
// FXI 236 is never produced. The character-code window leaves an empty line for it in front of
// the row of CAT code HexadecimalCShownBefore (hexadecimal digit D).
inline constexpr Token HexadecimalC = {140, 236, "\\C",
                                       "hexadecimal, since the code is also used for combinations"};
inline constexpr int HexadecimalCShownBefore = 141;

// The newline symbol that CAT text puts in front of every line end: dropped or put in by the
// conversion, never translated.
inline constexpr Token NewlineToken = {183, NoCode, "\\n",
                                       "newline, removed or added depending on the direction"};

// CAT symbols whose FXI form would be plain ASCII, which gives a syntax error on the calculator.
inline constexpr Token AsciiInFxi[] = {
    {209, 97, "", "recurrence coefficient a"},
    {211, 98, "", "recurrence coefficient b"},
    {205, 43, "", "recurrence +"},
    {212, 99, "", "statistics variable c"},
    {214, 100, "", "statistics variable d"},
    {216, 101, "", "statistics variable e"},
    {221, 88, "", "X from the Vars Graph menu"},
};

inline constexpr int NoOfPairs = int(std::size(Tokens));
inline constexpr int NoOfTokens = 2 * NoOfPairs;

// One 256-entry translation table per direction.
using ByteTable = std::array<std::uint8_t, 256>;

namespace tokens_detail {

// The pairs of Tokens in ascending order of their CAT codes, each as its CAT code and FXI code.
constexpr std::array<int, NoOfTokens> StoredPairs() {
    std::array<Token, NoOfPairs> sorted{};
    std::copy(std::begin(Tokens), std::end(Tokens), sorted.begin());
    std::sort(sorted.begin(), sorted.end(),
              [](const Token& a, const Token& b) { return a.cat < b.cat; });
    std::array<int, NoOfTokens> pairs{};
    for (int i = 0; i < NoOfPairs; ++i) {
        pairs[2 * i] = sorted[i].cat;
        pairs[2 * i + 1] = sorted[i].fxi;
    }
    return pairs;
}

constexpr bool InCatColumn(int code) {
    return std::any_of(std::begin(Tokens), std::end(Tokens),
                       [code](const Token& t) { return t.cat == code; });
}
constexpr bool InFxiColumn(int code) {
    return std::any_of(std::begin(Tokens), std::end(Tokens),
                       [code](const Token& t) { return t.fxi == code; });
}

// Every code a byte, none twice in its column, and no line end, end of text or newline symbol.
constexpr bool ColumnsAreUniqueBytes() {
    std::array<bool, 256> cat{};
    std::array<bool, 256> fxi{};
    for (const Token& t : Tokens) {
        if (t.cat < 0 || t.cat > 255 || t.fxi < 0 || t.fxi > 255 || cat[t.cat] || fxi[t.fxi]) {
            return false;
        }
        cat[t.cat] = true;
        fxi[t.fxi] = true;
    }
    for (const int code : {10, 13, 26, NewlineToken.cat}) {
        if (cat[code] || fxi[code]) {
            return false;
        }
    }
    return true;
}

constexpr bool LeftOutCodesAreLeftOut() {
    const bool fxiOnly = std::none_of(std::begin(FxiOnly), std::end(FxiOnly),
                                      [](const Token& t) { return InFxiColumn(t.fxi); });
    const bool ascii =
        std::none_of(std::begin(AsciiInFxi), std::end(AsciiInFxi),
                     [](const Token& t) { return InCatColumn(t.cat) || t.fxi >= 128; });
    return fxiOnly && ascii && InCatColumn(HexadecimalC.cat) && !InFxiColumn(HexadecimalC.fxi) &&
           InCatColumn(HexadecimalCShownBefore);
}

// Every symbol has a readable form, none twice, each in the Basic Multilingual Plane (where the
// decoder's table reaches) and none ASCII but the power sign, which CAT text writes as ASCII.
constexpr bool ReadableFormsAreDistinct() {
    for (const Token& t : Tokens) {
        const bool ascii = t.readable < 0x80;
        if (t.readable == 0 || t.readable >= 0x10000 || (ascii && t.readable != char32_t(t.cat))) {
            return false;
        }
        if (std::count_if(std::begin(Tokens), std::end(Tokens),
                          [&t](const Token& u) { return u.readable == t.readable; }) != 1) {
            return false;
        }
    }
    return true;
}

static_assert(ColumnsAreUniqueBytes(), "a code stands twice in one column, or is no symbol byte");
static_assert(ReadableFormsAreDistinct(), "a readable form is missing, twice, or ASCII");
static_assert(LeftOutCodesAreLeftOut(), "a left-out code is in the table");

// Looks up the CAT codes (fromCat) or the FXI codes; every other byte maps to itself.
constexpr ByteTable BuildTable(bool fromCat) {
    ByteTable table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<std::uint8_t>(b);
    }
    for (const Token& t : Tokens) {
        table[fromCat ? t.cat : t.fxi] = static_cast<std::uint8_t>(fromCat ? t.fxi : t.cat);
    }
    return table;
}

} // namespace tokens_detail

// The table: NoOfPairs consecutive pairs of CAT code and FXI code, in ascending order of the CAT
// codes.
inline constexpr std::array<int, NoOfTokens> tokarr = tokens_detail::StoredPairs();

inline constexpr ByteTable CatToFxiTable = tokens_detail::BuildTable(true);
inline constexpr ByteTable FxiToCatTable = tokens_detail::BuildTable(false);

// The byte of FXI text for one byte of CAT text, and the other way round. Bytes that are no code
// of the source column come back unchanged.
inline std::uint8_t CheckCatCh(std::uint8_t ch) {
    return CatToFxiTable[ch];
}
inline std::uint8_t CheckFxiCh(std::uint8_t ch) {
    return FxiToCatTable[ch];
}

// The newline symbol that CAT text puts in front of every line end.
inline constexpr std::uint8_t NewlineSymbol = NewlineToken.cat;
// The byte that ends the text of a file.
inline constexpr std::uint8_t EndOfText = 0x1A;
