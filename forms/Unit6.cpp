#include "Unit6.h"

#include "tokens.h"

#include <QStringList>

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

QString Code(int code) {
    return code == NotAvailable ? QStringLiteral("na,") : QString::number(code) + u',';
}

// Mnemonic and CAT code in columns of 8, then the FXI code and the description.
QString Line(QLatin1StringView mnemonic, int cat, int fxi, QLatin1StringView description) {
    return QString(mnemonic).leftJustified(8) + Code(cat).leftJustified(8) + Code(fxi) +
           QStringLiteral("   {") + description + u'}';
}

QString Line(const Untranslated& u) {
    return Line(QLatin1StringView(u.mnemonic), u.cat, u.fxi, QLatin1StringView(u.description));
}

QString Rule() {
    return QString(53, u'-');
}

QString AsciiCodeText() {
    QStringList lines;
    lines << QStringLiteral("        FA122   CasioFX");
    for (const int cat : tokdisplayorder) {
        if (cat == 0) {
            lines << QString(); // where the hexadecimal digit C would stand
            continue;
        }
        for (int i = 0; i < NoOfPairs; ++i) {
            if (tokarr[2 * i] == cat) {
                const TokenName& name = toknames[std::size_t(i)];
                lines << Line(QLatin1StringView(name.mnemonic.data(), name.mnemonic.size()), cat,
                              tokarr[2 * i + 1],
                              QLatin1StringView(name.description.data(), name.description.size()));
            }
        }
    }
    lines << Rule() << QStringLiteral("The following cannot be translated from FXI to CAT:");
    for (const Untranslated& u : FxiOnly) {
        lines << Line(u);
    }
    lines << QString() << QStringLiteral("The following cannot be translated from CAT to FXI:");
    for (const Untranslated& u : CatOnly) {
        lines << Line(u);
    }
    lines << Rule();
    for (const char* note : Notes) {
        lines << QString::fromLatin1(note);
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace

TForm6::TForm6()
    : TInfoForm({"Ascii Code Information", 234, 116, 544, 375, true, "&OK", 200}, AsciiCodeText()) {
}
