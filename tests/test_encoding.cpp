// Files of UTF-8 and UTF-16 text, converted as the code page's bytes of their characters and
// written back in their own encoding.
#include "conversion_checks.h"
#include "convert.h"
#include "encoded_text.h"
#include "encoding.h"
#include "steps.h"
#include "streams.h"
#include "support.h"
#include "utf8.h"
#include "utf8_plain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <thread>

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
    std::uint64_t Length() override { return bytes_.size(); }
    // At most the first piece's size at a time.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
        if (offset >= bytes_.size()) {
            return 0;
        }
        const std::size_t n = std::min({size, pieces_.front(), bytes_.size() - offset});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer);
        return n;
    }

  private:
    Bytes bytes_;
    std::vector<std::size_t> pieces_;
    PiecewiseSource source_;
};

struct InMemory {
    TextEncoding encoding;
    Bytes bytes;
};

// Read as told, characters standing for the bytes of code page 1252, ASCII alone as single-byte
// text.
InMemory ConvertInMemory(Direction direction, const Bytes& text,
                         const std::vector<std::size_t>& pieces,
                         TextReading reading = SystemReading()) {
    PiecewiseText source(text, pieces);
    CollectingSink sink;
    TextJudge judge(direction);
    const TextEncoding encoding = ConvertText(direction, source, sink, judge, reading);
    return {encoding, sink.bytes};
}

const TextReading CodePage1252{
    .encoding = EncodingChoice::Auto, .codePage = 1252, .asciiAsUtf8 = false};

