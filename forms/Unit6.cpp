/*
 * Builds the table of character codes as plain text for an information window. PairRows fixes the
 * order of the paired tokens at compile time, Line formats one token in columns, and AsciiCodeText
 * puts the pairs, the two lists of untranslatable symbols and the notes beneath each other. The
 * columns are made of spaces, so they line up only in the fixed-pitch font that the design asks
 * for.
 */
#include "Unit6.h"

#include "tokens.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

TForm6* Form6 = nullptr;

namespace {

// The rows of the pairs in the window: each token in its place, and nullptr for the empty line
// where the hexadecimal digit C would stand.
constexpr auto PairRows = [] {
    // One row more than there are pairs, for the empty line. This runs at compile time, so a write
    // past the last row is a compile error.
    std::array<const Token*, NoOfPairs + 1> rows{};
    std::size_t row = 0;
    for (const Token& token : Tokens) {
        // On this pass the loop fills two rows: the empty one, then the token itself.
        if (token.cat == HexadecimalCShownBefore) {
            rows[row++] = nullptr;
        }
        rows[row++] = &token;
    }
    return rows;
}();

// Mnemonics fit the first column with a space to spare.
static_assert(std::all_of(std::begin(Tokens), std::end(Tokens),
                          [](const Token& t) { return t.mnemonic.size() < 8; }));

// Fixed text, not made from the token table: a code changed there has to be changed here by hand.
const char* const Notes[] = {
    "Notes from the FA-122 documentation on the CAT codes 208 to 223:",
    "",
    "208  polar r",
    "209  recurrence coefficient a",
    "210  binary base b (not available in programs)",
    "211  recurrence coefficient b",
    "212  regression coefficient c",
    "213  decimal base d",
    "214  regression coefficient d",
    "215  exponential e",
    "216  regression coefficient e",
    "217  statistics data count n (FXI 175)",
    "218  octal base o",
    "219  regression coefficient r",
    "220  Vars Graph r (FXI 245)",
    "221  Vars Graph X (a standard character in FXI)",
    "222  Vars Graph Y (FXI 244)",
    "223  hexadecimal h",
    "",
    "The documentation shows division on both 164 and 185; 164 is the one used.",
    "FXI text uses standard characters for the recurrence a, b and +, for the",
    "statistics c, d and e, and for the Vars Graph X.",
};

std::string Code(int code) {
    // The comma belongs to the column: 164 gives "164," and NoCode gives "na,".
    return code == NoCode ? "na," : std::to_string(code) + ",";
}

std::string Padded(std::string text, std::size_t width) {
    // Text that already has the width or more is returned whole, not cut, and pushes the columns
    // after it to the right.
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

// Mnemonic and CAT code in columns of 8, then the FXI code and the description.
std::string Line(const Token& token) {
    // With no mnemonic, CAT code 217 and FXI code 175, this gives eight spaces, "217," and four
    // spaces, "175,", then three spaces and the description in braces. The codes thus start at
    // columns 8 and 16, counted from 0, where the heading has FA122 and CasioFX.
    return Padded(std::string(token.mnemonic), 8) + Padded(Code(token.cat), 8) + Code(token.fxi) +
           "   {" + std::string(token.description) + "}";
}

std::string AsciiCodeText() {
    // The parentheses matter: braces would make a string of two characters, the one with code 53
    // and the dash.
    const std::string rule(53, '-');
    std::vector<std::string> lines;
    lines.emplace_back("        FA122   CasioFX");
    for (const Token* token : PairRows) {
        // A null row stands for the empty line and must not be dereferenced.
        lines.push_back(token != nullptr ? Line(*token) : "");
    }
    lines.push_back(rule);
    lines.emplace_back("The following cannot be translated from FXI to CAT:");
    for (const Token& token : FxiOnly) {
        lines.push_back(Line(token));
    }
    // Adds an empty string, which the last loop turns into an empty line.
    lines.emplace_back();
    lines.emplace_back("The following cannot be translated from CAT to FXI:");
    lines.push_back(Line(HexadecimalC));
    lines.push_back(Line(NewlineToken));
    for (const Token& token : AsciiInFxi) {
        lines.push_back(Line(token));
    }
    lines.push_back(rule);
    lines.insert(lines.end(), std::begin(Notes), std::end(Notes));
    std::string text;
    for (const std::string& line : lines) {
        text.append(line).append("\n");
    }
    return text;
}

const FormDesign Form6Design = InfoFormDesign({.name = "Form6",
                                               .caption = "Ascii Code Information",
                                               .left = 234,
                                               .top = 116,
                                               .width = 544,
                                               .height = 375,
                                               .fixedPitchText = true,
                                               .buttonCaption = "&OK",
                                               .buttonLeft = 200});

} // namespace

TForm6::TForm6(Desktop& desktop) : TInfoForm(desktop, Form6Design, AsciiCodeText) {}
