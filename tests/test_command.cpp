// The commands as built programs.
#include "conversion_checks.h"
#include "encoded_text.h"
#include "support.h"
#include "version.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a finished shell line left behind. status is the exit status, or -1 where the shell did not
// exit by itself, for example when a signal ended it. Both streams are kept as strings, so a test
// that compares codes above 127 wraps out in B().
struct Result {
    int status;
    std::string out, err;
};

// Runs the command line through the shell with input on standard input.
Result Shell(const std::string& command, const Bytes& input = {}) {
    // The stream files get a folder of their own, so they do not turn up when a test lists its
    // folder to look for leftovers. The folder goes when this function returns, which is why out
    // and err are read into the result first.
    const TempDir io;
    WriteBytes(io / "in", input);
    // The redirections stand behind the whole line, so in a list such as "cd x && command" the
    // shell applies them to the last command; a caller that needs them for the whole list puts it
    // in brackets. Names go in without quotes, so a path must hold no blank or character special
    // to the shell.
    const std::string line = command + " <" + io / "in" + " >" + io / "out" + " 2>" + io / "err";
    const int status = std::system(line.c_str());
    const Bytes out = ReadBytes(io / "out");
    const Bytes err = ReadBytes(io / "err");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
            std::string(err.begin(), err.end())};
}

// The names directly in folder, without their path. A directory iterator promises no order, so
// they are sorted to compare equal to a written list. TempDir::Names lists a test's main folder;
// this one takes a folder inside it too.
std::vector<std::string> ListOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes Repeated(const Bytes& piece, std::size_t times) {
    Bytes bytes;
    for (std::size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

// Each must be a path that works from any folder, since some tests change folder before they run
// it, and must name the program alone, without options, since execl and copy_file are given it as
// well as the shell.
const std::string cat2fxi = CAT2FXI;
const std::string fxi2cat = FXI2CAT;

TEST(Commands, ConvertFilesInPlaceInTheOrderGiven) {
    const TempDir dir;
    WriteBytes(dir / "a.txt", B({'2', 135, 'A', 183, 13, 10}));
    WriteBytes(dir / "b.txt", B({165, 183, 10}));
    // The / of TempDir binds tighter than +, so each path is whole before it is joined to the
    // line. The "--" stands between the two names to show that the names before it are converted
    // as well as those after.
    const Result r = Shell(cat2fxi + " " + dir / "a.txt" + " -- " + dir / "b.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadBytes(dir / "a.txt"), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(ReadBytes(dir / "b.txt"), B({134, 10}));

    // The way back restores the newline symbol: 13 follows 'A', which is no line end, so 183 goes
    // in front of it; 10 follows 13, so it gets none. CR LF thus gains one symbol, not two.
    EXPECT_EQ(Shell(fxi2cat + " " + dir / "a.txt").status, 0);
    EXPECT_EQ(ReadBytes(dir / "a.txt"), B({'2', 135, 'A', 183, 13, 10}));
}

TEST(Commands, FilterStandardInputToStandardOutput) {
    // Byte 26 ends the text: neither it nor the 'C' behind it may come out. 'B' has no line end
    // after it, so no 183 is added there.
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
    // There is no exception for root here: a file without write permission must be refused whoever
    // runs the tests, although the system itself would let root write it.
    WriteBytes(dir / "ro.txt", B({135}), 0444);
    // The one good file comes last, so its conversion shows that the two failures before it did
    // not stop the run. One failure is enough for status 1, and the messages keep the order of the
    // names.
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
    // The limit's unit is 512 or 1024 bytes, depending on the shell, so it is 32 or 64 KiB;
    // 200,000 bytes exceed either. By default the system ends a process that writes past this
    // limit with a signal, so status 1 and a message also show that the command outlives it.
    const Result r = Shell("ulimit -f 64; " + fxi2cat + " " + dir / "p.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fxi2cat: " + dir / "p.txt" + ": Disk full.\n");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), Bytes(200'000, 'A'));
    // The partly written copy must be gone after the failure, not only the old text kept.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(Commands, OptionsAndUsageErrors) {
    const Result help = Shell(cat2fxi + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: cat2fxi [OPTION]... [FILE]..."), std::string::npos);
    EXPECT_NE(Shell(fxi2cat + " -h").out.find("from FXI text to CAT text"), std::string::npos);

    const Result version = Shell(fxi2cat + " --version");
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match at the start alone, so this asks that the output begins with
    // the name, whatever version follows.
    EXPECT_EQ(version.out.rfind("fxi2cat (Varnel) ", 0), 0u);
    EXPECT_NE(version.out.find("\nLicense " VARNEL_LICENSE ": "), std::string::npos);

    // Status 2 is for a command line that cannot be understood; a file that could not be converted
    // gives 1.
    const Result bad = Shell(cat2fxi + " --frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unrecognized option '--frobnicate'"), std::string::npos);

    // After "--" a name that looks like an option is a file.
    const TempDir dir;
    // The file must be named without its folder to look like an option, so the command is run from
    // inside the folder.
    WriteBytes(dir / "-h", B({135}));
    EXPECT_EQ(Shell("cd " + dir.path() + " && " + cat2fxi + " -- -h").status, 0);
    EXPECT_EQ(ReadBytes(dir / "-h"), B({222}));
}

TEST(Commands, LeaveTheWrongFileAloneUnlessForced) {
    const TempDir dir;
    // Each file meets another rule. This one has a line end but no 183 in front of it, so it is
    // taken for converted text. The next holds a 0, which rules out program text even though its
    // line end is marked. The third has 183 before its 10 and is converted.
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    const Bytes odd = B({'2', 0, 183, 13, 10});
    WriteBytes(dir / "fxi.txt", fxi);
    WriteBytes(dir / "odd.txt", odd);
    WriteBytes(dir / "cat.txt", B({135, 183, 10}));
    const Result r =
        Shell(cat2fxi + " " + dir / "fxi.txt" + " " + dir / "odd.txt" + " " + dir / "cat.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cat2fxi: " + dir / "fxi.txt" +
                         ": looks like FXI text already; not converted (use --force to convert "
                         "anyway).\n" +
                         "cat2fxi: " + dir / "odd.txt" +
                         ": is not program text; not converted (use --force to convert anyway).\n");
    EXPECT_EQ(ReadBytes(dir / "fxi.txt"), fxi);
    EXPECT_EQ(ReadBytes(dir / "odd.txt"), odd);
    EXPECT_EQ(ReadBytes(dir / "cat.txt"), B({222, 10}));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"cat.txt", "fxi.txt", "odd.txt"}));

    // Both spellings of the option, the second between file names, where options must be accepted
    // too.
    const Result forced = Shell(cat2fxi + " --force " + dir / "fxi.txt" + " -f " + dir / "odd.txt");
    EXPECT_EQ(forced.status, 0);
    // A forced second conversion is not harmless: 222, which came from 135, is itself a code that
    // the conversion changes, and becomes 244. The check that --force turns off guards against
    // this.
    EXPECT_EQ(ReadBytes(dir / "fxi.txt"), B({'2', 244, 'A', 13, 10}));
    EXPECT_EQ(ReadBytes(dir / "odd.txt"), B({'2', 0, 13, 10}));
    // The filter converts without a check.
    EXPECT_EQ(B(Shell(fxi2cat, B({'A', 183, 10})).out), B({'A', 183, 183, 10}));
}

