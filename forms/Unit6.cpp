#include "Unit6.h"

#include "tokens.h"

#include <string>
#include <string_view>
#include <vector>

TForm6* Form6 = nullptr;

namespace {

constexpr int NotAvailable = -1;

// Codes that have no partner, or whose partner is not used.
struct Untranslated {
    const char* mnemonic;
    int cat, fxi;
    const char* description;
};

const Untranslated FxiOnly[] = {
    {"", NotAvailable, 240, "data entry C"},
    {"", NotAvailable, 241, "data entry L"},
    {"", NotAvailable, 242, "data entry D"},
    {"", NotAvailable, 243, "data entry T"},
    {"", NotAvailable, 128, "superscript y used in x^y"},
};

const Untranslated CatOnly[] = {
    {"\\C", 140, 236, "hexadecimal, since the code is also used for combinations"},
    {"\\n", 183, NotAvailable, "newline, removed or added depending on the direction"},
    {"", 209, 97, "recurrence coefficient a"},
    {"", 211, 98, "recurrence coefficient b"},
    {"", 205, 43, "recurrence +"},
    {"", 212, 99, "statistics variable c"},
    {"", 214, 100, "statistics variable d"},
    {"", 216, 101, "statistics variable e"},
    {"", 221, 88, "X from the Vars Graph menu"},
};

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
    return code == NotAvailable ? "na," : std::to_string(code) + ",";
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

// Mnemonic and CAT code in columns of 8, then the FXI code and the description.
std::string Line(std::string_view mnemonic, int cat, int fxi, std::string_view description) {
    return Padded(std::string(mnemonic), 8) + Padded(Code(cat), 8) + Code(fxi) + "   {" +
           std::string(description) + "}";
}

std::string Line(const Untranslated& u) {
    return Line(u.mnemonic, u.cat, u.fxi, u.description);
}

std::string AsciiCodeText() {
    const std::string rule(53, '-');
    std::vector<std::string> lines;
    lines.emplace_back("        FA122   CasioFX");
    for (const int cat : tokdisplayorder) {
        if (cat == 0) {
            lines.emplace_back(); // where the hexadecimal digit C would stand
            continue;
        }
        for (int i = 0; i < NoOfPairs; ++i) {
            if (tokarr[2 * i] == cat) {
                const TokenName& name = toknames[std::size_t(i)];
                lines.push_back(Line(name.mnemonic, cat, tokarr[2 * i + 1], name.description));
            }
        }
    }
    lines.push_back(rule);
    lines.emplace_back("The following cannot be translated from FXI to CAT:");
    for (const Untranslated& u : FxiOnly) {
        lines.push_back(Line(u));
    }
    lines.emplace_back();
    lines.emplace_back("The following cannot be translated from CAT to FXI:");
    for (const Untranslated& u : CatOnly) {
        lines.push_back(Line(u));
    }
    lines.push_back(rule);
    lines.insert(lines.end(), std::begin(Notes), std::end(Notes));
    std::string text;
    for (const std::string& line : lines) {
        text.append(line).append("\n");
    }
    return text;
}

const FormDesign Form6Design =
    InfoFormDesign({"Form6", "Ascii Code Information", 234, 116, 544, 375, true, "&OK", 200});

} // namespace

TForm6::TForm6(Desktop& desktop) : TInfoForm(desktop, Form6Design, AsciiCodeText) {}
