// The commands as built Windows programs: arguments through wmain, bytes through binary pipes.
#include "conversion_checks.h"
#include "encoded_text.h"
#include "process_win32.h"
#include "support.h"
#include "utf16.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

const std::string cat2fxi = BuiltProgram(CAT2FXI);
const std::string fxi2cat = BuiltProgram(FXI2CAT);

TEST(Commands, StandardStreamsCarryLineEndsAndEndOfTextBytesUnchanged) {
    // A text-mode stream would add a CR to the bare LF, drop the CR of CR LF on reading and take
    // the 0x1A for the end of the input; here the conversion alone decides.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-"}}) {
        const Output r = RunProgram(fxi2cat, args, B({'A', 10, 'B', 13, 10, 222, 26, 'C', 10}));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, B({'A', 183, 10, 'B', 183, 13, 10, 135}));
    }
    EXPECT_EQ(RunProgram(cat2fxi, {}, B({'2', 135, 'A', 183, 13, 10})).out,
              B({'2', 222, 'A', 13, 10}));

    // More than a pipe holds at once, so both ends are streamed.
    const Output big = RunProgram(fxi2cat, {}, Repeated(B({'A', 'B', 13, 10}), 50'000));
    EXPECT_EQ(big.status, 0);
    EXPECT_TRUE(big.out == Repeated(B({'A', 'B', 183, 13, 10}), 50'000));
}

TEST(Commands, StandardInputAndOutputMayBeFiles) {
    const TempDir dir;
    WriteBytes(dir / "in", B({'A', 10, 'B', 26}));
    EXPECT_EQ(RunOnFiles(fxi2cat, {}, dir / "in", dir / "out").status, 0);
    EXPECT_EQ(ReadBytes(dir / "out"), B({'A', 183, 10, 'B'}));

    // Reading its own output, the filter would grow the file until the disk is full.
    const Output same = RunOnFiles(fxi2cat, {}, dir / "in", dir / "in");
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "fxi2cat: -: input file is output file.\r\n");
    EXPECT_EQ(ReadBytes(dir / "in"), B({'A', 10, 'B', 26}));
}

TEST(Commands, TakeUnicodeFileNamesAndReportThemInUtf8) {
    const TempDir dir;
    const std::string ok = dir / "Prüfung ∑ 例.txt";
    const std::string missing = dir / "fehlt ü.txt";
    const std::string readOnly = dir / "nur lesen.txt";
    WriteBytes(ok, B({'2', 135, 'A', 183, 13, 10}));
    WriteBytes(readOnly, B({135}), 0444);
    const Output r = RunProgram(cat2fxi, {missing, readOnly, "--", ok});
    EXPECT_EQ(r.status, 1);
    // Messages keep the console's line ends.
    EXPECT_EQ(r.err, "cat2fxi: " + missing + ": File not found.\r\n" + "cat2fxi: " + readOnly +
                         ": File access denied.\r\n");
    EXPECT_EQ(ReadBytes(ok), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(ReadBytes(readOnly), B({135}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Prüfung ∑ 例.txt", "nur lesen.txt"}));
}

TEST(Commands, TakeBareNamesInTheCurrentFolderAndNameFilesAsGiven) {
    const TempDir dir;
    WriteBytes(dir / "prog.txt", B({'2', 135, 'A', 183, 13, 10}));
    WriteBytes(dir / "left.txt", B({135}));
    WriteBytes(dir / "left.txtcontmp", B({222}));
    const Output r = RunProgram(cat2fxi, {"prog.txt", "missing.txt", "left.txt"}, {}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cat2fxi: missing.txt: File not found.\r\n"
                     "cat2fxi: left.txt: left.txtcontmp is there already; if an interrupted "
                     "conversion left it, it holds the file's converted or old text. Move it away "
                     "or delete it, then convert again.\r\n");
    EXPECT_EQ(ReadBytes(dir / "prog.txt"), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"left.txt", "left.txtcontmp", "prog.txt"}));
}

// The Command Prompt passes * and ? on as typed: the command finds the files they match itself.
TEST(Commands, ExpandWildcardsToTheFilesTheyMatch) {
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    const std::vector<std::string> files = {"a.txt", "B.txt", "ab.txt", "c.dat"};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> converted;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"*.txt"}, {"a.txt", "ab.txt", "B.txt"}, 0, ""},
        {{"?.txt"}, {"a.txt", "B.txt"}, 0, ""},
        {{"--force", "--", "a?.*"}, {"ab.txt"}, 0, ""},
        {{"sub\\*"}, {}, 0, ""},
        {{"*.none"}, {}, 1, "cat2fxi: *.none: No file matches.\r\n"},
        {{"*.none", "c.dat"}, {"c.dat"}, 1, "cat2fxi: *.none: No file matches.\r\n"},
        {{"x?", "*.dat", "missing.txt"},
         {"c.dat"},
         1,
         "cat2fxi: x?: No file matches.\r\ncat2fxi: missing.txt: File not found.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const TempDir dir;
        for (const std::string& file : files) {
            WriteBytes(dir / file, cat);
        }
        // A folder matches no pattern, and the files in it only a pattern that names it.
        ::CreateDirectoryW(Widen(dir / "sub").c_str(), nullptr);
        ::CreateDirectoryW(Widen(dir / "folder.txt").c_str(), nullptr);
        WriteBytes(dir / "sub/in sub.txt", cat);
        // Given on standard input, a pattern that matches nothing does not read it.
        const Output r = RunProgram(cat2fxi, c.args, cat, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, Bytes{});
        for (const std::string& file : files) {
            const bool converted =
                std::find(c.converted.begin(), c.converted.end(), file) != c.converted.end();
            EXPECT_EQ(ReadBytes(dir / file), converted ? fxi : cat) << file;
        }
        EXPECT_EQ(ReadBytes(dir / "sub/in sub.txt"), c.args.front() == "sub\\*" ? fxi : cat);
    }
}

// A pattern with its folder names the files it matches with that folder, in any script.
TEST(Commands, NameTheFilesAPatternMatchesWithItsFolder) {
    const TempDir dir;
    WriteBytes(dir / "Prüfung 例.txt", B({135}), 0444);
    const Output r = RunProgram(cat2fxi, {dir / "Pr*"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cat2fxi: " + dir / "Prüfung 例.txt" + ": File access denied.\r\n");
}

TEST(Commands, OptionsAndUsageErrors) {
    const Output help = RunProgram(cat2fxi, {"--help"});
    EXPECT_EQ(help.status, 0);
    const std::string text(help.out.begin(), help.out.end());
    EXPECT_EQ(text.rfind("Usage: cat2fxi [OPTION]... [FILE]...\n", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 0);

    // What holds on Windows: the code page of the system, not of the console, and wildcards.
    EXPECT_EQ(text.find("locale"), std::string::npos);
    EXPECT_NE(text.find("The default code page is the system's ANSI code page, whatever the "
                        "console's\n(chcp) is"),
              std::string::npos);
    EXPECT_NE(text.find("A FILE with * or ?\nstands for the files it matches"), std::string::npos);

    const Output version = RunProgram(fxi2cat, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(std::string(version.out.begin(), version.out.end()).rfind("fxi2cat (Varnel) ", 0),
              0u);

    const Output bad = RunProgram(cat2fxi, {"--frobnicate"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unrecognized option '--frobnicate'"), std::string::npos);
}

// A program shown with its symbols goes to standard output as UTF-8, as the console shows it while
// the command runs, and the file stays as it was.
TEST(Commands, ShowAProgramAsUtf8AndLeaveTheFile) {
    const TempDir dir;
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10, 165, '2', 183, 13, 10});
    WriteBytes(dir / "p.txt", cat);
    const Output shown = RunProgram(cat2fxi, {"--show", dir / "p.txt"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, B("2\u2192A\r\n\u221A2\r\n"));
    const Output filtered = RunProgram(fxi2cat, {"--show"}, Converted(Direction::CatToFxi, cat));
    EXPECT_EQ(filtered.out, B("2\u2192A\r\n\u221A2\r\n"));
    EXPECT_EQ(ReadBytes(dir / "p.txt"), cat);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

// The characters of a UTF-8 or UTF-16 file stand for the bytes of the system's ANSI code page, or
// of the one given.
TEST(Commands, ConvertCharactersInTheSystemsCodePageOrTheOneGiven) {
    const unsigned page = SystemCodePage();
    EXPECT_EQ(page, IsSingleByteWindowsCodePage(::GetACP()) ? ::GetACP() : 1252u);
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10, 192, 183, 13, 10});
    const Bytes fxi = Converted(Direction::CatToFxi, cat);
    const TempDir dir;
    WriteBytes(dir / "p.txt", InEncoding(cat, TextEncoding::Utf8WithMark, page));
    WriteBytes(dir / "q.txt", InEncoding(cat, TextEncoding::Utf16Le, 1251));
    WriteBytes(dir / "arrow.txt", B("A\xC2\xB7\r\n\xE2\x98\x83"));
    EXPECT_EQ(RunProgram(cat2fxi, {dir / "p.txt"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), InEncoding(fxi, TextEncoding::Utf8WithMark, page));
    EXPECT_EQ(RunProgram(cat2fxi, {"--code-page=1251", dir / "q.txt"}).status, 0);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), InEncoding(fxi, TextEncoding::Utf16Le, 1251));

    const Output refused = RunProgram(cat2fxi, {dir / "arrow.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "cat2fxi: " + dir / "arrow.txt" +
                               ": line 2 holds \xE2\x98\x83 (U+2603), which is none of the "
                               "calculator's symbols and has no byte in code page " +
                               std::to_string(page) +
                               "; not converted (use --encoding=single-byte to convert it as "
                               "single-byte text).\r\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"arrow.txt", "p.txt", "q.txt"}));

    // The filter told to tell the encoding: from a pipe, kept in a temporary file meanwhile, and
    // from a file, read twice.
    const Bytes utf8 = InEncoding(cat, TextEncoding::Utf8, page);
    const Output piped = RunProgram(cat2fxi, {"--encoding=auto"}, utf8);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, InEncoding(fxi, TextEncoding::Utf8, page));
    WriteBytes(dir / "in.txt", utf8);
    const Output filed = RunOnFiles(cat2fxi, {"--encoding=auto"}, dir / "in.txt", dir / "out.txt");
    EXPECT_EQ(filed.status, 0);
    EXPECT_EQ(ReadBytes(dir / "out.txt"), InEncoding(fxi, TextEncoding::Utf8, page));
}

} // namespace
