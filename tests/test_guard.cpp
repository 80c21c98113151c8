// The judgement of a text read for conversion: the wrong file and the wrong direction.
#include "convert.h"
#include "guard.h"
#include "streams.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// Runs a text through the streaming conversion with a judge listening in and checks what the judge
// concludes about it; the converted output in the sink is ignored here. The tests then cover the
// wording of each verdict, the count of bytes after the end of text, and how a file conversion
// uses the verdict to ask before it replaces anything.
Verdict::Kind Judge(Direction direction, const Bytes& text, std::size_t piece) {
    PiecewiseSource source(text, {piece});
    CollectingSink sink;
    TextJudge judge(direction);
    ConvertStream(direction, source, sink, &judge);
    return judge.Found().kind;
}

TEST(Guard, JudgesTheTextWhateverPiecesItIsReadIn) {
    constexpr auto Cat = Direction::CatToFxi;
    constexpr auto Fxi = Direction::FxiToCat;
    constexpr auto Fine = Verdict::ProgramText;
    constexpr auto Odd = Verdict::NotProgramText;
    constexpr auto After = Verdict::DataAfterText;
    constexpr auto Converted = Verdict::AlreadyConverted;
    // A 0 before the first 26 outranks data after it, so A 0 26 x is Odd, while a 0 after the 26
    // is just more data and gives After. One 183 directly before a line end settles the direction:
    // it makes CAT input Fine and FXI input Converted.
    const struct {
        Direction direction;
        Bytes text;
        Verdict::Kind expected;
    } cases[] = {
        {Cat, B({}), Fine},
        {Cat, B({'A', 135, 'B'}), Fine}, // no line ends to judge by
        {Cat, B({'A', 183, 13, 10, 'B'}), Fine},
        {Cat, B({'A', 183, 10, 10, 'B', 183, 10}), Fine}, // a blank line has no 183
        {Cat, B({'A', 10, 'B', 183, 10}), Fine},          // one marked line end will do
        {Cat, B({'A', 13, 10, 'B', 13, 10}), Converted},
        {Cat, B({'A', 183, 'B', 13}), Converted}, // a 183 inside a line marks no line end
        {Fxi, B({'A', 13, 10, 'B', 10}), Fine},
        {Fxi, B({'A', 183, 'B', 10}), Fine},
        {Fxi, B({'A', 10, 'B', 183, 13, 10}), Converted},
        {Fxi, B({'A', 183, 13}), Converted},
        {Fxi, B({'A', 135, 'B', 183}), Converted}, // a last line without a line end
        {Fxi, B({'A', 10, 'B', 183, 26, 26}), Converted},
        {Cat, B({'A', 135, 'B', 183}), Fine},
        {Cat, B({'A', 0, 'B'}), Odd},
        {Fxi, B({'A', 10, 0}), Odd},
        {Cat, B({'A', 183, 10, 26, 26, 26}), Fine}, // padded with 0x1A
        {Fxi, B({26}), Fine},
        {Fxi, B({'A', 10, 26, 26, 'x', 26}), After}, // more after the text: a picture, say
        {Cat, B({'A', 183, 10, 26, 0}), After},
        {Cat, B({'A', 0, 26, 'x'}), Odd},
    };
    for (const auto& c : cases) {
        // Pieces of one byte part a 183 from the 13 or 10 after it, so the judge must carry what
        // it saw last from one read to the next. SIZE_MAX hands over the text whole.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
            EXPECT_EQ(Judge(c.direction, c.text, piece), c.expected)
                << ::testing::PrintToString(c.text) << " in pieces of " << piece;
        }
    }
}

TEST(Guard, SaysWhatTheTextLooksLike) {
    EXPECT_EQ(Describe({Verdict::AlreadyConverted}, Direction::CatToFxi),
              "looks like FXI text already");
    EXPECT_EQ(Describe({Verdict::AlreadyConverted}, Direction::FxiToCat),
              "looks like CAT text already");
    EXPECT_EQ(Describe({Verdict::NotProgramText}, Direction::CatToFxi), "is not program text");
    EXPECT_EQ(Describe({Verdict::DataAfterText, 1234}, Direction::FxiToCat),
              "has 1234 bytes after its end-of-text byte 0x1A, which converting drops");
}

TEST(Guard, CountsTheBytesAfterTheEndOfTextByte) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
        // The count starts after the first 26 and takes in later ones: 26, x, y, 26 and z make 5.
        PiecewiseSource source(B({'A', 10, 26, 26, 'x', 'y', 26, 'z'}), {piece});
        CollectingSink sink;
        TextJudge judge(Direction::FxiToCat);
        ConvertStream(Direction::FxiToCat, source, sink, &judge);
        EXPECT_EQ(judge.Found().afterText, 5u) << piece;
    }
}

TEST(Guard, AsksBeforeReplacingAndNoLeavesTheFileAsItWas) {
    const TempDir dir;
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    WriteBytes(dir / "p.txt", fxi);
    std::vector<Verdict::Kind> asked;
    const auto answer = [&](bool yes) {
        // The flag is copied because it ends with the outer call, while the list is shared so that
        // every question lands in it.
        return [&asked, yes](const Verdict& verdict) {
            asked.push_back(verdict.kind);
            return yes;
        };
    };
    EXPECT_FALSE(ConvertFile(Direction::CatToFxi, dir / "p.txt", SystemReading(), answer(false)));
    EXPECT_EQ(ReadBytes(dir / "p.txt"), fxi);
    // A refusal must leave no second file in the folder either.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});

    // Program text in the direction's input is converted without a question.
    EXPECT_TRUE(ConvertFile(Direction::FxiToCat, dir / "p.txt", SystemReading(), answer(false)));
    EXPECT_EQ(ReadBytes(dir / "p.txt"), B({'2', 135, 'A', 183, 13, 10}));
    // Still one entry: the second call was given a No as well, yet succeeded because it never
    // asked.
    EXPECT_EQ(asked, std::vector<Verdict::Kind>{Verdict::AlreadyConverted});

    EXPECT_TRUE(ConvertFile(Direction::FxiToCat, dir / "p.txt", SystemReading(), answer(true)));
    // Converting twice does damage: 135 turns into 157, and the line end gains a second 183.
    EXPECT_EQ(ReadBytes(dir / "p.txt"), B({'2', 157, 'A', 183, 183, 13, 10}));
    EXPECT_EQ(asked.size(), 2u);
}

} // namespace
