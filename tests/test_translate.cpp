#include "streams.h"
#include "support.h"
#include "tokens.h"
#include "translate.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

Bytes Convert(Direction direction, const Bytes& text, std::vector<std::size_t> pieces = {1 << 20}) {
    PiecewiseSource source(text, std::move(pieces));
    CollectingSink sink;
    ConvertStream(direction, source, sink);
    return sink.bytes;
}

struct Case {
    const char* what;
    Bytes in, out;
};

const std::vector<Case>& CatToFxiCases() {
    static const std::vector<Case> cases = {
        {"symbols translated, newline symbols dropped", B({'2', 135, 'A', 183, 13, 10}),
         B({'2', 222, 'A', 13, 10})},
        {"a newline symbol inside a line", B({'A', 183, 'B'}), B({'A', 'B'})},
        {"only newline symbols", B({183, 183, 183}), B({})},
        {"FXI text read as CAT text changes", B({153, 222}), B({153, 244})},
        {"empty", B({}), B({})},
        {"text ends at 0x1A", B({'A', 26, 'B', 135}), B({'A'})},
        {"0x1A first", B({26, 'A'}), B({})},
    };
    return cases;
}

const std::vector<Case>& FxiToCatCases() {
    static const std::vector<Case> cases = {
        {"symbols translated, newline symbol added", B({'2', 222, 'A', 13, 10}),
         B({'2', 135, 'A', 183, 13, 10})},
        {"first line end of a text gets one", B({13, 10, 13, 10, 'A'}),
         B({183, 13, 10, 13, 10, 'A'})},
        {"bare LF line ends", B({'A', 10, 'B', 10}), B({'A', 183, 10, 'B', 183, 10})},
        {"LF CR is one run too", B({'A', 10, 13, 'B'}), B({'A', 183, 10, 13, 'B'})},
        {"no line end at the end", B({'A', 'B'}), B({'A', 'B'})},
        {"CAT text doubles its newline symbols", B({'A', 183, 13, 10}), B({'A', 183, 183, 13, 10})},
        {"empty", B({}), B({})},
        {"text ends at 0x1A", B({'A', 13, 26, 10}), B({'A', 183, 13})},
    };
    return cases;
}

const std::vector<Case>& CasesOf(Direction direction) {
    return direction == Direction::CatToFxi ? CatToFxiCases() : FxiToCatCases();
}

TEST(Translate, CatToFxi) {
    for (const Case& c : CatToFxiCases()) {
        EXPECT_EQ(Convert(Direction::CatToFxi, c.in), c.out) << c.what;
    }
}

TEST(Translate, FxiToCat) {
    for (const Case& c : FxiToCatCases()) {
        EXPECT_EQ(Convert(Direction::FxiToCat, c.in), c.out) << c.what;
    }
}

// A realistic program text with every byte value in it, including line ends at many places.
Bytes SampleText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes text(size);
    for (auto& b : text) {
        const unsigned r = random() % 16;
        b = static_cast<std::uint8_t>(r < 2 ? "\r\n"[r] : r < 4 ? 128 + random() % 128 : 32 + r);
        if (b == EndOfText) {
            b = 'x';
        }
    }
    return text;
}