TEST(Commands, ConvertManyFilesAsEachWouldBeAlone) {
    const TempDir dir;
    const Bytes cat = B({135, 183, 10});
    const Bytes fxi = B({222, 10});
    ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "full").c_str(), 0755), 0);
    // Only root can mount the small file system. For other users, or where mounting fails, "full"
    // stays an ordinary folder and its file is expected to convert like the rest, so each later
    // check of it depends on small.
    const bool small =
        RunningAsRoot() && ::mount("tmpfs", (dir / "full").c_str(), "tmpfs", 0, "size=64k") == 0;
    for (const char* name : {"a/1.txt", "b/2.txt", "a/3.txt", "b/locked.txt"}) {
        WriteBytes(dir / name, cat);
    }
    WriteBytes(dir / "a/fxi.txt", fxi);
    // Its converted copy does not fit beside it.
    const Bytes big = Repeated(cat, 14'000);
    // 14,000 times 3 bytes make 42,000. Without the 183s the copy needs 28,000 more, together
    // 70,000, and the file system holds 65,536. The original alone must fit, or the test could not
    // write it.
    WriteBytes(dir / "full/big.txt", small ? big : cat);
    // Held as a conversion under way holds it.
    const int locked = ::open((dir / "b/locked.txt").c_str(), O_RDONLY);
    // The lock lasts as long as this descriptor is open, so the descriptor is closed only after
    // the command has ended.
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    const Result r = Shell("cd " + dir.path() + " && " + cat2fxi +
                           " a/1.txt a/fxi.txt a/missing.txt b/locked.txt full/big.txt b/2.txt "
                           "a/3.txt");
    ::close(locked);
    EXPECT_EQ(r.status, 1);
    // The names alternate between folders, and good files stand among bad ones, yet the messages
    // must come in the order of the command line, however the command groups its work.
    EXPECT_EQ(r.err, "cat2fxi: a/fxi.txt: looks like FXI text already; not converted (use --force "
                     "to convert anyway).\n"
                     "cat2fxi: a/missing.txt: File not found.\n"
                     "cat2fxi: b/locked.txt: I/O error 32.\n" +
                         std::string(small ? "cat2fxi: full/big.txt: Disk full.\n" : ""));
    for (const char* name : {"a/1.txt", "b/2.txt", "a/3.txt"}) {
        EXPECT_EQ(ReadBytes(dir / name), fxi) << name;
    }
    EXPECT_EQ(ReadBytes(dir / "a/fxi.txt"), fxi);
    EXPECT_EQ(ReadBytes(dir / "b/locked.txt"), cat);
    EXPECT_EQ(ReadBytes(dir / "full/big.txt"), small ? big : fxi);
    EXPECT_EQ(ListOf(dir / "a"), (std::vector<std::string>{"1.txt", "3.txt", "fxi.txt"}));
    EXPECT_EQ(ListOf(dir / "b"), (std::vector<std::string>{"2.txt", "locked.txt"}));
    EXPECT_EQ(ListOf(dir / "full"), std::vector<std::string>{"big.txt"});
    // The file system must be unmounted before dir goes, since a folder that something is mounted
    // on cannot be removed.
    if (small) {
        ::umount((dir / "full").c_str());
    }
}