const auto NotAsked = [](const Verdict& verdict) {
    ADD_FAILURE() << "asked about " << static_cast<int>(verdict.kind);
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
        EXPECT_TRUE(ConvertFile(Cat, file, SystemReading(), NotAsked));
        EXPECT_EQ(ReadBytes(file), fxiText);

        // The guard judges the code page's bytes: the wrong direction is asked about.
        Verdict::Kind asked = Verdict::ProgramText;
        EXPECT_FALSE(ConvertFile(Cat, file, SystemReading(), [&](const Verdict& verdict) {
            asked = verdict.kind;
            return false;
        }));
        EXPECT_EQ(asked, Verdict::AlreadyConverted);
        EXPECT_EQ(ReadBytes(file), fxiText);

        EXPECT_TRUE(ConvertFile(Fxi, file, SystemReading(), NotAsked));
        EXPECT_EQ(ReadBytes(file), catText);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});

        for (const std::vector<std::size_t>& pieces :
             {std::vector<std::size_t>{1}, {2}, {3}, {5, 1}, {SIZE_MAX}}) {
            const TextReading reading{
                .encoding = EncodingChoice::Auto, .codePage = page, .asciiAsUtf8 = false};
            const InMemory r = ConvertInMemory(Cat, catText, pieces, reading);
            EXPECT_EQ(r.encoding, encoding);
            EXPECT_EQ(r.bytes, fxiText) << "in pieces of " << pieces[0];
            EXPECT_EQ(ConvertInMemory(Fxi, fxiText, pieces, reading).bytes, catText);
        }
    }
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Without a mark, the whole text is looked at: past its end-of-text byte too, and whether its
// characters are the code page's. Single-byte text that happens to be valid UTF-8, its symbol codes
// pairs such as DB A1 (U+06E1) or C5 8B (U+014B), which code page 1252 has no byte for, is
// converted as bytes.
TEST(Encodings, ToldByTheMarkOrByTheWholeTextBeingUtf8) {
    const Bytes ascii(200'000, 'A'); // more than a buffer: the converted text is written meanwhile
    const struct {
        Bytes text;
        TextEncoding expected;
    } cases[] = {
        {B("Disp 1\r\n"), Single},
        {B({'2', 135, 'A', 183, 13, 10}), Single},
        {B("A\xC2\xB7\r\n"), Utf8},
        {B("A\xC2\xB7\r\n\xB7\r\n"), Single}, // then a byte that UTF-8 has no place for
        {B("A\xC0\xAF"), Single},             // an overlong form
        {B("A\xED\xA0\x80"), Single},         // a surrogate
        {B("A\xC2"), Single},                 // cut short
        {B("A\xC2\x1A\xB7"), Single},         // cut short by the end of the text
        {B("A\x1A\xC2\xB7"), Utf8},           // UTF-8 after the text
        {B("A\xC2\xB7\x1A\xFF"), Single},     // not UTF-8 after the text
        {B("^!\x1A\xC3\xA9"), Utf8},          // UTF-8 only after the text
        {B("A\xDB\xA1\xB7\r\n"), Single},     // no character of the code page
        {B("\xC5\x8B\xDB\xA1\r\n"), Single},  // none either
        {B("\"A\"?\xE2\x86\x92"
           "A\n"),
         Utf8},                       // typed with an arrow: 3 bytes
        {B("2\xCF\x80R\n"), Utf8},    // typed with pi: a readable form of 2 bytes
        {B("5\xC5\xB7\r\n"), Single}, // kilo before a newline symbol: no form
        {B("r\xCA\x99"
           "1\r\n"),
         Single},                            // FXI statistics r and subtraction: no form either
        {B("Disp 1\r\n"), Single},           // ASCII alone, in the C locale
        {B("\xE2\x86\x92\r\n\xFF"), Single}, // no byte for the arrow, but no UTF-8 either
        {ascii + B("\xC2\xB7"), Utf8},       // found late
        {Repeated(B("A\xC2\xB7"), 100'000), Utf8},   // buffers end within characters
        {B("\xC2\xB7") + ascii + B("\xFF"), Single}, // found not to be late
        {B("\xEF\xBB\xBF"), TextEncoding::Utf8WithMark},
        {B("\xEF\xBB\xBF\xC2\xB7"), TextEncoding::Utf8WithMark},
        {B("\xEF\xBB"), Single},
        {B("\xEF\xBB"
           "A\xC2\xB7\r\n"),
         Single}, // a mark cut short, then UTF-8
        {B("\xFF\xFE"), TextEncoding::Utf16Le},
        {B("\xFE\xFF"), TextEncoding::Utf16Be},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
            const InMemory r = ConvertInMemory(Cat, c.text, {piece}, CodePage1252);
            EXPECT_EQ(r.encoding, c.expected)
                << ::testing::PrintToString(Bytes(c.text.begin(), c.text.begin() + 8))
                << " in pieces of " << piece;
            if (c.expected == Single) {
                EXPECT_EQ(r.bytes, Converted(Cat, c.text));
            }
        }
    }
    EXPECT_EQ(ConvertInMemory(Fxi, B({0xFE, 0xFF, 0, 'A', 0, 10, 0, 26, 0, 'B'}), {SIZE_MAX}).bytes,
              B({0xFE, 0xFF, 0, 'A', 0, 183, 0, 10}));
    // The characters that converting puts into ASCII go as the system's text: UTF-8 or bytes.
    TextReading utf8System = CodePage1252;
    utf8System.asciiAsUtf8 = true;
    const InMemory ascii8 = ConvertInMemory(Fxi, B("Disp 1\r\n"), {SIZE_MAX}, utf8System);
    EXPECT_EQ(ascii8.encoding, Utf8);
    EXPECT_EQ(ascii8.bytes, B("Disp 1\xC2\xB7\r\n"));
    EXPECT_EQ(ConvertInMemory(Fxi, B("Disp 1\r\n"), {SIZE_MAX}, CodePage1252).bytes,
              B("Disp 1\xB7\r\n"));
}

// There is no byte to write for such a text, so it is refused whatever the answer to a question.
TEST(Encodings, ACharacterWithoutAByteOrBytesOfNoCharacterLeaveTheFileAsItWas) {
    const Bytes mark = B("\xEF\xBB\xBF");
    const struct {
        Bytes text;
        std::string what;
    } cases[] = {
        {B("A\xC2\xB7\r\nB\xE2\x98\x83\r\n"), "line 2 holds \xE2\x98\x83 (U+2603)"},
        {B("\xC5\x8B\xC2\xB7\r\n"), "line 1 holds \xC5\x8B (U+014B)"}, // one is the code page's
        {mark + B("A\nB\n\n\xE2\x98\x83"), "line 4 holds \xE2\x98\x83 (U+2603)"},
        {B("A\rB\r\n\xC2\x80\xFF"), ""},  // not UTF-8 after all: single-byte text
        {B("A\r\n\xDB\xA1\xB7\r\n"), ""}, // no character of the code page: single-byte text
        {Bytes(70'000, 'A') + B("\r\xC2\xB7\xE2\x98\x83\x1A\x1A"),
         "line 2 holds \xE2\x98\x83 (U+2603)"},
        {Utf16(u"A\r\r\U0001F600", true), "line 3 holds \xF0\x9F\x98\x80 (U+1F600)"},
        {Utf16(u"A\n\xD800x", false), "line 2 holds U+D800"},
        {Utf16(u"A\n\xDC00", false), "line 2 holds U+DC00"},
        {mark + B("A\r\n\xC3"), "line 2 holds bytes that are not UTF-8"},
        {mark + B("A\r\n\xC3\x41"), "line 2 holds bytes that are not UTF-8"},
        {Utf16(u"A", true) + B({'B'}), "line 1 holds bytes that are not UTF-16"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const std::string file = dir / "p.txt";
        WriteBytes(file, c.text);
        try {
            ConvertFile(Cat, file, CodePage1252, [](const Verdict&) { return true; });
            EXPECT_EQ(c.what, "") << "converted";
            EXPECT_EQ(ReadBytes(file), Converted(Cat, c.text));
            continue;
        } catch (const UnconvertibleText& e) {
            const std::string codePage = c.what.find("U+") != std::string::npos
                                             ? ", which is none of the calculator's symbols and "
                                               "has no byte in code page 1252"
                                             : "";
            EXPECT_EQ(e.what(), c.what + codePage + "; not converted");
        }
        EXPECT_EQ(ReadBytes(file), c.text);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
    }
}

// The one strict decoder, as a text named UTF-8 or UTF-16 meets it: each case alone, and amid
// ASCII long enough for the quick steps over whole words and windows to meet it.
TEST(Encodings, TheDecoderTakesOnlyWellFormedCharacters) {
    const std::string notUtf8 = "holds bytes that are not UTF-8";
    const std::string notUtf16 = "holds bytes that are not UTF-16";
    const auto noByte = [](const char* name) {
        return std::string("holds ") + name +
               ", which is none of the calculator's symbols and has no byte in code page 1252";
    };
    const struct {
        EncodingChoice encoding;
        Bytes text;
        Bytes converted;     // CAT to FXI, where it converts
        std::string refusal; // what the line holds, where it does not
    } cases[] = {
        {EncodingChoice::Utf8, B("\xC2\xB7\xE2\x80\xA1"), B("\xC3\x9E"), ""},     // 183, 135
        {EncodingChoice::Utf8, B("\xC2\x90\xC3\x9E"), B("\xC2\x90\xC3\xB4"), ""}, // undefined
        {EncodingChoice::Utf8, B("\xC0\xAF"), {}, notUtf8},                       // overlong '/'
        {EncodingChoice::Utf8, B("\xC1\xBF"), {}, notUtf8},                       // overlong
        {EncodingChoice::Utf8, B("\xE0\x80\xAF"), {}, notUtf8},                   // overlong
        {EncodingChoice::Utf8, B("\xE0\x9F\xBF"), {}, notUtf8},                   // overlong
        {EncodingChoice::Utf8, B("\xF0\x80\x80\xAF"), {}, notUtf8},               // overlong
        {EncodingChoice::Utf8, B("\xF0\x8F\xBF\xBF"), {}, notUtf8},               // overlong
        {EncodingChoice::Utf8, B("\xED\xA0\x80"), {}, notUtf8},                   // U+D800
        {EncodingChoice::Utf8, B("\xED\xBF\xBF"), {}, notUtf8},                   // U+DFFF
        {EncodingChoice::Utf8, B("\xF4\x90\x80\x80"), {}, notUtf8},               // U+110000
        {EncodingChoice::Utf8, B("\xF5\x80\x80\x80"), {}, notUtf8},               // no lead
        {EncodingChoice::Utf8, B("\xFF"), {}, notUtf8},
        {EncodingChoice::Utf8, B("\x80"), {}, notUtf8},         // no lead
        {EncodingChoice::Utf8, B("\xC3\x41"), {}, notUtf8},     // cut short
        {EncodingChoice::Utf8, B("\xE2\x86\x41"), {}, notUtf8}, // cut short
        {EncodingChoice::Utf8, B("\xE2\x86"), {}, notUtf8},     // at the end
        {EncodingChoice::Utf8, B("\xEF\xBF\xBF"), {}, noByte("U+FFFF")},
        {EncodingChoice::Utf8, B("\xF0\x9F\x98\x80"), {}, noByte("\xF0\x9F\x98\x80 (U+1F600)")},
        {EncodingChoice::Utf8, B("\xF4\x8F\xBF\xBF"), {}, noByte("U+10FFFF")},
        {EncodingChoice::Utf8, B("\xEF\xBB\xBF"), B("\xEF\xBB\xBF"), ""},             // a mark only
        {EncodingChoice::Auto, B("\xFF\xFE"), B("\xFF\xFE"), ""},                     // a mark only
        {EncodingChoice::Auto, B("\xFE\xFF"), B("\xFE\xFF"), ""},                     // a mark only
        {EncodingChoice::Utf16Le, B({'A', 0, 0x21, 0x20}), B({'A', 0, 0xDE, 0}), ""}, // 135
        {EncodingChoice::Utf16Be, B({0, 'A', 0, 0xB7}), B({0, 'A'}), ""},
        {EncodingChoice::Utf16Le, B({'A', 0, 'B'}), {}, notUtf16},                // odd length
        {EncodingChoice::Utf16Le, B({0x00, 0xD8, 'A', 0}), {}, noByte("U+D800")}, // unpaired
        {EncodingChoice::Utf16Le, B({0x00, 0xDC, 0x00, 0xD8}), {}, noByte("U+DC00")},
        {EncodingChoice::Utf16Le,
         B({0x3D, 0xD8, 0x00, 0xDE}),
         {},
         noByte("\xF0\x9F\x98\x80 (U+1F600)")},                           // a pair
        {EncodingChoice::Utf16Be, B({0xFF, 0xFE}), {}, noByte("U+FFFE")}, // wrong order
    };
    for (const auto& c : cases) {
        const bool utf16 =
            c.encoding == EncodingChoice::Utf16Le || c.encoding == EncodingChoice::Utf16Be;
        const bool marked = c.text == B("\xEF\xBB\xBF") || c.text == B("\xFF\xFE") ||
                            c.text == B("\xFE\xFF"); // a mark, which nothing goes before
        for (const std::size_t around : {std::size_t{0}, std::size_t{100}}) {
            // ASCII before and after, in UTF-16 a unit of each.
            Bytes ascii;
            for (std::size_t i = 0; i < around; ++i) {
                const Bytes unit = !utf16                                  ? B("x")
                                   : c.encoding == EncodingChoice::Utf16Le ? B({'x', 0})
                                                                           : B({0, 'x'});
                ascii.insert(ascii.end(), unit.begin(), unit.end());
            }
            // An odd length stays at the end.
            const Bytes after = c.text.size() % 2 == 1 && utf16 ? Bytes{} : ascii;
            const Bytes text = marked ? c.text : ascii + c.text + after;
            SCOPED_TRACE(::testing::PrintToString(c.text) + " amid " + std::to_string(around));
            for (const std::size_t piece : {std::size_t{1}, SIZE_MAX}) {
                TextReading reading = CodePage1252;
                reading.encoding = c.encoding;
                try {
                    const InMemory r = ConvertInMemory(Cat, text, {piece}, reading);
                    EXPECT_EQ(c.refusal, "");
                    EXPECT_EQ(r.bytes, marked ? c.converted : ascii + c.converted + after);
                } catch (const UnconvertibleText& e) {
                    EXPECT_EQ(e.what(), "line 1 " + c.refusal + "; not converted");
                }
            }
        }
    }
}

// The quick check against the plain table of well-formed sequences: every sequence of up to
// three bytes and those of four with the leads and second bytes that matter, alone, and random
// texts of such sequences fed in pieces of every size up to 5.
TEST(Encodings, TheQuickUtf8CheckAgreesWithThePlainOne) {
    const CodePage page(1252);
    const auto quick = [&](const Bytes& text, std::size_t piece) {
        Utf8Check check([&page] { return page.ByteTable(); });
        for (std::size_t at = 0; at < text.size(); at += piece) {
            check.Feed(text.data() + at, std::min(piece, text.size() - at));
        }
        return check.End();
    };
    std::vector<Bytes> sequences;
    for (unsigned a = 0; a < 256; ++a) {
        sequences.push_back(B({std::uint8_t(a)}));
        for (unsigned b = 0; b < 256; ++b) {
            sequences.push_back(B({std::uint8_t(a), std::uint8_t(b)}));
            for (unsigned c = a >= 0xE0 ? 0x7F : 256; c < 0xC1; ++c) {
                sequences.push_back(B({std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)}));
                if (a >= 0xF0 && (b & 0x0F) == 0 && (c == 0x80 || c == 0xBF)) {
                    for (const std::uint8_t d : {0x41, 0x80, 0xBF, 0xC0}) {
                        sequences.push_back(
                            B({std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), d}));
                    }
                }
            }
        }
    }
    // Alone, and after a character of the code page, from where whole blocks are checked at once
    // where the processor can: at a block's start and across the end of one.
    const Bytes after[] = {{}, B("\xC2\xB7"), B("\xC2\xB7") + Bytes(30, 'a')};
    for (const Bytes& before : after) {
        for (const Bytes& s : sequences) {
            const Bytes text = before + s;
            ASSERT_EQ(quick(text, SIZE_MAX), IsUtf8Plain(text.data(), text.size()))
                << ::testing::PrintToString(text);
        }
    }
    std::mt19937 random(20);
    for (int round = 0; round < 2000; ++round) {
        // Half of them start with a character of the code page, after which whole blocks are
        // checked at once where the processor can.
        Bytes text = round % 2 == 0 ? B("\xC2\xB7") : Bytes{};
        while (text.size() < 200) {
            const Bytes& s = sequences[random() % sequences.size()];
            // Mostly ASCII and valid characters, as texts are, with a stray sequence now and then.
            const bool keep = IsUtf8Plain(s.data(), s.size()) || random() % 50 == 0;
            if (keep) {
                text.insert(text.end(), s.begin(), s.end());
                text.insert(text.end(), random() % 20, 'a');
            }
        }
        const bool plain = IsUtf8Plain(text.data(), text.size());
        for (std::size_t piece = 1; piece <= 5; ++piece) {
            ASSERT_EQ(quick(text, piece), plain) << ::testing::PrintToString(text);
        }
        ASSERT_EQ(quick(text, SIZE_MAX), plain);
    }
}

// Making the code page's table takes a while: a text told by its first byte beyond ASCII not to be
// UTF-8, or of ASCII alone, is checked without it.
TEST(Encodings, TheCodePagesTableIsMadeOnlyForCharactersBeyondAscii) {
    const CodePage page(1252);
    const struct {
        Bytes text;
        bool utf8;
        int asked;
    } cases[] = {{B({'2', 0x87, 'A', 0xB7, '\r', '\n'}), false, 0},
                 {B("Disp 1\r\n"), true, 0},
                 {B("A\xC2\xB7\r\n\xC2\xB7"), true, 1}};
    for (const auto& c : cases) {
        int asked = 0;
        const Utf8Findings found = CheckUtf8InParts(
            c.text.size(),
            [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
                const std::size_t n = std::min<std::uint64_t>(size, c.text.size() - offset);
                std::copy_n(c.text.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer);
                return n;
            },
            [&] {
                ++asked;
                return page.ByteTable();
            });
        EXPECT_EQ(asked, c.asked) << ::testing::PrintToString(c.text);
        EXPECT_EQ(found.valid, c.utf8);
    }
}

// A long text is checked in parts side by side, split where characters start: what lies across
// the parts' ends, or in a later part only, is found as in one piece.
TEST(Encodings, ALongTextCheckedInPartsIsJudgedAsAWhole) {
    const CodePage page(1252);
    const std::uint64_t second = Utf8FirstPart;
    const std::uint64_t third = Utf8FirstPart + Utf8PartSize;
    const std::uint64_t length = third + Utf8PartSize + 1000;
    const struct {
        std::uint64_t at;
        Bytes bytes;
        bool valid, multibyte, mapped;
    } cases[] = {
        {second - 1, B("\xC2\xB7"), true, true, true},         // across the first part's end
        {third - 1, B("\xF0\x9F\x98\x80"), true, true, false}, // 3 continuation bytes after it
        {third - 2, B("\xF0\x9F\x98\x80"), true, true, false},
        {third - 3, B("\xE2\x86\x92"), true, true, false},
        {third, B("\x80"), false, false, false},                     // a stray continuation byte
        {third - 1, B("\xC2"), false, false, false},                 // a character cut short
        {third - 1, B("\xF0\x9F\x98\x80\x80"), false, false, false}, // one continuation too many
        {length - 1, B("\xC2"), false, false, false},                // cut short by the end
        {length - 2, B("\xC2\xB7"), true, true, true},               // in the last part only
    };
    const auto check = [&](const Bytes& text) {
        // A few bytes at a time, so that reads end within characters too.
        return CheckUtf8InParts(
            text.size(),
            [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
                const std::size_t n =
                    std::min<std::uint64_t>({size, 1000 + offset % 7, text.size() - offset});
                std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer);
                return n;
            },
            [&page] { return page.ByteTable(); });
    };
    for (const auto& c : cases) {
        Bytes text(length, 'a');
        std::copy(c.bytes.begin(), c.bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(c.at));
        const Utf8Findings found = check(text);
        EXPECT_EQ(found.valid, c.valid)
            << "at " << c.at << ": " << ::testing::PrintToString(c.bytes);
        if (c.valid) {
            EXPECT_EQ(found.multibyte, c.multibyte) << "at " << c.at;
            EXPECT_EQ(found.mapped, c.mapped) << "at " << c.at;
        }
    }
    // A character of the code page in a later part than one without a byte.
    Bytes text(length, 'a');
    std::ranges::copy(B("\xDB\xA1"), text.begin());
    std::ranges::copy(B("\xC2\xB7"), text.begin() + static_cast<std::ptrdiff_t>(third + 10));
    const Utf8Findings found = check(text);
    EXPECT_TRUE(found.valid && found.multibyte && found.mapped);
}

// A long text is decoded in parts side by side, split where characters start: what lies across
// the parts' ends converts as in one piece, the first fault is found where it is, whichever part
// holds it, and after the end of the text the rest is padding.
TEST(Encodings, ALongTextIsDecodedInPartsAsInOnePiece) {
    constexpr std::uint64_t P = CharacterPartSize;
    std::mt19937 random(22);
    Bytes single; // text of code page 1252 over several parts
    while (single.size() < 4 * P + 1000) {
        single.push_back(static_cast<std::uint8_t>(0x20 + random() % 0xE0));
        if (random() % 30 == 0) {
            single.insert(single.end(), {'\r', '\n'});
        }
    }
    for (const TextEncoding encoding :
         {Utf8, TextEncoding::Utf8WithMark, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        for (std::size_t shift = 0; shift < 4; ++shift) { // each character across an end in turn
            const Bytes text = Bytes(shift, 'A') + single;
            const InMemory r =
                ConvertInMemory(Cat, InEncoding(text, encoding, 1252), {SIZE_MAX}, CodePage1252);
            EXPECT_EQ(r.encoding, encoding);
            ASSERT_EQ(r.bytes, InEncoding(Converted(Cat, text), encoding, 1252))
                << static_cast<int>(encoding) << " shifted by " << shift;
        }
    }

    // Lines of 50 characters, with a mark; at, in bytes after the mark, none at a line end.
    const auto lines = [&](std::size_t units) {
        std::u16string text(units, u'a');
        for (std::size_t i = 49; i < units; i += 50) {
            text[i] = u'\n';
        }
        return text;
    };
    const auto lineOf = [](std::uint64_t character) { return std::to_string(character / 50 + 1); };
    struct Put {
        std::uint64_t at;
        Bytes bytes;
    };
    const auto utf8 = [&](std::initializer_list<Put> puts) {
        Bytes text = B("\xEF\xBB\xBF");
        for (const char16_t c : lines(4 * P)) {
            text.push_back(static_cast<std::uint8_t>(c));
        }
        for (const Put& put : puts) {
            std::ranges::copy(put.bytes, text.begin() + 3 + static_cast<std::ptrdiff_t>(put.at));
        }
        return text;
    };
    const auto utf16 = [&](std::initializer_list<std::pair<std::uint64_t, char16_t>> puts,
                           bool little = true, std::size_t units = 0) {
        std::u16string text = lines(units == 0 ? 2 * P : units);
        for (const auto& [at, unit] : puts) {
            text[at / 2] = unit;
        }
        return Utf16(text, little);
    };
    const std::string notUtf8 = "holds bytes that are not UTF-8";
    const auto noByte = [](const std::string& name) {
        return "holds " + name +
               ", which is none of the calculator's symbols and has no byte in code page 1252";
    };
    const struct {
        Bytes text;
        std::string what;
    } failures[] = {
        {utf8({{P - 1, B("\xE2")}}), "line " + lineOf(P - 1) + " " + notUtf8},
        {utf8({{P - 1, B("\xE2\x82")}}), "line " + lineOf(P - 1) + " " + notUtf8},
        {utf8({{P - 2, B("\xE2\x98\x83")}}),
         "line " + lineOf(P - 2) + " " + noByte("\xE2\x98\x83 (U+2603)")},
        {utf8({{2 * P, B("\x80")}}), "line " + lineOf(2 * P) + " " + notUtf8},
        {utf8({{3 * P + 10, B("\xE2\x86\x92")}, {P + 6, B("\xFF")}}),
         "line " + lineOf(P + 6) + " " + notUtf8},
        {utf16({{P - 2, u'\xD83D'}, {P, u'\xDE00'}}),
         "line " + lineOf(P / 2 - 1) + " " + noByte("\xF0\x9F\x98\x80 (U+1F600)")},
        {utf16({{P - 2, u'\xD800'}}), "line " + lineOf(P / 2 - 1) + " " + noByte("U+D800")},
        {utf16({{P, u'\xDC00'}}), "line " + lineOf(P / 2) + " " + noByte("U+DC00")},
        // The last character of the planes, across a part's end, in both orders.
        {utf16({{P - 2, u'\xDBFF'}, {P, u'\xDFFF'}}),
         "line " + lineOf(P / 2 - 1) + " " + noByte("U+10FFFF")},
        {utf16({{P - 2, u'\xDBFF'}, {P, u'\xDFFF'}}, false),
         "line " + lineOf(P / 2 - 1) + " " + noByte("U+10FFFF")},
        {utf16({{P - 2, u'\xDBFF'}, {P, u'a'}}, false),
         "line " + lineOf(P / 2 - 1) + " " + noByte("U+DBFF")},
        // A high surrogate that ends the text, in its last part and at the end of a part.
        {utf16({{P + 6, u'\xD83D'}}, true, P / 2 + 4),
         "line " + lineOf(P / 2 + 3) + " " + noByte("U+D83D")},
        {utf16({{P - 2, u'\xD83D'}}, false, P / 2),
         "line " + lineOf(P / 2 - 1) + " " + noByte("U+D83D")},
        {utf8({{P - 4, B("\xF4\x8F\xBF\xBF")}}),
         "line " + lineOf(P - 4) + " " + noByte("U+10FFFF")},
        {utf8({{P - 2, B("\xF4\x8F\xBF\xBF")}}),
         "line " + lineOf(P - 2) + " " + noByte("U+10FFFF")},
    };
    for (const auto& f : failures) {
        try {
            ConvertInMemory(Cat, f.text, {SIZE_MAX}, CodePage1252);
            ADD_FAILURE() << "converted: " << f.what;
        } catch (const UnconvertibleText& e) {
            EXPECT_EQ(e.what(), f.what + "; not converted");
        }
    }
    // After the end of the text, in a part of its own, nothing is refused.
    const Bytes ended =
        utf8({{P + 7, B("\x1A")}, {2 * P + 3, B("\xE2\x86\x92")}, {3 * P, B("\xFF")}});
    EXPECT_EQ(ConvertInMemory(Cat, ended, {SIZE_MAX}, CodePage1252).bytes,
              ConvertInMemory(Cat, Bytes(ended.begin(), ended.begin() + 3 + P + 8), {SIZE_MAX},
                              CodePage1252)
                  .bytes);
}

// A long text's converted bytes are written on a thread of their own: a write that fails there,
// half way or at the very end, is raised all the same, as single-byte text and as characters.
TEST(Encodings, AWriteThatFailsOnTheWritingThreadIsRaised) {
    class FailingSink : public ByteSink {
      public:
        explicit FailingSink(std::size_t room) : room_(room) {}
        void Write(const std::uint8_t*, std::size_t size) override {
            if (size > room_) {
                throw std::runtime_error("Disk full");
            }
            room_ -= size;
        }

      private:
        std::size_t room_;
    };
    const Bytes text = Repeated(CatProgram(), (8 << 20) / CatProgram().size() + 1);
    for (const TextEncoding encoding : {Single, Utf8}) {
        const Bytes bytes = InEncoding(text, encoding, 1252);
        const std::size_t written = InEncoding(Converted(Cat, text), encoding, 1252).size();
        for (const std::size_t room : {std::size_t{0}, written / 2, written - 10}) {
            MemorySource in(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            FailingSink out(room);
            TextJudge judge(Cat);
            EXPECT_THROW(ConvertInEncoding(Cat, in, encoding, out, judge, 1252, Writing::Aside),
                         std::runtime_error)
                << static_cast<int>(encoding) << " with room for " << room;
        }
    }
}

// A character of any plane appended in UTF-8 and in UTF-16 (little-endian).
void AppendCharacter(char32_t c, Bytes& utf8, Bytes& utf16) {
    const auto byte = [](char32_t value) { return static_cast<std::uint8_t>(value); };
    if (c < 0x80) {
        utf8.push_back(byte(c));
    } else if (c < 0x800) {
        utf8.insert(utf8.end(), {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))});
    } else if (c < 0x10000) {
        utf8.insert(utf8.end(), {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)),
                                 byte(0x80 | (c & 0x3F))});
    } else {
        utf8.insert(utf8.end(), {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)),
                                 byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))});
    }
    const auto unit = [&](char32_t u) { utf16.insert(utf16.end(), {byte(u), byte(u >> 8)}); };
    if (c < 0x10000) {
        unit(c);
    } else {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// The steps that take many bytes at a time against the plain ones, where the processor runs them:
// random texts of ASCII, characters of the code page, characters without a byte, characters
// beyond the plane, the end of the text and, now and then, bytes of no character, each in every
// encoding, converted the same or refused the same both ways.
TEST(Encodings, TheVectorStepsAgreeWithThePlainOnes) {
    if (!CanRun(Loops::Avx512Vbmi)) {
        GTEST_SKIP() << "this processor has no vector steps for characters";
    }
    const CodePage page(1252);
    std::mt19937 random(20);
    const std::vector<char32_t> others = {0x0080,  0x06E1,   0x2192,   0xFFFF,
                                          0x1F600, 0x10FFFF, EndOfText};
    const Bytes strays[] = {
        B("\xC0\xAF"), B("\xE0\x80\xAF"), B("\xED\xA0\x80"), B("\xF4\x90\x80\x80"),
        B("\x80"),     B("\xE2\x86"),     B("\xC3"),         B({0x00, 0xD8}),
        B({0xDC})};
    const auto convert = [&](Direction direction, const Bytes& text, EncodingChoice encoding) {
        TextReading reading = CodePage1252;
        reading.encoding = encoding;
        try {
            return ConvertInMemory(direction, text, {SIZE_MAX}, reading).bytes;
        } catch (const UnconvertibleText& e) {
            return B(e.what());
        }
    };
    const auto agree = [&](const Bytes& text, EncodingChoice encoding) {
        for (const Direction direction : {Cat, Fxi}) {
            UseLoops(Loops::Avx512Vbmi);
            const Bytes quick = convert(direction, text, encoding);
            UseLoops(Loops::Plain);
            const Bytes plain = convert(direction, text, encoding);
            ASSERT_EQ(quick, plain) << ::testing::PrintToString(text);
        }
    };
    // Each stray at every place of a block, before a character of 3 bytes that may cross its end.
    for (const Bytes& stray : strays) {
        for (std::size_t at = 0; at < 140; ++at) {
            agree(Bytes(at, 'x') + stray + B("\xE2\x80\xA1") + Bytes(80, 'x'),
                  EncodingChoice::Utf8);
        }
    }
    for (int round = 0; round < 300; ++round) {
        std::u32string characters;
        const std::size_t length = 64 + random() % 2000;
        const unsigned symbols = 1 + random() % 40; // in a hundred
        const bool odd = random() % 4 == 0;
        while (characters.size() < length) {
            const unsigned r = random() % 100;
            characters.push_back(r >= symbols ? char32_t(' ' + random() % 95)
                                 : odd && r == 0
                                     ? others[random() % others.size()]
                                     : page.CharOf(std::uint8_t(0x80 + random() % 128)));
        }
        const std::u32string_view view(characters);
        Bytes utf8;
        Bytes utf16;
        for (const char32_t c : view) {
            AppendCharacter(c, utf8, utf16);
        }
        if (odd) {
            const Bytes& stray = strays[random() % std::size(strays)];
            Bytes& text = round % 2 == 0 ? utf8 : utf16;
            const std::size_t at = random() % text.size() / 2 * 2;
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), stray.begin(), stray.end());
        }
        Bytes utf16be = utf16;
        for (std::size_t i = 0; i + 1 < utf16be.size(); i += 2) {
            std::swap(utf16be[i], utf16be[i + 1]);
        }
        const std::pair<EncodingChoice, const Bytes*> texts[] = {
            {EncodingChoice::Utf8, &utf8},
            {EncodingChoice::Utf16Le, &utf16},
            {EncodingChoice::Utf16Be, &utf16be}};
        for (const auto& [encoding, text] : texts) {
            agree(*text, encoding);
        }
    }
    UseFastestLoops();
}

