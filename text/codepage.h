// The single-byte code pages through which text held as characters (a UTF-8 or UTF-16 file, the
// clipboard) becomes the bytes that the conversions translate, and back again. The editors hand
// their text over in such a code page, one byte per character or symbol.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The single-byte Windows code pages, and how messages name them.
inline constexpr std::array<unsigned, 10> SingleByteWindowsCodePages = {
    874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
inline constexpr std::string_view SingleByteWindowsCodePagesNamed = "874 or 1250 to 1258";
bool IsSingleByteWindowsCodePage(unsigned number);

class CodePage {
  public:
    // One of the single-byte Windows code pages, as the system's own tables
    // give it; raises std::invalid_argument for any other number.
    explicit CodePage(unsigned number);

    unsigned Number() const { return number_; }

    // The character of each byte, so that every byte has one. A byte that the code page leaves
    // undefined stands for U+0080 to U+009F, the character of its own value, as Windows has it
    // (in Windows-1252: 0x81, 0x8D, 0x8F, 0x90, 0x9D); an undefined byte from 0xA0 up, which no
    // such character is free for, stands for the private-use character U+F700 plus its value.
    char32_t CharOf(std::uint8_t code) const { return chars_[code]; }

    // The byte of a character; none where the code page has none.
    std::optional<std::uint8_t> ByteOf(char32_t character) const {
        if (character >= bytes_.size() || bytes_[character] < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(bytes_[character]);
    }
    // The same as a table over the Basic Multilingual Plane, 0x10000 long: the byte, or -1.
    const std::int16_t* ByteTable() const { return bytes_.data(); }

    // Reads character of the Basic Multilingual Plane as byte too, where the code page has no byte
    // for it; the byte's own character stays as it is. False where it has one.
    bool ReadAlso(char32_t character, std::uint8_t byte);

  private:
    unsigned number_;
    std::array<char32_t, 256> chars_{};
    std::vector<std::int16_t> bytes_; // by character of the Basic Multilingual Plane: byte or -1
};

// The code page of the editors' text on this system: the system's ANSI code page on Windows where
// it is a single-byte one; otherwise, and on Linux, Windows-1252.
unsigned SystemCodePage();

// How a character is named in messages: "U+2192".
std::string CharacterName(char32_t character);
// How a character is shown in messages: itself and its name, "☃ (U+2603)"; its name alone where
// it shows as nothing (a control character, a surrogate).
std::string CharacterShown(char32_t character);
// The UTF-8 bytes of a character, appended to text.
void AppendUtf8(std::string& text, char32_t character);

// Whether the system's text is UTF-8: on Linux where the locale's character set is; on Windows
// never, its editors' text being in the ANSI code page. Each platform's code page layer
// implements it.
bool SystemTextIsUtf8();

// The system's table of the code page: the character of each byte, 0 for a byte that it calls
// undefined (no single-byte code page has a byte for U+0000 but 0x00, which is always defined).
// False when the system does not have the code page. Each platform's code page layer implements
// it: on Linux the tables that iconv gave at build time, on Windows MultiByteToWideChar.
bool SystemTable(unsigned number, std::array<char32_t, 256>& chars);
