// Writes docs/symbols.md from the token table: each symbol's readable form and codes, what the
// showing of a program writes for bytes that have no form, and which code pages hold some of the
// forms. With --check, says whether the page is what the table gives instead (a test runs that).
#include "codepage.h"
#include "tokens.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Builds the page in memory and returns it whole, so that main writes and checks the same bytes.
// The rows follow the order of Tokens and the code pages that of their list; with nothing in the
// text that varies between runs, a byte-for-byte comparison is enough for the check.
std::string Page() {
    std::ostringstream out;
    out << "# The symbols, as they are read and shown\n"
           "\n"
           "<!-- Written by symbols_docgen (text/symbols_docgen.cpp) from the token table in\n"
           "     text/tokens.h: build the target symbols_page to write it again. -->\n"
           "\n"
           "A program in a UTF-8 or UTF-16 file, on the clipboard, or given to `cat2fxi` and\n"
           "`fxi2cat` with `--encoding`, can be typed with the characters below: each is read as\n"
           "its symbol, the same in CAT text and FXI text, and converted to the code of that\n"
           "symbol in the other text. `cat2fxi --show` and `fxi2cat --show`, and the window's\n"
           "\"Show a program…\", write a program with them.\n"
           "\n"
           "| Symbol | Shown as | Character | CAT code | FXI code | In the code window |\n"
           "|---|---|---|---|---|---|\n";
    // The first entry, for instance, gives a row with "not equal", its form and that character's
    // name, then 172, 225 and the mnemonic. Symbols that stand outside Tokens, such as those of
    // FxiOnly and AsciiInFxi, get no row.
    for (const Token& t : Tokens) {
        std::string form;
        AppendUtf8(form, t.readable);
        out << "| " << t.description << " | " << form << " | " << CharacterName(t.readable) << " | "
            << t.cat << " | " << t.fxi << " | ";
        // Some symbols, such as capital sigma, have an empty mnemonic: their cell stays blank,
        // where a pair of backticks with nothing between them would show as backticks.
        if (!t.mnemonic.empty()) {
            out << "`" << t.mnemonic << "`";
        }
        out << " |\n";
    }
    out << "\n"
           "## Bytes without a readable form\n"
           "\n"
           "`--show` writes printable ASCII, tab, CR and LF as they are, and leaves out the\n"
           "newline symbol (183) in front of a line end of CAT text, which converting the shown\n"
           "text to CAT text puts back. Every other byte, one that is no symbol of the text shown\n"
           "(such as the FXI codes 240 to 243 of the data entry symbols) or a newline symbol that\n"
           "stands anywhere else, is written as the code page's character of that byte, which is\n"
           "read back as that byte: a stray newline symbol as "
        <<
        [] {
            // AppendUtf8 adds to a string, hence the lambda around it. The character is looked up
            // from NewlineSymbol, but the U+00B7 and 1252 in the text after it are written out and
            // must be kept in step by hand.
            std::string dot;
            AppendUtf8(dot, CodePage(1252).CharOf(NewlineSymbol));
            return dot;
        }()
        << " (U+00B7) in code page 1252. The text ends at\n"
           "the first byte 0x1A.\n"
           "\n"
           "Shown and converted back (`cat2fxi --show p > r; fxi2cat r`), a program is the same\n"
           "program again, its bytes now as the characters of the encoding the shown text has.\n"
           "What converting can never write cannot come back: the FXI codes that are no CAT code\n"
           "(such as 153, subtraction in FXI text) in CAT text, and the CAT codes that are no FXI\n"
           "code (such as 241, the data entry L of FXI text) in FXI text.\n"
           "\n"
           "## Code pages that have some of the characters\n"
           "\n"
           "A character that the code page has a byte for is read as that byte, as it always was;\n"
           "there it is no readable form, and `--show` writes the code page's character of the\n"
           "symbol's code instead.\n"
           "\n";
    for (const unsigned number : SingleByteWindowsCodePages) {
        const CodePage page(number);
        std::string held;
        for (const Token& t : Tokens) {
            // The lower bound skips the power sign, the one form that is ASCII and is its own CAT
            // code, 94.
            if (t.readable >= 0x80 && page.ByteOf(t.readable)) {
                held += held.empty() ? "" : " ";
                AppendUtf8(held, t.readable);
            }
        }
        // A code page that has none of the forms is not listed.
        if (!held.empty()) {
            out << "- code page " << number << ": " << held << "\n";
        }
    }
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only where it exists.
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] PAGE\n", argv[0]);
        return 2;
    }
    // The page's name comes last in both usages: argv[1] to write, argv[2] to check.
    const char* name = argv[argc - 1];
    const std::string page = Page();
    if (check) {
        // Binary, so that line ends are compared untranslated. A page that cannot be opened reads
        // as empty and so counts as different.
        std::ifstream in(name, std::ios::binary);
        const std::string held{std::istreambuf_iterator<char>(in), {}};
        if (held != page) {
            std::fprintf(stderr, "%s is not what the token table gives: build symbols_page\n",
                         name);
            return 1;
        }
        return 0;
    }
    std::ofstream out(name, std::ios::binary);
    out << page;
    // Closed before the test, as buffered bytes may fail to be written only now; a failed opening
    // shows in the same test.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], name);
        return 1;
    }
    return 0;
}