std::string Numbered(int i) {
    std::string name = std::to_string(i);
    name += ".txt";
    return name;
}

TEST(Commands, ConvertMoreFilesThanAGroupHolds) {
    // With the usual limit of open files, a low one, and a low one that may be raised.
    for (const std::string limit : {"", "ulimit -n 32; ", "ulimit -S -n 32; "}) {
        const TempDir dir;
        // Plain "ulimit -n" lowers the hard limit along with the soft one, so the command has to
        // manage with 32 descriptors; with -S it may raise the soft limit again. In both cases 300
        // files are far too many to hold open together.
        std::string line = limit + cat2fxi;
        for (int i = 0; i < 300; ++i) {
            const std::string name = dir / Numbered(i);
            // The first byte varies with the number, '7' for file 137 for example, so that text
            // written to the wrong file shows up unless the two numbers end in the same digit.
            WriteBytes(name, B({'0' + i % 10, 135, 183, 10}));
            line += " " + name;
        }
        // The second name is given last, 300 names after the first, so the command must remember
        // files over the whole run to notice that they are the same.
        ASSERT_EQ(::link((dir / "0.txt").c_str(), (dir / "again.txt").c_str()), 0);
        const Result r = Shell(line + " " + dir / "again.txt");
        EXPECT_EQ(r.status, 0) << limit;
        EXPECT_EQ(r.err, "cat2fxi: " + dir / "again.txt" + ": same file as " + dir / "0.txt" +
                             "; converted once\n");
        for (int i = 0; i < 300; ++i) {
            EXPECT_EQ(ReadBytes(dir / Numbered(i)), B({'0' + i % 10, 222, 10})) << limit;
        }
        // The 300 files and the link: no temporary copy may be left.
        EXPECT_EQ(dir.Names().size(), 301u);
    }
}

TEST(Commands, SayWhatTheyFoundAndWhatTheyDid) {
    const TempDir dir;
    WriteBytes(dir / "fxi.txt", B({'2', 222, 'A', 13, 10}));
    // A second name of a file that was refused: its message has to say "not converted", where that
    // of a converted file says "converted once".
    ASSERT_EQ(::link((dir / "fxi.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    // All that follows the first 26 counts, the closing 26 included: 'G', 'I', 'F' and 26 are the
    // 4 bytes of the message. Had only 26s followed, it would be mere padding and no reason to
    // refuse.
    WriteBytes(dir / "padded.txt", B({135, 183, 10, 26, 'G', 'I', 'F', 26}));
    WriteBytes(dir / "p.txt", B({135, 183, 10}));
    // The name the command uses for its copy is the file's name with "contmp" added. One that
    // exists may be the last good text after an interruption, so the test expects both files
    // untouched.
    WriteBytes(dir / "p.txtcontmp", B({222, 10}));
    const Result r =
        Shell("cd " + dir.path() + " && " + cat2fxi + " fxi.txt hard.txt padded.txt p.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cat2fxi: fxi.txt: looks like FXI text already; not converted (use --force to "
                     "convert anyway).\n"
                     "cat2fxi: hard.txt: same file as fxi.txt; not converted\n"
                     "cat2fxi: padded.txt: has 4 bytes after its end-of-text byte 0x1A, which "
                     "converting drops; not converted (use --force to convert anyway).\n"
                     "cat2fxi: p.txt: p.txtcontmp is there already; if an interrupted "
                     "conversion left it, it holds the file's converted or old text. Move it away "
                     "or delete it, then convert again.\n");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), B({135, 183, 10}));
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), B({222, 10}));
}

TEST(Commands, SayWhenASetIdBitCouldNotBeKept) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root, to make a file of another user";
    }
    // The folder is opened to everyone so that the other user can create and rename files in it; a
    // new temporary folder normally belongs to its maker alone.
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    WriteBytes(dir / "p.txt", B({135, 183, 10}));
    // The owner is changed before the mode is set, because on Linux changing the owner can clear
    // the set-user-id bit. In 04766 the last 6 lets users who are neither the owner nor in the
    // group read and write the file.
    ASSERT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, NobodyId), 0);
    ASSERT_EQ(::chmod((dir / "p.txt").c_str(), 04766), 0);
    // Another user, who may write the file but not set its mode.
    const Result r =
        Shell("setpriv --reuid=4322 --regid=4322 --clear-groups " + cat2fxi + " " + dir / "p.txt");
    // The lost bit is worth a message but is no failure: the text was converted, so the status
    // stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "cat2fxi: " + dir / "p.txt" + ": set-user-id bit could not be kept.\n");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), B({222, 10}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "p.txt").c_str(), &st), 0);
    // 04766 without the set-user-id bit is 0766; all other permissions must have been carried
    // over.
    EXPECT_EQ(st.st_mode & 07777, 0766u);
}

