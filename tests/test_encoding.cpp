// Files of UTF-8 and UTF-16 text, converted as the code page's bytes of their characters and
// written back in their own encoding.
#include "conversion_checks.h"
#include "convert.h"
#include "encoded_text.h"
#include "encoding.h"
#include "streams.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

constexpr auto Cat = Direction::CatToFxi;
constexpr auto Fxi = Direction::FxiToCat;
constexpr auto Single = TextEncoding::SingleByte;
constexpr auto Utf8 = TextEncoding::Utf8;

const TextEncoding AllEncodings[] = {Single, Utf8, TextEncoding::Utf8WithMark,
                                     TextEncoding::Utf16Le, TextEncoding::Utf16Be};

// Bytes in pieces of chosen sizes, read again from the start when asked.
class PiecewiseText : public RewindableSource {
  public:
    PiecewiseText(const Bytes& bytes, const std::vector<std::size_t>& pieces)
        : bytes_(bytes), pieces_(pieces), source_(bytes, pieces) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        return source_.Read(buffer, size);
    }
    void Rewind() override { source_ = PiecewiseSource(bytes_, pieces_); }

  private:
    Bytes bytes_;
    std::vector<std::size_t> pieces_;
    PiecewiseSource source_;
};

struct InMemory {
    TextEncoding encoding;
    Bytes bytes;
};

InMemory ConvertInMemory(Direction direction, const Bytes& text,
                         const std::vector<std::size_t>& pieces, unsigned page = 1252) {
    PiecewiseText source(text, pieces);
    CollectingSink sink;
    const auto fresh = [&]() -> ByteSink& {
        sink.bytes.clear();
        return sink;
    };
    TextJudge judge(direction);
    const TextEncoding encoding = ConvertText(direction, source, fresh, judge, page);
    return {encoding, sink.bytes};
}

const auto NotAsked = [](Judgement judgement) {
    ADD_FAILURE() << "asked about " << static_cast<int>(judgement);
    return false;
};

