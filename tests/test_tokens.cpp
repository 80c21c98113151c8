#include "tokens.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The lookups as a plain scan over the pairs in stored order, stopping at the first match.
int Scan(int ch, int from) {
    for (int i = 0; i < NoOfTokens; i += 2) {
        if (tokarr[i + from] == ch) {
            return tokarr[i + 1 - from];
        }
    }
    return ch;
}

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

TEST(TokenTable, TablesAgreeWithAScanOfThePairsForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(CheckCatCh(static_cast<std::uint8_t>(b)), Scan(b, 0)) << b;
        EXPECT_EQ(CheckFxiCh(static_cast<std::uint8_t>(b)), Scan(b, 1)) << b;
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
    for (int i = 0; i < NoOfTokens; i += 2) {
        const auto cat = static_cast<std::uint8_t>(tokarr[i]);
        const auto fxi = static_cast<std::uint8_t>(tokarr[i + 1]);
        EXPECT_EQ(CheckFxiCh(CheckCatCh(cat)), cat);
        EXPECT_EQ(CheckCatCh(CheckFxiCh(fxi)), fxi);
    }
}

TEST(TokenTable, DisplayOrderListsEveryPairOnce) {
    std::multiset<int> listed(tokdisplayorder.begin(), tokdisplayorder.end());
    EXPECT_EQ(listed.count(0), 1u); // the empty line of hexadecimal C
    listed.erase(0);
    EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), Column(0));
    EXPECT_EQ(listed.size(), 76u);
    for (const TokenName& name : toknames) {
        EXPECT_FALSE(name.description.empty());
        EXPECT_LE(name.mnemonic.size(), 7u); // leaves room in the 8-character column
    }
}

} // namespace