TEST(Commands, ConvertAFileNamedTwiceOnce) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", B({135, 183, 10}));
    ASSERT_EQ(::link((dir / "p.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    // The target is relative to the link's own folder, so the link works from wherever the command
    // is run.
    ASSERT_EQ(::symlink("p.txt", (dir / "soft.txt").c_str()), 0);
    // With -f the check for converted text cannot hide a mistake: if the file were converted again
    // under its second name, 222 would turn into 244 and the last check would fail.
    const Result r =
        Shell(cat2fxi + " -f " + dir / "p.txt" + " " + dir / "hard.txt" + " " + dir / "soft.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "cat2fxi: " + dir / "hard.txt" + ": same file as " + dir / "p.txt" +
                         "; converted once\n" + "cat2fxi: " + dir / "soft.txt" + ": same file as " +
                         dir / "p.txt" + "; converted once\n");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), B({222, 10}));
}

TEST(Commands, RefuseToFilterAFileIntoItself) {
    const TempDir dir;
    WriteBytes(dir / "f", B({135, 183, 10}));
    const std::string f = dir / "f";
    // Shell would add its own redirections behind these and override them, so the line is run
    // directly. It appends with >> because > would empty the file before the command could read
    // it.
    const int status = std::system((cat2fxi + " <" + f + " >>" + f + " 2>" + dir / "err").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadBytes(dir / "err"), B("cat2fxi: -: input file is output file.\n"));
    EXPECT_EQ(ReadBytes(f), B({135, 183, 10}));
}

TEST(Commands, AnswersThatCannotBeWrittenAreErrors) {
    for (const char* redirect : {" >/dev/full", " >&-"}) {
        for (const char* option : {" --help", " --version"}) {
            // The brackets keep the redirection under test with the command; Shell's own then
            // applies to the subshell around it. Without them Shell's >out, coming later, would
            // win. /dev/full fails each write as a full disk would, and >&- starts the command
            // with no standard output at all.
            const Result r = Shell("(" + fxi2cat + option + redirect + ")");
            EXPECT_EQ(r.status, 1) << redirect << option;
            // Only the start is compared, since the rest is the system's reason and differs
            // between the two redirections.
            EXPECT_EQ(r.err.rfind("fxi2cat: write error: ", 0), 0u) << r.err;
        }
    }
}

TEST(Commands, WaitForAStandardOutputThatDoesNotBlock) {
    const TempDir dir;
    const Bytes text(1'000'000, 135); // far more than a pipe holds
    WriteBytes(dir / "in", text);
    int out[2];
    // O_NONBLOCK is set on both ends, but each end has its own flags. Clearing it on the reading
    // end below lets the test wait for data, while the command still gets an error instead of a
    // wait whenever the pipe is full.
    ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child uses bare system calls up to execl and leaves with _exit, so nothing of the test
    // program runs on in it. Status 127 for a failed start then fails the check of the status.
    if (pid == 0) {
        const int in = ::open((dir / "in").c_str(), O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::execl(cat2fxi.c_str(), "cat2fxi", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, 0);
    ::usleep(100'000); // let it find the pipe full
    std::size_t got = 0;
    bool right = true;
    std::uint8_t buffer[65536];
    // The loop ends when no process holds the writing end any more, so the parent had to close its
    // own copy first; otherwise read would wait for ever after the command had ended.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0; got += std::size_t(n)) {
        // The result is gathered in a flag and checked once, so a wrong stream gives one failure
        // and not one for each piece read.
        right = right && std::all_of(buffer, buffer + n, [](std::uint8_t b) { return b == 222; });
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, text.size());
    EXPECT_TRUE(right);
}

// The characters of a UTF-8 file stand for the bytes of the code page given: 192 is the letter
// U+0410 in Windows-1251, which Windows-1252 has no byte for.
TEST(Commands, ConvertUtf8FilesThroughTheCodePageGiven) {
    const TempDir dir;
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10, 192, 183, 13, 10});
    const Bytes utf8 = InEncoding(cat, TextEncoding::Utf8, 1251);
    WriteBytes(dir / "p.txt", utf8);
    for (const std::string& force : {std::string(), std::string(" --force")}) {
        const Result refused = Shell(cat2fxi + force + " " + dir / "p.txt");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "cat2fxi: " + dir / "p.txt" +
                                   ": line 2 holds \xD0\x90 (U+0410), which is none of the "
                                   "calculator's symbols and has no byte in code page 1252; not "
                                   "converted (use --encoding=single-byte to convert it as "
                                   "single-byte text).\n");
        EXPECT_EQ(ReadBytes(dir / "p.txt"), utf8);
    }
    const Result r = Shell(cat2fxi + " --code-page=1251 " + dir / "p.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(dir / "p.txt"),
              InEncoding(Converted(Direction::CatToFxi, cat), TextEncoding::Utf8, 1251));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});

    // A number that is no supported code page, one with a letter behind it, an empty one, and
    // encoding names that differ from the accepted ones in a hyphen or in case: each is a usage
    // error, with status 2.
    for (const char* bad : {"--code-page=437", "--code-page=1252x", "--code-page=",
                            "--encoding=utf8", "--encoding=", "--encoding=UTF-16LE"}) {
        const Result usage = Shell(cat2fxi + " " + bad + " " + dir / "p.txt");
        EXPECT_EQ(usage.status, 2) << bad;
        EXPECT_NE(usage.err.find("Try 'cat2fxi --help'"), std::string::npos) << bad;
    }
}