// The clipboard's text goes through the decoder and encoder of a UTF-16 file: the same text
// converts, or is refused, the same in both.
TEST(Encodings, TheClipboardAndAFileOfTheSameTextConvertAlike) {
    const std::u16string texts[] = {
        u"2\u2021A\u00B7\r\n\u00A5\u00B7\r\n", // CAT text
        u"2\u00DEA\r\n\u0081\u20AC\r\n",       // FXI text
        u"2\u2603A\r\n",                       // a snowman: no symbol, and without a byte
        u"2\u2192A\r\n",                       // typed with the arrow
        u"2\xD800\r\n",                        // an unpaired surrogate
    };
    for (const std::u16string& text : texts) {
        for (const Direction direction : {Cat, Fxi}) {
            const std::string clipboardBytes = Utf16LeBytes(text);
            std::string clipboard;
            try {
                clipboard =
                    Utf16LeBytes(u"\uFEFF") +
                    ConvertBytes(direction, clipboardBytes, TextEncoding::Utf16LeWithoutMark, 1252)
                        .value();
            } catch (const UnconvertibleText& e) {
                clipboard = e.Holds();
            }
            const TempDir dir;
            const std::string file = dir / "p.txt";
            const std::string marked = Utf16LeBytes(u"\uFEFF") + clipboardBytes;
            WriteBytes(file, Bytes(marked.begin(), marked.end()));
            std::string converted;
            try {
                ConvertFile(direction, file, CodePage1252);
                const Bytes bytes = ReadBytes(file);
                converted = std::string(bytes.begin(), bytes.end());
            } catch (const UnconvertibleText& e) {
                converted = e.Holds();
            }
            EXPECT_EQ(clipboard, converted);
            EXPECT_NE(clipboard, marked);
        }
    }
}

