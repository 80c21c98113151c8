// Programs typed and shown with the calculator's symbols: their readable forms read as the symbols'
// codes, characters that are none refused, and random single-byte texts still taken as bytes.
#include "conversion_checks.h"
#include "convert.h"
#include "encoded_text.h"
#include "encoding.h"
#include "readable.h"
#include "support.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

namespace {

constexpr auto Cat = Direction::CatToFxi;
constexpr auto Fxi = Direction::FxiToCat;

const TextReading CodePage1252{
    .encoding = EncodingChoice::Auto, .codePage = 1252, .asciiAsUtf8 = false};

const auto NotAsked = [](const Verdict& verdict) {
    ADD_FAILURE() << "asked about " << static_cast<int>(verdict.kind);
    return false;
};

// A few symbols as people write them, with their codes in CAT text and in FXI text, written out
// here on their own.
const struct {
    char32_t form;
    int cat, fxi;
} Written[] = {
    {U'\u2192', 135, 222}, // assignment →
    {U'\u221A', 165, 134}, // square root √
    {U'\u03C0', 154, 208}, // pi π
    {U'\u2260', 172, 225}, // not equal ≠
    {U'\u2264', 174, 224}, // less than or equal ≤
    {U'\u2265', 175, 226}, // greater than or equal ≥
    {U'^', 94, 168},       // the power sign, which CAT text writes as ASCII
};

TEST(ReadableForms, EachSymbolHasAFormOfItsOwnReadBackAsItsCode) {
    for (const auto& w : Written) {
        EXPECT_EQ(ReadableForm(Cat, static_cast<std::uint8_t>(w.cat)), w.form) << w.cat;
        EXPECT_EQ(ReadableForm(Fxi, static_cast<std::uint8_t>(w.fxi)), w.form) << w.fxi;
    }
    const CodePage page(1252);
    for (const Direction direction : {Cat, Fxi}) {
        std::set<char32_t> forms;
        const CodePage& reading = ReadingPage(1252, direction);
        for (int code = 0; code < 256; ++code) {
            const char32_t form = ReadableForm(direction, static_cast<std::uint8_t>(code));
            if (form == 0) {
                continue;
            }
            EXPECT_TRUE(forms.insert(form).second) << "twice: " << CharacterName(form);
            EXPECT_TRUE(form >= 0x80 || form == U'^') << CharacterName(form);
            // Read back as its code, except the power sign, which is the code page's own.
            if (form != U'^') {
                EXPECT_FALSE(page.ByteOf(form)) << CharacterName(form);
                EXPECT_EQ(reading.ByteOf(form), code) << CharacterName(form);
            }
        }
        EXPECT_EQ(forms.size(), 76u);
    }
}

struct Typed {
    TextEncoding encoding;
    Bytes text;
};

// "A"?→A, then 2√π≠X≤Y≥Z^2: in each encoding a program is saved in.
std::vector<Typed> TypedProgram() {
    const std::string utf8 = "\"A\"?\u2192A\r\n2\u221A\u03C0\u2260X\u2264Y\u2265Z^2";
    const std::u16string utf16 = u"\"A\"?\u2192A\r\n2\u221A\u03C0\u2260X\u2264Y\u2265Z^2";
    return {
        {TextEncoding::Utf8, B(utf8)},
        {TextEncoding::Utf8WithMark, B("\xEF\xBB\xBF" + utf8)},
        {TextEncoding::Utf16Le, Utf16(utf16, true)},
        {TextEncoding::Utf16Be, Utf16(utf16, false)},
    };
}

// A typed program is of neither kind: each command converts it, without a question, to its own
// target, the symbols now the code page's characters of the target's codes, in the file's own
// encoding.
TEST(ReadableForms, ATypedProgramConvertsEitherWayInItsEncoding) {
    // The program in each kind's codes.
    const Bytes cat = B({'"', 'A', '"', '?', 135, 'A', '\r', '\n', '2', 165, 154, 172, 'X', 174,
                         'Y', 175, 'Z', '^', '2'});
    const Bytes fxi = B({'"', 'A', '"', '?', 222, 'A', '\r', '\n', '2', 134, 208, 225, 'X', 224,
                         'Y', 226, 'Z', '^', '2'});
    for (const Typed& typed : TypedProgram()) {
        for (const Direction direction : {Cat, Fxi}) {
            SCOPED_TRACE(::testing::PrintToString(typed.text) +
                         (direction == Cat ? " to FXI" : " to CAT"));
            const TempDir dir;
            WriteBytes(dir / "p.txt", typed.text);
            EXPECT_TRUE(ConvertFile(direction, dir / "p.txt", CodePage1252, NotAsked));
            const Bytes source = direction == Cat ? cat : fxi;
            EXPECT_EQ(ReadBytes(dir / "p.txt"),
                      InEncoding(Converted(direction, source), typed.encoding, 1252));
        }
    }
    // The clipboard's text alike.
    const std::string clipboard = Utf16LeBytes(u"2\u221A\u03C0\u2192A\r\n");
    EXPECT_EQ(ConvertBytes(Fxi, clipboard, TextEncoding::Utf16LeWithoutMark, 1252, NotAsked),
              Utf16LeBytes(u"2\u00A5\u0161\u2021A\u00B7\r\n"));
    // Without any readable form, a text of line ends without newline symbols looks like FXI text
    // still.
    bool asked = false;
    EXPECT_FALSE(ConvertBytes(Cat,
                              "2\xC3\x9E"
                              "A\r\n",
                              TextEncoding::Utf8, 1252, [&](const Verdict& verdict) {
                                  asked = verdict == Verdict::AlreadyConverted;
                                  return false;
                              }));
    EXPECT_TRUE(asked);
}

// A character that is neither the code page's nor a readable form is refused with its line, in
// a text without a mark of no other character beyond ASCII too.
TEST(ReadableForms, ACharacterThatIsNoSymbolIsRefusedWithItsLine) {
    const Bytes texts[] = {B("\"A\"?\u2192A\r\nB\u2603\r\n"), B("A\r\nB\u2603\r\n"),
                           B("A\xC2\xB7\r\nB\u2603\xC2\xB7\r\n")};
    for (const Bytes& text : texts) {
        for (const Direction direction : {Cat, Fxi}) {
            const TempDir dir;
            WriteBytes(dir / "p.txt", text);
            try {
                ConvertFile(direction, dir / "p.txt", CodePage1252);
                ADD_FAILURE() << "converted: " << ::testing::PrintToString(text);
            } catch (const UnconvertibleText& e) {
                EXPECT_STREQ(e.what(), "line 2 holds \u2603 (U+2603), which is none of the "
                                       "calculator's symbols and has no byte in code page 1252; "
                                       "not converted");
                EXPECT_TRUE(e.SingleByteReading());
            }
            EXPECT_EQ(ReadBytes(dir / "p.txt"), text);
        }
    }
}

// A random program text as the editors write it, of kind cat (or FXI): short lines of ASCII with
// about one symbol in ten, each line ended by CR LF, in CAT text after a newline symbol.
Bytes RandomProgram(std::mt19937& random, bool cat) {
    Bytes text;
    const int lines = 1 + static_cast<int>(random() % 12);
    for (int line = 0; line < lines; ++line) {
        const int length = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) {
            if (random() % 10 == 0) {
                text.push_back(
                    static_cast<std::uint8_t>(tokarr[2 * (random() % NoOfPairs) + !cat]));
            } else {
                text.push_back(static_cast<std::uint8_t>(' ' + random() % 95));
            }
        }
        if (cat) {
            text.push_back(NewlineSymbol);
        }
        text.insert(text.end(), {'\r', '\n'});
    }
    return text;
}