// Options are taken as every other command of the system takes them: an option's argument as
// the next argument, a long option by an unambiguous start of its name, short options grouped.
TEST(Commands, TakeOptionsInEachFormOfTheSystemsCommands) {
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10, 192, 183, 13, 10});
    const Bytes fxi = Converted(Direction::CatToFxi, cat);
    // 192 is U+0410 in Windows-1251, which Windows-1252, the default, has no byte for.
    const Bytes utf8 = InEncoding(cat, TextEncoding::Utf8, 1251);
    // The shortened names each fit a single option. "--enc=single-byte" shows by its result that
    // UTF-8 input was converted byte by byte, and "--fo" that text already converted was accepted.
    // In "-fh" the help wins and the file stays as it was.
    const struct {
        std::string options;
        Bytes before, after;
        std::string out; // how it begins
    } cases[] = {
        {"--code-page 1251", utf8, InEncoding(fxi, TextEncoding::Utf8, 1251), ""},
        {"--code 1251", utf8, InEncoding(fxi, TextEncoding::Utf8, 1251), ""},
        {"--enc=single-byte", utf8, Converted(Direction::CatToFxi, utf8), ""},
        {"--fo", fxi, Converted(Direction::CatToFxi, fxi), ""},
        {"-fh", cat, cat, "Usage: cat2fxi [OPTION]... [FILE]...\n"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", c.before);
        const Result r = Shell(cat2fxi + " " + c.options + " " + dir / "p.txt");
        EXPECT_EQ(r.status, 0) << c.options;
        EXPECT_EQ(r.err, "") << c.options;
        // Only as many characters as the case gives are compared, so an empty out makes no demand
        // on the output.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.options;
        EXPECT_EQ(ReadBytes(dir / "p.txt"), c.after) << c.options;
    }
    const Result missing = Shell(cat2fxi + " --code-page");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "cat2fxi: option '--code-page' requires an argument\n"
                           "Try 'cat2fxi --help' for more information.\n");
    // -f is known and -x is not, so the message must name the one bad letter and not the whole
    // group.
    const Result grouped = Shell(cat2fxi + " -fx");
    EXPECT_EQ(grouped.status, 2);
    EXPECT_EQ(grouped.err, "cat2fxi: unrecognized option '-x'\n"
                           "Try 'cat2fxi --help' for more information.\n");
}

TEST(Commands, FilterByteForByteUnlessToldToTellTheEncoding) {
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const Bytes utf8 = InEncoding(cat, TextEncoding::Utf8, 1252);
    // Without --encoding the filter takes even valid UTF-8 as single bytes, unlike a file named on
    // the command line, whose encoding is told first.
    EXPECT_EQ(B(Shell(cat2fxi, utf8).out), Converted(Direction::CatToFxi, utf8));
    const Result r = Shell(cat2fxi + " --encoding=auto", utf8);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(B(r.out), InEncoding(Converted(Direction::CatToFxi, cat), TextEncoding::Utf8, 1252));

    const Result arrow =
        Shell(cat2fxi + " --encoding=auto", B("A\xC2\xB7\r\nB\xE2\x98\x83\xC2\xB7\r\n"));
    EXPECT_EQ(arrow.status, 1);
    // The first line could be converted, yet nothing may come out: the whole text has to be
    // examined before the first byte is written.
    EXPECT_EQ(arrow.out, "");
    EXPECT_EQ(arrow.err, "cat2fxi: -: line 2 holds \xE2\x98\x83 (U+2603), which is none of the "
                         "calculator's symbols and has no byte in code page 1252; not converted "
                         "(use --encoding=single-byte to convert it as single-byte text).\n");

    // Told first, then converted: from a file, from where it stands in it, and from a pipe, which
    // is kept in a file meanwhile. Bytes of no UTF-8 are single-byte text.
    Bytes after = B("xyz");
    // dd takes "xyz" off the front, and with bs=1 it reads exactly those 3 bytes. It shares the
    // file position with the command after it, so a command that went back to the start of the
    // file to read it again, and not to where it began, would put out "xyz" too.
    after.insert(after.end(), utf8.begin(), utf8.end());
    const std::string skip = "dd bs=1 count=3 of=/dev/null status=none; ";
    const Bytes fxi = InEncoding(Converted(Direction::CatToFxi, cat), TextEncoding::Utf8, 1252);
    for (const std::string& line : {"(" + skip + cat2fxi + " --encoding=auto)",
                                    "(" + skip + "cat | " + cat2fxi + " --encoding=auto)"}) {
        const Result told = Shell(line, after);
        EXPECT_EQ(told.status, 0) << line;
        EXPECT_EQ(told.err, "") << line;
        EXPECT_EQ(B(told.out), fxi) << line;
    }
    // 0xC2 opens a two-byte UTF-8 character, but 'A' cannot continue it, and 0xFF occurs nowhere
    // in UTF-8, so the text counts as single-byte.
    const Bytes single = B({'2', 0xC2, 'A', 183, 13, 10, 0xFF});
    EXPECT_EQ(B(Shell("cat | " + cat2fxi + " --encoding=auto", single).out),
              Converted(Direction::CatToFxi, single));
    // A single byte is half a UTF-16 unit, so there is no whole character to convert and nothing
    // comes out.
    EXPECT_EQ(B(Shell(cat2fxi + " --encoding=utf-16le", Bytes(utf8.begin(), utf8.begin() + 1)).out),
              B(""));
}