// A file converts as it is named, whatever it looks like.
TEST(Encodings, ANamedEncodingIsTakenAsNamed) {
    const Bytes cat = B("2\xE2\x80\xA1"
                        "A\xC2\xB7\r\n"); // the CAT text 2 135 A 183 CR LF in UTF-8
    const struct {
        Bytes text;
        EncodingChoice encoding;
        Bytes converted; // CAT to FXI
    } cases[] = {
        {cat, EncodingChoice::Auto,
         B("2\xC3\x9E"
           "A\r\n")},
        {cat, EncodingChoice::SingleByte, Converted(Cat, cat)},
        {cat, EncodingChoice::Utf8,
         B("2\xC3\x9E"
           "A\r\n")},
        {B("A\xDB\xA1\xB7\r\n"), EncodingChoice::Auto, B("A\xCA\xBB\r\n")},
        {B("Disp\xB7\r\n"), EncodingChoice::Auto, B("Disp\r\n")},
        {B({'2', 0, 0x21, 0x20, 'A', 0, 0xB7, 0, 13, 0, 10, 0}), EncodingChoice::Utf16Le,
         B({'2', 0, 0xDE, 0, 'A', 0, 13, 0, 10, 0})},
        {B({0, '2', 0x20, 0x21, 0, 'A', 0, 0xB7, 0, 13, 0, 10}), EncodingChoice::Utf16Be,
         B({0, '2', 0, 0xDE, 0, 'A', 0, 13, 0, 10})},
    };
    for (const auto& c : cases) {
        TextReading reading = CodePage1252;
        reading.encoding = c.encoding;
        EXPECT_EQ(ConvertInMemory(Cat, c.text, {SIZE_MAX}, reading).bytes, c.converted)
            << ::testing::PrintToString(c.text);
    }
    TextReading utf8 = CodePage1252;
    utf8.encoding = EncodingChoice::Utf8;
    EXPECT_THROW(ConvertInMemory(Cat, B("Disp\xB7\r\n"), {SIZE_MAX}, utf8), UnconvertibleText);
    EXPECT_EQ(EncodingNamed("utf-16be"), EncodingChoice::Utf16Be);
    EXPECT_EQ(EncodingNamed("UTF-8"), std::nullopt);
}

} // namespace