TEST(Translate, ResultDoesNotDependOnHowTheInputArrives) {
    Bytes text = SampleText(200'000, 1);
    text[150'000] = EndOfText; // beyond the first buffers
    for (const Direction direction : {Direction::CatToFxi, Direction::FxiToCat}) {
        const Bytes whole = Convert(direction, text);
        EXPECT_EQ(Convert(direction, text, {1}), whole);
        EXPECT_EQ(Convert(direction, text, {1, 2, 3, 65536, 7}), whole);
        EXPECT_EQ(Convert(direction, text, {65535, 65537}), whole);
    }
    // A CR at the end of one read and its LF at the start of the next make one run.
    EXPECT_EQ(Convert(Direction::FxiToCat, B({'A', 13, 10, 'B'}), {2, 2}),
              B({'A', 183, 13, 10, 'B'}));
}

// Runs a test with each kind of loop the processor can run, and the fastest again afterwards.
class EachLoops : public testing::TestWithParam<Loops> {
  protected:
    void SetUp() override {
        if (!UseLoops(GetParam())) {
            GTEST_SKIP() << "this processor cannot run these loops";
        }
    }
    void TearDown() override { UseFastestLoops(); }
};

// Program text made to hit the vector loops' edges: runs of line ends in every order and length,
// newline symbols alone and in runs, at every place within a vector step.
Bytes EdgyText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    const std::uint8_t pieces[][4] = {{13, 10},     {10},          {13},  {10, 13},
                                      {13, 13, 10}, {183, 13, 10}, {183}, {183, 183},
                                      {135, 'A'},   {222},         {'x'}};
    Bytes text;
    while (text.size() < size) {
        if (random() % 3 == 0) {
            const auto& piece = pieces[random() % std::size(pieces)];
            for (const std::uint8_t b : piece) {
                if (b != 0) {
                    text.push_back(b);
                }
            }
        } else {
            const auto b = static_cast<std::uint8_t>(random());
            text.push_back(b == EndOfText ? 'y' : b);
        }
    }
    text.resize(size);
    return text;
}

// The cases above at every place within and across a vector step, amid letters that pass
// unchanged.
TEST_P(EachLoops, GiveTheCasesResultsWhereverTheyStand) {
    for (const Direction direction : {Direction::CatToFxi, Direction::FxiToCat}) {
        for (const Case& c : CasesOf(direction)) {
            const bool endsText = std::find(c.in.begin(), c.in.end(), EndOfText) != c.in.end();
            for (std::size_t before = 0; before <= 70; ++before) {
                Bytes in(before, 'x');
                in.insert(in.end(), c.in.begin(), c.in.end());
                in.insert(in.end(), 70, 'y');
                Bytes out(before, 'x');
                out.insert(out.end(), c.out.begin(), c.out.end());
                out.insert(out.end(), endsText ? 0 : 70, 'y');
                EXPECT_EQ(Convert(direction, in), out) << c.what << ", after " << before;
            }
        }
    }
}

TEST_P(EachLoops, GiveWhatThePlainLoopsGive) {
    for (unsigned seed = 0; seed < 40; ++seed) {
        // Lengths around the step sizes, and texts whose vector part ends inside a line-end run.
        const Bytes text = EdgyText(seed < 20 ? seed * 7 + 60 : 5000 + seed * 37, seed);
        for (const Direction direction : {Direction::CatToFxi, Direction::FxiToCat}) {
            UseLoops(Loops::Plain);
            const Bytes expected = Convert(direction, text, {1 << 20});
            const Bytes expectedInPieces = Convert(direction, text, {33, 64, 95, 1});
            UseLoops(GetParam());
            EXPECT_EQ(Convert(direction, text, {1 << 20}), expected) << "seed " << seed;
            EXPECT_EQ(Convert(direction, text, {33, 64, 95, 1}), expectedInPieces)
                << "seed " << seed;
        }
    }
    // A whole step of line ends after one that ended with a line end gets no newline symbol.
    const Bytes lineEnds(128, 10);
    EXPECT_EQ(Convert(Direction::FxiToCat, lineEnds, {64}).size(), 129u);
    EXPECT_EQ(Convert(Direction::CatToFxi, Bytes(128, 183)), B({}));
}

std::string LoopsName(const testing::TestParamInfo<Loops>& loops) {
    return NameOf(loops.param);
}

INSTANTIATE_TEST_SUITE_P(Translate, EachLoops, testing::ValuesIn(AllLoops), LoopsName);

TEST(Translate, ReadingStopsAtTheEndOfText) {
    Bytes text(300'000, 'A');
    text[70'000] = EndOfText;
    PiecewiseSource source(text, {65536});
    CollectingSink sink;
    ConvertStream(Direction::CatToFxi, source, sink);
    EXPECT_EQ(sink.bytes.size(), 70'000u);
    EXPECT_LT(source.consumed(), 140'000u);
}

} // namespace