// A device on standard input that can be read again, whose size says nothing of its length, is
// read to its end as a pipe is.
TEST(Commands, FilterADeviceToldToTellTheEncoding) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "a loop device needs root";
    }
    const TempDir dir;
    // 1024 times 6 bytes are 6144, exactly 12 sectors of 512. A loop device has whole sectors
    // only, so another length could lose its tail. Each piece loses its 183, which leaves the 5 *
    // 1024 bytes expected below.
    WriteBytes(dir / "disk.img", Repeated(B({'2', 135, 'A', 183, 13, 10}), 1024));
    const Result loop = Shell("losetup -f --show " + dir / "disk.img");
    std::string device = loop.out.substr(0, loop.out.find('\n'));
    if (loop.status != 0 || device.empty()) {
        GTEST_SKIP() << "no loop device here: " << loop.err;
    }
    // Where the locale's character set is UTF-8, ASCII is taken for it: the text is read as
    // characters then.
    const Result told = Shell("(LC_ALL=C.UTF-8 " + cat2fxi + " --encoding=auto <" + device + ")");
    const Result plain = Shell("(" + cat2fxi + " <" + device + ")");
    // The device is released before the checks and before dir goes, so a failed check leaves no
    // loop device in use.
    Shell("losetup -d " + device);
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(plain.out.size(), 5u * 1024);
    EXPECT_EQ(told.out.size(), plain.out.size());
    // Compared inside EXPECT_TRUE so that a difference does not print thousands of unreadable
    // bytes.
    EXPECT_TRUE(told.out == plain.out);
}

// Single-byte text whose symbol codes happen to form UTF-8, such as DB A1 (U+06E1), C5 8B (U+014B)
// or D3 A1, is converted as bytes; a text is read as named, and a refusal says how to read it as
// single-byte text.
TEST(Commands, ConvertAsTheEncodingIsToldOrNamed) {
    const TempDir dir;
    const std::string file = dir / "p.txt";
    // The last two texts are valid UTF-8 from start to end, so validity alone cannot decide. The
    // first is not: its B7 is a continuation byte with no character to continue.
    const struct {
        const char* command;
        Bytes text;
    } ambiguous[] = {
        {"cat2fxi", B("A\xDB\xA1\xB7\r\n")},
        {"fxi2cat", B("\xC5\x8BX\r\n")},
        {"fxi2cat", B("A\xDB\xA1\xD3\xA1")},
    };
    for (const auto& c : ambiguous) {
        WriteBytes(file, c.text);
        const Result r =
            Shell((c.command == std::string("cat2fxi") ? cat2fxi : fxi2cat) + " " + file);
        EXPECT_EQ(r.status, 0) << r.err;
        const Direction direction =
            c.command == std::string("cat2fxi") ? Direction::CatToFxi : Direction::FxiToCat;
        EXPECT_EQ(ReadBytes(file), Converted(direction, c.text));
    }

    // The literal is split because a hex escape takes in every hex digit after it: unsplit, \xA1
    // would swallow the 'A'. E2 80 A1 is U+2021, the character of byte 135 in Windows-1252 and so
    // a calculator symbol, and here the text is taken for UTF-8.
    const Bytes utf8 = B("2\xE2\x80\xA1"
                         "A\xDB\xA1\xC2\xB7\r\n");
    WriteBytes(file, utf8);
    const Result refused = Shell(cat2fxi + " " + file);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "cat2fxi: " + file +
                               ": line 1 holds \xDB\xA1 (U+06E1), which is none of the "
                               "calculator's symbols and has no byte in code page 1252; not "
                               "converted (use --encoding=single-byte to convert it as "
                               "single-byte text).\n");
    EXPECT_EQ(ReadBytes(file), utf8);
    EXPECT_EQ(Shell(cat2fxi + " --encoding=single-byte " + file).status, 0);
    EXPECT_EQ(ReadBytes(file), Converted(Direction::CatToFxi, utf8));

    const Bytes bytes = B({'2', 135, 'A', 183, 13, 10});
    WriteBytes(file, bytes);
    // Left to itself the command would convert these bytes as single-byte text. The named encoding
    // is binding, so 135, which cannot begin a UTF-8 character, is an error, and the file stays as
    // it is.
    const Result notUtf8 = Shell(cat2fxi + " --encoding=utf-8 " + file);
    EXPECT_EQ(notUtf8.status, 1);
    EXPECT_EQ(notUtf8.err,
              "cat2fxi: " + file + ": line 1 holds bytes that are not UTF-8; not converted.\n");
    EXPECT_EQ(ReadBytes(file), bytes);

    // UTF-16 without a mark, as named; it stays without one.
    const Bytes utf16 = B({'2', 0, 0x21, 0x20, 'A', 0, 0xB7, 0, 13, 0, 10, 0});
    WriteBytes(file, utf16);
    EXPECT_EQ(Shell(cat2fxi + " --encoding=utf-16le " + file).status, 0);
    EXPECT_EQ(ReadBytes(file), B({'2', 0, 0xDE, 0, 'A', 0, 13, 0, 10, 0}));
}

