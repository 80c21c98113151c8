#include "tokens.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The 76 pairs of CAT code and FXI code in stored order, written out here on their own so that a
// wrong code in the table shows.
constexpr int Pairs[76][2] = {
    {94, 168},  {128, 200}, {129, 201}, {130, 153}, {131, 171}, {132, 188}, {134, 156}, {135, 222},
    {136, 172}, {137, 137}, {138, 234}, {139, 235}, {140, 152}, {141, 237}, {142, 238}, {143, 239},
    {147, 196}, {148, 223}, {150, 206}, {152, 143}, {154, 208}, {155, 141}, {157, 135}, {159, 136},
    {160, 181}, {161, 187}, {162, 140}, {163, 169}, {164, 185}, {165, 134}, {166, 161}, {167, 162},
    {168, 163}, {172, 225}, {174, 224}, {175, 226}, {176, 184}, {178, 194}, {179, 195}, {180, 203},
    {181, 204}, {184, 191}, {187, 221}, {192, 210}, {193, 211}, {194, 212}, {195, 213}, {196, 214},
    {197, 215}, {198, 216}, {199, 217}, {200, 218}, {201, 219}, {202, 220}, {204, 160}, {208, 205},
    {210, 180}, {213, 164}, {215, 165}, {217, 175}, {218, 148}, {219, 202}, {220, 245}, {222, 244},
    {223, 132}, {226, 139}, {227, 150}, {238, 227}, {241, 228}, {242, 229}, {243, 230}, {244, 231},
    {245, 232}, {246, 233}, {252, 155}, {253, 197},
};

std::set<int> Column(int column) {
    std::set<int> codes;
    for (int i = column; i < NoOfTokens; i += 2) {
        codes.insert(tokarr[i]);
    }
    return codes;
}

TEST(TokenTable, HoldsSeventySixPairsWithNoCodeTwiceInAColumn) {
    const std::set<int> cat = Column(0);
    const std::set<int> fxi = Column(1);
    EXPECT_EQ(cat.size(), 76u);
    EXPECT_EQ(fxi.size(), 76u);
    for (const int code : tokarr) {
        EXPECT_GE(code, 94);
        EXPECT_LE(code, 253);
    }
    int inBoth = 0;
    for (const int code : cat) {
        inBoth += fxi.count(code) != 0 ? 1 : 0;
    }
    EXPECT_EQ(inBoth, 49);
    for (const int code : {10, 13, 26, 183}) {
        EXPECT_EQ(cat.count(code) + fxi.count(code), 0u) << code;
    }
}

TEST(TokenTable, HoldsThePairsInTheirOrder) {
    ASSERT_EQ(tokarr.size(), 2 * std::size(Pairs));
    for (std::size_t i = 0; i < std::size(Pairs); ++i) {
        EXPECT_EQ(tokarr[2 * i], Pairs[i][0]) << "pair " << i + 1;
        EXPECT_EQ(tokarr[2 * i + 1], Pairs[i][1]) << "pair " << i + 1;
    }
}

// Each lookup gives the other code of a pair for one of its codes and every other byte unchanged.
TEST(TokenTable, LookupsTranslateThePairsAndPassEveryOtherByte) {
    std::array<int, 256> fromCat{};
    std::array<int, 256> fromFxi{};
    for (int b = 0; b < 256; ++b) {
        fromCat[std::size_t(b)] = b;
        fromFxi[std::size_t(b)] = b;
    }
    for (const auto& [cat, fxi] : Pairs) {
        fromCat[std::size_t(cat)] = fxi;
        fromFxi[std::size_t(fxi)] = cat;
    }
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(CheckCatCh(static_cast<std::uint8_t>(b)), fromCat[std::size_t(b)]) << b;
        EXPECT_EQ(CheckFxiCh(static_cast<std::uint8_t>(b)), fromFxi[std::size_t(b)]) << b;
    }
}

TEST(TokenTable, LookupsGiveTheDocumentedBytes) {
    struct Case {
        int ch, fromCat, fromFxi;
    };
    const Case cases[] = {
        {94, 168, 94},   // power sign: only CAT text writes it as 94
        {137, 137, 137}, // addition has the same code in both
        {135, 222, 157}, // CAT assignment arrow, FXI unary minus
        {222, 244, 135}, // FXI assignment arrow
        {153, 153, 130}, // no CAT code, FXI subtraction
        {140, 152, 162}, // combinations, never hexadecimal C (236)
        {236, 236, 236}, {240, 240, 240}, {241, 228, 241}, {242, 229, 242},
        {243, 230, 243}, {128, 200, 128}, // FXI superscript y has no CAT code
        {183, 183, 183}, {10, 10, 10},    {13, 13, 13},    {26, 26, 26},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckCatCh(static_cast<std::uint8_t>(c.ch)), c.fromCat) << c.ch;
        EXPECT_EQ(CheckFxiCh(static_cast<std::uint8_t>(c.ch)), c.fromFxi) << c.ch;
    }
    for (int b = 0; b < 128; ++b) {
        if (b != 94) {
            EXPECT_EQ(CheckCatCh(static_cast<std::uint8_t>(b)), b);
        }
        EXPECT_EQ(CheckFxiCh(static_cast<std::uint8_t>(b)), b);
    }
}

TEST(TokenTable, EveryCodeComesBackFromTheOtherLookup) {
    for (const auto& [catCode, fxiCode] : Pairs) {
        const auto cat = static_cast<std::uint8_t>(catCode);
        const auto fxi = static_cast<std::uint8_t>(fxiCode);
        EXPECT_EQ(CheckFxiCh(CheckCatCh(cat)), cat);
        EXPECT_EQ(CheckCatCh(CheckFxiCh(fxi)), fxi);
    }
}

} // namespace
