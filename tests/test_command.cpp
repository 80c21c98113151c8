// The commands as built programs.
#include "support.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct Result {
    int status;
    std::string out, err;
};

// Runs the command line through the shell with input on standard input.
Result Shell(const std::string& command, const Bytes& input = {}) {
    const TempDir io;
    WriteBytes(io / "in", input);
    const std::string line = command + " <" + io / "in" + " >" + io / "out" + " 2>" + io / "err";
    const int status = std::system(line.c_str());
    const Bytes out = ReadBytes(io / "out");
    const Bytes err = ReadBytes(io / "err");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
            std::string(err.begin(), err.end())};
}

const std::string cat2fxi = CAT2FXI;
const std::string fxi2cat = FXI2CAT;

TEST(Commands, ConvertFilesInPlaceInTheOrderGiven) {
    const TempDir dir;
    WriteBytes(dir / "a.txt", B({'2', 135, 'A', 183, 13, 10}));
    WriteBytes(dir / "b.txt", B({165, 183, 10}));
    const Result r = Shell(cat2fxi + " " + dir / "a.txt" + " -- " + dir / "b.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadBytes(dir / "a.txt"), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(ReadBytes(dir / "b.txt"), B({134, 10}));

    EXPECT_EQ(Shell(fxi2cat + " " + dir / "a.txt").status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.txt"), B({'2', 135, 'A', 183, 13, 10}));
}

TEST(Commands, FilterStandardInputToStandardOutput) {
    const Bytes fxi = B({'2', 222, 'A', 13, 10, 'B', 26, 'C'});
    for (const std::string& args : {std::string(), std::string(" -")}) {
        const Result r = Shell(fxi2cat + args, fxi);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(B(r.out), B({'2', 135, 'A', 183, 13, 10, 'B'}));
    }
    EXPECT_EQ(B(Shell(cat2fxi, B({'2', 135, 'A', 183, 13, 10})).out), B({'2', 222, 'A', 13, 10}));
}

TEST(Commands, ReportEachFailureAndGoOn) {
    const TempDir dir;
    WriteBytes(dir / "ok.txt", B({135}));
    WriteBytes(dir / "ro.txt", B({135}), 0444);
    const Result r =
        Shell(cat2fxi + " " + dir / "missing.txt" + " " + dir / "ro.txt" + " " + dir / "ok.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cat2fxi: " + dir / "missing.txt" + ": File not found.\n" +
                         "cat2fxi: " + dir / "ro.txt" + ": File access denied.\n");
    EXPECT_EQ(ReadBytes(dir / "ok.txt"), B({222}));
    EXPECT_EQ(ReadBytes(dir / "ro.txt"), B({135}));
}

TEST(Commands, AFileSizeLimitIsReportedAsDiskFull) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", Bytes(200'000, 'A'));
    const Result r = Shell("ulimit -f 64; " + fxi2cat + " " + dir / "p.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fxi2cat: " + dir / "p.txt" + ": Disk full.\n");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), Bytes(200'000, 'A'));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(Commands, OptionsAndUsageErrors) {
    const Result help = Shell(cat2fxi + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: cat2fxi [OPTION]... [FILE]..."), std::string::npos);
    EXPECT_NE(Shell(fxi2cat + " -h").out.find("from FXI text to CAT text"), std::string::npos);

    const Result version = Shell(fxi2cat + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("fxi2cat (Varnel) ", 0), 0u);
    EXPECT_NE(version.out.find("\nLicense " VARNEL_LICENSE ": "), std::string::npos);

    const Result bad = Shell(cat2fxi + " --frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unrecognized option '--frobnicate'"), std::string::npos);

    // After "--" a name that looks like an option is a file.
    const TempDir dir;
    WriteBytes(dir / "-h", B({135}));
    EXPECT_EQ(Shell("cd " + dir.path() + " && " + cat2fxi + " -- -h").status, 0);
    EXPECT_EQ(ReadBytes(dir / "-h"), B({222}));
}

} // namespace