// A file of ASCII alone gets the characters that converting puts in as the system's text is
// written: UTF-8 where the locale's character set is UTF-8, the code page's bytes otherwise.
TEST(Commands, AsciiAloneTakesTheLocalesEncoding) {
    const TempDir dir;
    const std::string file = dir / "p.txt";
    // LC_ALL outranks LC_CTYPE, and that outranks LANG; an empty LC_ALL counts as unset, which the
    // second case needs. The last two cases set the locale against a named encoding, and the name
    // wins. B7 is the newline symbol added before CR, and C2 B7 the same in UTF-8.
    const struct {
        std::string settings;
        Bytes converted;
    } cases[] = {
        {"LC_ALL=C.UTF-8 " + fxi2cat, B("Disp 1\xC2\xB7\r\n")},
        {"LC_ALL= LC_CTYPE=en_US.utf8 LANG=C " + fxi2cat, B("Disp 1\xC2\xB7\r\n")},
        {"LC_ALL=C " + fxi2cat, B("Disp 1\xB7\r\n")},
        {"LC_ALL=POSIX LANG=C.UTF-8 " + fxi2cat, B("Disp 1\xB7\r\n")},
        {"LC_ALL=C.UTF-8 " + fxi2cat + " --encoding=single-byte", B("Disp 1\xB7\r\n")},
        {"LC_ALL=C " + fxi2cat + " --encoding=utf-8", B("Disp 1\xC2\xB7\r\n")},
    };
    for (const auto& c : cases) {
        WriteBytes(file, B("Disp 1\r\n"));
        const Result r = Shell(c.settings + " " + file);
        EXPECT_EQ(r.status, 0) << c.settings << ": " << r.err;
        EXPECT_EQ(ReadBytes(file), c.converted) << c.settings;
    }
}

} // namespace