// Random single-byte program texts that happen to be valid UTF-8: how many each rule takes for
// UTF-8, of 36 000 (half CAT and half FXI text, half of each one-line snippets). The rule of
// before took a text for UTF-8 where a character beyond ASCII is the code page's; this one also
// where a character is 3 bytes long. Every text the rule takes for UTF-8 and the one before did
// not is then refused, not converted into something else.
TEST(ReadableForms, RandomSingleByteTextsAreStillTakenAsBytes) {
    std::mt19937 random(30);
    const CodePage page(1252);
    int valid = 0, before = 0, now = 0, nowRefused = 0;
    for (int i = 0; i < 36'000; ++i) {
        Bytes text = RandomProgram(random, i % 2 == 0);
        if (i % 4 >= 2) { // a snippet: its first line, without its end
            text.resize(std::min<std::size_t>(text.size(), 1 + random() % 30));
        }
        Utf8Check check([&page] { return page.ByteTable(); });
        const bool utf8 = check.Feed(text.data(), text.size()) && check.End();
        valid += utf8 && check.Multibyte() ? 1 : 0;
        before += utf8 && check.Multibyte() && check.Mapped() ? 1 : 0;
        const std::string bytes(text.begin(), text.end());
        MemorySource source(bytes);
        if (TellEncoding(source, CodePage1252) != TextEncoding::Utf8) {
            continue;
        }
        ++now;
        try {
            ConvertBytes(i % 2 == 0 ? Cat : Fxi, bytes, TextEncoding::Utf8, 1252);
        } catch (const UnconvertibleText&) {
            ++nowRefused;
        }
    }
    std::printf("of 36000 random single-byte texts: %d valid UTF-8 beyond ASCII, taken for UTF-8 "
                "%d before, %d now (%d of them refused)\n",
                valid, before, now, nowRefused);
    EXPECT_LE(now, before + 40);
    EXPECT_LE(now - nowRefused, before);
}

} // namespace
