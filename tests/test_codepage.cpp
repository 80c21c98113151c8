/*
 * Checks how single-byte Windows code pages map bytes to characters, through CodePage. For the
 * listed pages all 256 bytes must come back from their characters; a table pins chosen pairs, and
 * construction must throw for page numbers outside the family. The last test covers the naming of
 * characters as U+ and hexadecimal digits, with at least four of them.
 */
#include "codepage.h"

#include <gtest/gtest.h>

namespace {

const unsigned AllPages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

TEST(CodePages, EveryByteHasOneCharacterAndComesBackFromIt) {
    for (const unsigned number : AllPages) {
        const CodePage page(number);
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char32_t character = page.CharOf(static_cast<std::uint8_t>(byte));
            ASSERT_EQ(page.ByteOf(character), byte) << "code page " << number << ", byte " << byte;
        }
    }
}

TEST(CodePages, GiveTheSystemsCharactersAndTheUndefinedBytesTheirOwn) {
    struct Case {
        unsigned page;
        std::uint8_t byte;
        char32_t character;
    };
    // Bytes that a page leaves undefined still need a character: 0x81 of 1252 gives U+0081, while
    // 0xDB of 874 gives U+F7DB from the private use area.
    const Case cases[] = {
        {1252, 'A', U'A'},       {1252, 0x80, U'\u20AC'}, {1252, 0xB7, U'\u00B7'},
        {1252, 0x87, U'\u2021'}, {1252, 0x81, U'\u0081'}, {1252, 0x8D, U'\u008D'},
        {1252, 0x8F, U'\u008F'}, {1252, 0x90, U'\u0090'}, {1252, 0x9D, U'\u009D'},
        {1251, 0xC0, U'\u0410'}, {1250, 0x8A, U'\u0160'}, {874, 0xA1, U'\u0E01'},
        {874, 0xDB, U'\uF7DB'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePage(c.page).CharOf(c.byte), c.character)
            << "code page " << c.page << ", byte " << int{c.byte};
    }
}

TEST(CodePages, OnlyTheSingleByteWindowsPagesAreTaken) {
    for (const unsigned number : {0u, 437u, 850u, 932u, 1249u, 1259u, 65001u}) {
        EXPECT_THROW(CodePage{number}, std::invalid_argument) << number;
    }
    EXPECT_NO_THROW(CodePage{SystemCodePage()});
}

TEST(CodePages, NameCharactersAsUnicodeDoes) {
    EXPECT_EQ(CharacterName(U'\u2192'), "U+2192");
    EXPECT_EQ(CharacterName(U'\U0001F600'), "U+1F600");
}

} // namespace