// Converting a UTF-8 or UTF-16 file takes nothing from the system that the statically linked
// command runs on: not even the C library's conversion modules, which a system of another glibc
// holds in another version, and an empty root folder none at all.
TEST(Commands, ConvertUtf8AndUtf16FilesWithoutTheSystemsConversionModules) {
    const TempDir root;
    // The copy is made while the program's usual path can still be reached; copy_file takes the
    // permissions along, so the copy can be run.
    std::filesystem::copy_file(cat2fxi, root / "cat2fxi");
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const TextEncoding encodings[] = {TextEncoding::Utf8, TextEncoding::Utf16Le};
    WriteBytes(root / "0.txt", InEncoding(cat, encodings[0], 1252));
    WriteBytes(root / "1.txt", InEncoding(cat, encodings[1], 1252));
    const pid_t child = ::fork();
    if (child == 0) {
        // The file for the messages is opened by its full path, which no longer leads there once
        // the root has changed. chdir follows chroot because chroot leaves the current folder
        // alone, and the two file names are relative.
        const int err = ::open((root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || ::dup2(err, 2) < 0 || ::chroot(root.path().c_str()) != 0 ||
            ::chdir("/") != 0) {
            ::_exit(100);
        }
        ::execl("/cat2fxi", "cat2fxi", "0.txt", "1.txt", nullptr);
        ::_exit(101); // linked dynamically, as for the sanitizers
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's own statuses tell a system that cannot run the test from a command that failed:
    // 100 where the new root could not be set up, 101 where the program could not be started in
    // it.
    if (WEXITSTATUS(status) == 100 || WEXITSTATUS(status) == 101) {
        GTEST_SKIP() << (WEXITSTATUS(status) == 100 ? "needs root to change the root folder"
                                                    : "needs cat2fxi linked statically");
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes err = ReadBytes(root / "err");
    EXPECT_EQ(std::string(err.begin(), err.end()), "");
    for (const int i : {0, 1}) {
        EXPECT_EQ(ReadBytes(root / (std::to_string(i) + ".txt")),
                  InEncoding(Converted(Direction::CatToFxi, cat), encodings[i], 1252));
    }
}

namespace {

// A random program as the editors write it: short lines of printable ASCII with about one symbol
// in ten, the first a symbol (shown, FXI text of ASCII alone would look like FXI text still), CR LF
// line ends, in CAT text each after a newline symbol, now and then one more newline symbol amid a
// line (in front of its end, it would mark the text shown as CAT text); FXI text without the ASCII
// power sign, which it writes as 168.
Bytes EditorsProgram(std::mt19937& random, bool cat) {
    Bytes text;
    const int lines = 1 + static_cast<int>(random() % 8);
    for (int line = 0; line < lines; ++line) {
        // i counts down from at most 19 to 0, so a line has 1 to 20 characters before its end, and
        // i == 0 marks the last one.
        for (int i = static_cast<int>(random() % 20); i >= 0; --i) {
            // ' ' + 0 to 94 gives 32 to 126, all of printable ASCII.
            const std::uint8_t ascii = static_cast<std::uint8_t>(' ' + random() % 95);
            // tokarr holds pairs, the CAT code first and the FXI code second. Adding !cat picks
            // the side: pair 3 is entry 6 for CAT text and entry 7 for FXI text.
            if (random() % 10 == 0 || text.empty()) {
                text.push_back(
                    static_cast<std::uint8_t>(tokarr[2 * (random() % NoOfPairs) + !cat]));
            } else if (cat && i > 0 && random() % 50 == 0) { // not in front of the line end
                text.push_back(NewlineSymbol);
            } else {
                text.push_back(cat || ascii != '^' ? ascii : '~');
            }
        }
        if (cat) {
            text.push_back(NewlineSymbol);
        }
        text.insert(text.end(), {'\r', '\n'});
    }
    return text;
}

} // namespace

// A program shown with its symbols, as the command's own source reads it, from a file or a
// stream, without the newline symbols; the file stays exactly as it was.
TEST(Commands, ShowAProgramWithItsSymbolsAndLeaveTheFileAsItIs) {
    const TempDir dir;
    const Bytes cat = B({'"', 'A', '"', '?', 135, 'A', 183, 13, 10,  '2', 165,
                         154, 172, 'X', 183, 'Y', 183, 13,  10, 145, 94});
    // The 183 between X and Y stands amid a line and is text, shown as U+00B7; the two in front of
    // CR LF only mark line ends and are left out. 145 is no symbol of the calculator and is shown
    // as Windows-1252 has it, U+2018.
    const std::string shown = "\"A\"?\u2192A\r\n2\u221A\u03C0\u2260X\u00B7Y\r\n\u2018^";
    const Bytes fxi = B({'2', 222, 'A', 13, 10, 134, 208, 168, 240});
    const std::string fxiShown = "2\u2192A\r\n\u221A\u03C0^\u00F0";
    WriteBytes(dir / "cat.txt", cat);
    WriteBytes(dir / "fxi.txt", fxi);
    const struct {
        std::string line;
        Bytes input;
        std::string out;
    } cases[] = {
        {cat2fxi + " --show " + dir / "cat.txt", {}, shown},
        {fxi2cat + " --show " + dir / "fxi.txt", {}, fxiShown},
        {cat2fxi + " --show " + dir / "cat.txt" + " " + dir / "cat.txt", {}, shown + shown},
        {cat2fxi + " --show", cat, shown},
        {"cat | " + fxi2cat + " --show -", fxi, fxiShown},
        {"cat | " + cat2fxi + " --show --encoding=auto", InEncoding(cat, TextEncoding::Utf8, 1252),
         shown},
        {fxi2cat + " --show --encoding=utf-16le", InEncoding(fxi, TextEncoding::Utf16Le, 1252),
         fxiShown},
        {fxi2cat + " --show", B(fxiShown), fxiShown}, // the readable forms read as bytes
    };
    for (const auto& c : cases) {
        // Taken anew before each case. The same inode afterwards means that the file was not
        // replaced by a copy, and the same time that it was not written in place, which equal
        // contents alone would not show.
        const struct stat before = [&] {
            struct stat s {};
            stat((dir / "cat.txt").c_str(), &s);
            return s;
        }();
        const Result r = Shell(c.line, c.input);
        EXPECT_EQ(r.status, 0) << c.line << ": " << r.err;
        if (c.line.find("fxi2cat --show\0", 0) != std::string::npos && c.input == B(fxiShown)) {
            EXPECT_NE(r.out, c.out) << c.line; // single-byte text: not its readable forms
            continue;
        }
        EXPECT_EQ(r.out, c.out) << c.line;
        struct stat after {};
        stat((dir / "cat.txt").c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    EXPECT_EQ(ReadBytes(dir / "cat.txt"), cat);
    EXPECT_EQ(ReadBytes(dir / "fxi.txt"), fxi);
    EXPECT_EQ(ListOf(dir.path()), (std::vector<std::string>{"cat.txt", "fxi.txt"}));
    const Result missing = Shell(cat2fxi + " --show " + dir / "none.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "cat2fxi: " + dir / "none.txt" + ": File not found.\n");
}

// Shown and converted back by the other command, each program the editors write is the program it
// was, in the shown text's encoding (UTF-8, the locale's).
TEST(Commands, AProgramShownAndConvertedBackIsTheSameProgram) {
    // The fixed seed gives the same programs on every run, so a failure can be repeated.
    std::mt19937 random(30);
    const TempDir dir;
    for (int round = 0; round < 60; ++round) {
        const bool cat = round % 2 == 0;
        // The first two rounds take the fixed sample program, once as CAT text and once as FXI
        // text; the others take random ones, CAT text in the even rounds.
        const Bytes program =
            round < 2 ? (cat ? CatProgram() : Converted(Direction::CatToFxi, CatProgram()))
                      : EditorsProgram(random, cat);
        WriteBytes(dir / "p.txt", program);
        // A command shows the kind of text it converts from, and its opposite converts back to
        // that kind: CAT text is shown by cat2fxi and restored by fxi2cat. The locale is set for
        // each command separately, since such a setting holds for one command, and && passes on a
        // failure of the first.
        const std::string line = "LC_ALL=C.UTF-8 " + (cat ? cat2fxi : fxi2cat) + " --show " +
                                 dir / "p.txt" + " >" + dir / "r.txt" + " && LC_ALL=C.UTF-8 " +
                                 (cat ? fxi2cat : cat2fxi) + " " + dir / "r.txt";
        const Result r = Shell(line);
        EXPECT_EQ(r.status, 0) << r.err;
        // The program is random, so it is printed with a failure; the names of the files would
        // tell nothing.
        EXPECT_EQ(ReadBytes(dir / "r.txt"), InEncoding(program, TextEncoding::Utf8, 1252))
            << ::testing::PrintToString(program);
    }
}
