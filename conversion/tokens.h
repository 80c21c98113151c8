// The table of paired symbol codes of CAT text (FA-122) and FXI text (FX-Interface), and the two
// single-byte lookups built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int NoOfTokens = 152;
inline constexpr int NoOfPairs = NoOfTokens / 2;

// 76 consecutive (CAT code, FXI code) pairs.
extern const std::array<int, NoOfTokens> tokarr;

// What the character-code window prints for each pair of tokarr, in the same order.
struct TokenName {
    std::string_view mnemonic; // empty where the pair has none
    std::string_view description;
};
extern const std::array<TokenName, NoOfPairs> toknames;

// The CAT codes in the order the character-code window lists the pairs; 0 stands for the empty
// line where the hexadecimal digit C would be.
extern const std::array<int, NoOfPairs + 1> tokdisplayorder;

// One 256-entry translation table per direction, built from tokarr at compile time.
using ByteTable = std::array<std::uint8_t, 256>;
extern const ByteTable CatToFxiTable;
extern const ByteTable FxiToCatTable;

// The byte of FXI text for one byte of CAT text, and the other way round. Bytes that are no code
// of the source column come back unchanged.
inline std::uint8_t CheckCatCh(std::uint8_t ch) {
    return CatToFxiTable[ch];
}
inline std::uint8_t CheckFxiCh(std::uint8_t ch) {
    return FxiToCatTable[ch];
}

// The newline symbol that CAT text puts in front of every line end.
inline constexpr std::uint8_t NewlineSymbol = 183;
// The byte that ends the text of a file.
inline constexpr std::uint8_t EndOfText = 0x1A;