// Through the file, as every caller converts it, with the system's code page (on Windows its
// ANSI code page), and in memory in pieces that split characters.
TEST(Encodings, EachFileIsConvertedInItsOwnEncodingBothWaysAndBackToTheByte) {
    const unsigned page = SystemCodePage();
    const Bytes cat = CatProgram();
    const Bytes fxi = Converted(Cat, cat);
    ASSERT_EQ(Converted(Fxi, fxi), cat);
    for (const TextEncoding encoding : AllEncodings) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const Bytes catText = InEncoding(cat, encoding, page);
        const Bytes fxiText = InEncoding(fxi, encoding, page);
        const TempDir dir;
        const std::string file = dir / "p.txt";
        WriteBytes(file, catText);
        EXPECT_TRUE(ConvertFile(Cat, file, NotAsked));
        EXPECT_EQ(ReadBytes(file), fxiText);

        // The guard judges the code page's bytes: the wrong direction is asked about.
        Judgement asked = Judgement::ProgramText;
        EXPECT_FALSE(ConvertFile(Cat, file, [&](Judgement judgement) {
            asked = judgement;
            return false;
        }));
        EXPECT_EQ(asked, Judgement::AlreadyConverted);
        EXPECT_EQ(ReadBytes(file), fxiText);

        EXPECT_TRUE(ConvertFile(Fxi, file, NotAsked));
        EXPECT_EQ(ReadBytes(file), catText);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});

        for (const std::vector<std::size_t>& pieces :
             {std::vector<std::size_t>{1}, {2}, {3}, {5, 1}, {SIZE_MAX}}) {
            const InMemory r = ConvertInMemory(Cat, catText, pieces, page);
            EXPECT_EQ(r.encoding, encoding);
            EXPECT_EQ(r.bytes, fxiText) << "in pieces of " << pieces[0];
            EXPECT_EQ(ConvertInMemory(Fxi, fxiText, pieces, page).bytes, catText);
        }
    }
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Encodings, ToldByTheMarkOrByTheWholeTextBeingUtf8) {
    const Bytes ascii(200'000, 'A'); // more than a buffer: the converted text is written meanwhile
    const struct {
        Bytes text;
        TextEncoding expected;
    } cases[] = {
        {B("Disp 1\r\n"), Single},
        {B({'2', 135, 'A', 183, 13, 10}), Single},
        {B("A\xC2\xB7\r\n"), Utf8},
        {B("A\xC2\xB7\r\n\xB7\r\n"), Single},        // then a byte that UTF-8 has no place for
        {B("A\xC0\xAF"), Single},                    // an overlong form
        {B("A\xED\xA0\x80"), Single},                // a surrogate
        {B("A\xC2"), Single},                        // cut short
        {B("A\xC2\x1A\xB7"), Single},                // cut short by the end of the text
        {B("A\x1A\xC2\xB7"), Single},                // after the text
        {B("A\xC2\xB7\x1A\xFF"), Utf8},              // after the text, UTF-8 or not
        {B("\xE2\x86\x92\r\n\xFF"), Single},         // no byte for the arrow, but no UTF-8 either
        {ascii + B("\xC2\xB7"), Utf8},               // found late
        {Repeated(B("A\xC2\xB7"), 100'000), Utf8},   // buffers end within characters
        {B("\xC2\xB7") + ascii + B("\xFF"), Single}, // found not to be late
        {B("\xEF\xBB\xBF"), TextEncoding::Utf8WithMark},
        {B("\xEF\xBB\xBF\xC2\xB7"), TextEncoding::Utf8WithMark},
        {B("\xEF\xBB"), Single},
        {B("\xFF\xFE"), TextEncoding::Utf16Le},
        {B("\xFE\xFF"), TextEncoding::Utf16Be},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
            const InMemory r = ConvertInMemory(Cat, c.text, {piece});
            EXPECT_EQ(r.encoding, c.expected)
                << ::testing::PrintToString(Bytes(c.text.begin(), c.text.begin() + 8))
                << " in pieces of " << piece;
            if (c.expected == Single) {
                EXPECT_EQ(r.bytes, Converted(Cat, c.text));
            }
        }
    }
    EXPECT_EQ(ConvertInMemory(Cat, B("\xEF\xBB\xBF"), {SIZE_MAX}).bytes, B("\xEF\xBB\xBF"));
    EXPECT_EQ(ConvertInMemory(Fxi, B({0xFE, 0xFF, 0, 'A', 0, 10, 0, 26, 0, 'B'}), {SIZE_MAX}).bytes,
              B({0xFE, 0xFF, 0, 'A', 0, 183, 0, 10}));
}

// There is no byte to write for such a text, so it is refused whatever the answer to a question.
TEST(Encodings, ACharacterWithoutAByteOrBytesOfNoCharacterLeaveTheFileAsItWas) {
    const Bytes mark = B("\xEF\xBB\xBF");
    const struct {
        Bytes text;
        std::string what;
    } cases[] = {
        {B("A\r\nB\xE2\x86\x92\r\n"), "line 2 holds the character U+2192"},
        {mark + B("A\nB\n\n\xE2\x86\x92"), "line 4 holds the character U+2192"},
        {B("A\rB\r\n\xC2\x80\xFF"), ""}, // not UTF-8 after all: single-byte text
        {Bytes(70'000, 'A') + B("\r\xE2\x86\x92\x1A\xFF"), "line 2 holds the character U+2192"},
        {Utf16(u"A\r\r\U0001F600", true), "line 3 holds the character U+1F600"},
        {Utf16(u"A\n\xD800x", false), "line 2 holds the character U+D800"},
        {Utf16(u"A\n\xDC00", false), "line 2 holds the character U+DC00"},
        {mark + B("A\r\n\xC3"), "line 2 holds bytes that are not UTF-8"},
        {mark + B("A\r\n\xC3\x41"), "line 2 holds bytes that are not UTF-8"},
        {Utf16(u"A", true) + B({'B'}), "line 1 holds bytes that are not UTF-16"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const std::string file = dir / "p.txt";
        WriteBytes(file, c.text);
        try {
            ConvertFile(
                Cat, file, [](Judgement) { return true; }, 1252);
            EXPECT_EQ(c.what, "") << "converted";
            EXPECT_EQ(ReadBytes(file), Converted(Cat, c.text));
            continue;
        } catch (const UnconvertibleText& e) {
            const std::string codePage = c.what.find("character") != std::string::npos
                                             ? ", which code page 1252 has no byte for"
                                             : "";
            EXPECT_EQ(e.what(), c.what + codePage + "; not converted");
        }
        EXPECT_EQ(ReadBytes(file), c.text);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
    }
}

} // namespace
