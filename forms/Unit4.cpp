/*
 * Builds the text on the symbols that the conversion leaves out and shows it in an information
 * window. LimitationsText puts headings before groups of tokens, and Listed turns each group into
 * lines, so the listed symbols follow the token table. The function itself is handed to TInfoForm,
 * which calls it when the text is first asked for.
 */
#include "Unit4.h"

#include "tokens.h"

#include <span>
#include <string>

TForm4* Form4 = nullptr;

namespace {

// The symbols of one group, one a line, each after its mnemonic where it has one.
std::string Listed(std::span<const Token> tokens) {
    std::string text;
    for (const Token& token : tokens) {
        text.append("  ");
        if (!token.mnemonic.empty()) {
            // A mnemonic Abc with the description x gives the line "Abc": x after two spaces;
            // without a mnemonic the line is the two spaces and x.
            text.append("\"").append(token.mnemonic).append("\": ");
        }
        text.append(token.description).append("\n");
    }
    return text;
}

std::string LimitationsText() {
    // Listed ends its last line with a line break and the literal after it begins with another,
    // which leaves an empty line between the groups. HexadecimalC is a single token, so it is
    // passed as a span of length 1.
    return R"(Limitations

Because of limits of the text editors built into FA-122 and
FX-Interface, some symbols cannot be converted. Programs seldom use them.

Not translated from FXI text to CAT text, since CAT text has no codes for
these symbols of early models (from the 9850 on, x^y is written with "^"):
)" + Listed(FxiOnly) +
           R"(
Not translated from CAT text to FXI text:
)" + Listed({&HexadecimalC, 1}) +
           R"(
Not converted to FXI text, because FXI text has no symbols of its own
for them but plain ASCII characters, which give a syntax error on the
calculator:
)" + Listed(AsciiInFxi);
}

const FormDesign Form4Design = InfoFormDesign({.name = "Form4",
                                               .caption = "Limitations",
                                               .left = 227,
                                               .top = 182,
                                               .width = 544,
                                               .height = 375,
                                               .fixedPitchText = false,
                                               .buttonCaption = "OK",
                                               .buttonLeft = 232});

} // namespace

TForm4::TForm4(Desktop& desktop) : TInfoForm(desktop, Form4Design, LimitationsText) {}
