/*
 * Checks the conversion of files in place, and the error codes and messages it fails with, by
 * calling the conversion functions directly on real files in a temporary folder. The first tests
 * fix how system errors turn into codes; the later ones expect those codes, such as 5 for a
 * refused file or 101 for a full disk. A typical test writes a sample, converts it, then compares
 * the bytes, the mode and the names left in the folder, so a stray temporary file shows up.
 * Conditions that affect a whole process, such as resource limits or another user, are set in a
 * child process, whose result is the error code.
 */
#include "conversion_checks.h"
#include "convert.h"
#include "errors.h"
#include "fileio.h"
#include "support.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link is described itself, not its target; the tests with links depend
// on that. A failing call marks the test as failed but still returns, with the fields left at
// zero.
struct stat StatOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st;
}

// Holds the file type as well as the permissions: callers mask with 07777 to compare permissions,
// or pass the whole value to S_ISLNK or S_ISDIR.
mode_t ModeOf(const std::string& name) {
    return StatOf(name).st_mode;
}

TEST(Messages, ErrorCodesHaveTheirMessages) {
    // Codes 32 and 183 have no message of their own, so they show the fallback text with the
    // number in it.
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {183, "I/O error 183"},
    };
    for (const auto& [code, message] : cases) {
        EXPECT_STREQ(EInOutError(code).what(), message);
        EXPECT_EQ(EInOutError(code).ErrorCode(), code);
    }
}

TEST(Messages, SystemErrorsAreTranslatedByMeaning) {
    const std::pair<int, int> cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5},
        {EPERM, 5},  {EROFS, 5},   {EISDIR, 5},       {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},
    };
    for (const auto& [err, code] : cases) {
        EXPECT_EQ(SystemError(err).ErrorCode(), code) << err;
        EXPECT_STREQ(SystemError(err).what(), EInOutError(code).what()) << err;
    }
    // Other errors keep their number and never borrow a message that happens to share it.
    for (const int err : {EIO, EINTR, ESRCH, ENETUNREACH, EISCONN}) {
        // On Linux these are 5, 4, 3, 101 and 106, numbers that have messages in the first test.
        // EIO and EACCES thus both give code 5, and just the text tells them apart: "I/O error 5"
        // against "File access denied".
        EXPECT_EQ(SystemError(err).ErrorCode(), err);
        EXPECT_EQ(std::string(SystemError(err).what()), "I/O error " + std::to_string(err));
    }
}

// The comparison is by character code: '2' (0x32) and 'd' (0x64) come after '.' (0x2E) and get a
// point, '!' (0x21) comes before it and does not, nor does a point itself. An empty message has no
// last character to compare and stays empty.
TEST(Messages, ShownWithAPointWhenTheLastCharacterSortsAfterIt) {
    EXPECT_EQ(WithFinalPoint("File not found"), "File not found.");
    EXPECT_EQ(WithFinalPoint("I/O error 32"), "I/O error 32.");
    EXPECT_EQ(WithFinalPoint("Ends with a point."), "Ends with a point.");
    EXPECT_EQ(WithFinalPoint("Ends with a bang!"), "Ends with a bang!");
    EXPECT_EQ(WithFinalPoint(""), "");
}

TEST(InPlace, ConvertsBothWaysAndKeepsTheFile) {
    const TempDir dir;
    const std::string name = dir / "prog.txt";
    WriteBytes(name, CatSample, 0640);

    ConvertCatToFxi(name);
    EXPECT_EQ(ReadBytes(name), FxiSample);
    EXPECT_EQ(ModeOf(name) & 07777, 0640u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.txt"});

    ConvertFxiToCat(name);
    EXPECT_EQ(ReadBytes(name), CatSample);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.txt"});
}

TEST(InPlace, TextEndsAtTheFirstEndOfTextByte) {
    const TempDir dir;
    // Byte 26 is dropped together with what follows it. In the last case 'A' 13 10 is kept,
    // gaining 183 before the line end, while 26 'B' 26 disappears; a file that starts with 26
    // becomes empty.
    const std::pair<Bytes, Bytes> cases[] = {
        {B({}), B({})},
        {B({26, 'A', 13, 10}), B({})},
        {B({'A', 13, 10, 26, 'B', 26}), B({'A', 183, 13, 10})},
    };
    for (const auto& [in, out] : cases) {
        WriteBytes(dir / "p.txt", in);
        ConvertFxiToCat(dir / "p.txt");
        EXPECT_EQ(ReadBytes(dir / "p.txt"), out);
    }
}

TEST(InPlace, ConvertsALargeFileInFull) {
    const TempDir dir;
    Bytes text;
    // Makes 240,000 bytes. Without the 183 in its lines the FXI text is shorter, so the first
    // conversion shrinks the file and the second has to grow it back.
    for (int line = 0; line < 40'000; ++line) {
        const Bytes part = B({'A', 135, 'B', 183, 13, 10});
        text.insert(text.end(), part.begin(), part.end());
    }
    WriteBytes(dir / "big.txt", text);
    ConvertCatToFxi(dir / "big.txt");
    ConvertFxiToCat(dir / "big.txt");
    EXPECT_EQ(ReadBytes(dir / "big.txt"), text);
}

TEST(InPlace, RefusesTheFileWhereItsTemporaryNameIsTakenAndLeavesBoth) {
    // A leftover may be the only whole copy of an interrupted write-back; a link or a folder
    // planted there is not this conversion's to remove either.
    const std::function<void(const TempDir&)> plant[] = {
        [](const TempDir& dir) { WriteBytes(dir / "p.txtcontmp", Bytes(100'000, 'x'), 0444); },
        [](const TempDir& dir) {
            WriteBytes(dir / "victim", B("precious"));
            // A failing ASSERT leaves just this lambda, not the test that called it. The link
            // leads to a file with contents, so writing through it would show as a changed victim.
            ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "p.txtcontmp").c_str()), 0);
        },
        [](const TempDir& dir) {
            // A check that followed this link would find nothing and take the name for free,
            // though the link itself occupies it.
            ASSERT_EQ(::symlink("nowhere", (dir / "p.txtcontmp").c_str()), 0);
        },
        [](const TempDir& dir) { ASSERT_EQ(::mkdir((dir / "p.txtcontmp").c_str(), 0755), 0); },
    };
    for (const auto& planted : plant) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        planted(dir);
        const struct stat before = StatOf(dir / "p.txtcontmp");
        // The code is 183, but the text is specific to this case, not the plain "I/O error 183"
        // the code has by itself.
        ExpectFailure([&] { ConvertCatToFxi(dir / "p.txt"); }, 183,
                      dir / "p.txtcontmp" +
                          " is there already; if an interrupted conversion left it, it holds "
                          "the file's converted or old text. Move it away or delete it, then "
                          "convert again",
                      dir);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
        const struct stat after = StatOf(dir / "p.txtcontmp");
        // The same inode shows that the entry was not replaced, the same modification time that it
        // was not rewritten. For the links, both values belong to the link itself.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (Exists(dir / "victim")) {
            EXPECT_EQ(ReadBytes(dir / "victim"), B("precious"));
        }
    }
}

TEST(InPlace, TheTemporaryFileHasNoNameUntilItsTextIsComplete) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", OddSample);
    // Filled by the callback while the conversion is under way. If the callback did not run, the
    // list would stay empty and the comparison below would fail.
    std::vector<std::string> during;
    ConvertFile(Direction::CatToFxi, dir / "p.txt", SystemReading(), [&](const Verdict&) {
        during = dir.Names();
        return true;
    });
    // So a conversion killed now leaves no part of a text behind.
    EXPECT_EQ(during, std::vector<std::string>{"p.txt"});
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(InPlace, ConvertsTheFileALinkPointsToAndKeepsTheLink) {
    const TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    WriteBytes(dir / "real/p.txt", CatSample, 0600);
    ASSERT_EQ(::symlink("real/p.txt", (dir / "link.txt").c_str()), 0);
    ConvertCatToFxi(dir / "link.txt");
    // Renaming a new file over the given name would leave a regular file here in place of the
    // link.
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "link.txt")));
    EXPECT_EQ(ReadBytes(dir / "real/p.txt"), FxiSample);
    EXPECT_EQ(ModeOf(dir / "real/p.txt") & 07777, 0600u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.txt", "real"}));
}

TEST(InPlace, RefusesAReadOnlyFileBeforeWritingAnything) {
    // Refused by its permission bits even where the process could write it (as root).
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample, 0444);
    ExpectFailure([&] { ConvertCatToFxi(dir / "p.txt"); }, 5, "File access denied", dir);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
}

// The system reports ENOENT both for a missing file and for a missing folder on the way, and that
// alone translates to 2. Expecting 3 for "no/such.txt" therefore requires the conversion to tell
// the two apart.
TEST(InPlace, ReportsMissingFilesAndFoldersAndFoldersGivenAsFiles) {
    const TempDir dir;
    ExpectFailure([&] { ConvertCatToFxi(dir / "none.txt"); }, 2, "File not found", dir);
    // A missing folder on the way is a bad name, as on Windows.
    ExpectFailure([&] { ConvertFxiToCat(dir / "no/such.txt"); }, 3, "Invalid filename", dir);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    ExpectFailure([&] { ConvertFxiToCat(dir / "dangling"); }, 2, "File not found", dir);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    ExpectFailure([&] { ConvertCatToFxi(dir / "folder"); }, 5, "File access denied", dir);
    EXPECT_TRUE(S_ISDIR(ModeOf(dir / "folder")));
}

TEST(InPlace, ANameWithNoRoomForTheTemporaryNameTouchesNothing) {
    const TempDir dir;
    const std::string name = dir / (std::string(250, 'n') + ".txt"); // 254 characters
    WriteBytes(name, CatSample);
    // The name itself fits the usual limit of 255 bytes, but with "contmp" added it has 260. The
    // system's ENAMETOOLONG becomes code 3.
    ExpectFailure([&] { ConvertCatToFxi(name); }, 3, "Invalid filename", dir);
    EXPECT_EQ(ReadBytes(name), CatSample);
}

TEST(InPlace, AFileSizeLimitIsADiskFullErrorAndLeavesTheFile) {
    const TempDir dir;
    const Bytes text(300'000, 'A');
    WriteBytes(dir / "p.txt", text);
    const int code = ConvertInChild([&] { ConvertCatToFxi(dir / "p.txt"); },
                                    [] {
                                        // By default SIGXFSZ ends the process. Ignored, it lets
                                        // the write past 100,000 bytes fail with EFBIG, which
                                        // translates to 101. The limit is set in the child so that
                                        // the test process keeps its own.
                                        std::signal(SIGXFSZ, SIG_IGN);
                                        const rlimit limit{100'000, 100'000};
                                        ::setrlimit(RLIMIT_FSIZE, &limit);
                                    });
    EXPECT_EQ(code, 101);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), text);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(InPlace, RunningOutOfFileHandlesIsReportedAndLeavesTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    GTEST_SKIP() << "the sanitizers' own checks need free file handles";
#endif
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    // Room for the input only: creating the temporary file fails.
    const int code = ConvertInChild([&] { ConvertCatToFxi(dir / "p.txt"); },
                                    [] {
                                        // dup returns the lowest free handle, and the limit is one
                                        // above it. With 0 to 2 open, next is 3 and the limit 4:
                                        // once next is closed, the input takes 3, and another open
                                        // fails with EMFILE, code 4.
                                        const int next = ::dup(0);
                                        const rlimit limit{rlim_t(next + 1), rlim_t(next + 1)};
                                        ::close(next);
                                        ::setrlimit(RLIMIT_NOFILE, &limit);
                                    });
    EXPECT_EQ(code, 4);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(InPlace, AFullDiskIsReportedAndLeavesTheFolderAsItWas) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const TempDir dir;
    // The new file system covers the temporary folder until it is unmounted. Root may still lack
    // the right to mount, in a container for example, so a failure skips the test.
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    {
        // 256k is 262,144 bytes: the text fits, but with a copy of the same size it would need
        // 400,000.
        const Bytes text(200'000, 'A'); // its converted copy does not fit beside it
        WriteBytes(dir / "p.txt", text);
        ExpectFailure([&] { ConvertCatToFxi(dir / "p.txt"); }, 101, "Disk full", dir);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), text);
    }
    ::umount(dir.path().c_str());
}

// As an unprivileged user when the tests run as root; as the user running them otherwise.
int AsUnprivileged(const std::function<void()>& convert) {
    return ConvertInChild(convert, [] {
        // The group has to change first, since after setuid the process no longer has the right to
        // change it. If either call fails, the child exits before converting, so the conversion
        // does not run as root by mistake.
        if (RunningAsRoot() && (::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)) {
            ::_exit(121);
        }
    });
}

TEST(Permissions, AFileTheCallerMayNotWriteIsRefused) {
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    // The folder is open to everyone, so the refusal comes from the file alone. For root's file,
    // 0644 already keeps the other user from writing; an ordinary user owns the file and needs
    // 0444 to be refused.
    WriteBytes(dir / "p.txt", CatSample, 0644);
    if (!RunningAsRoot()) {
        ::chmod((dir / "p.txt").c_str(), 0444);
    }
    EXPECT_EQ(AsUnprivileged([&] { ConvertCatToFxi(dir / "p.txt"); }), 5);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(Permissions, AFolderTheCallerMayNotWriteIsRefused) {
    const TempDir dir;
    // The reverse of the test before: the file may be written by anyone, but its folder takes no
    // new entries, so the temporary file cannot get its name there.
    WriteBytes(dir / "p.txt", CatSample, 0666);
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_EQ(AsUnprivileged([&] { ConvertCatToFxi(dir / "p.txt"); }), 5);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(Permissions, AnUnreadableFileIsRefused) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root, to make a file of another user";
    }
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    WriteBytes(dir / "p.txt", CatSample, 0600);
    EXPECT_EQ(AsUnprivileged([&] { ConvertCatToFxi(dir / "p.txt"); }), 5);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(Permissions, OwnerAndGroupAreKeptWherePossible) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    const TempDir dir;
    // Mode 0604 gives the group less than others, a combination unlikely to arise by default. The
    // conversion runs as root here, so a newly created file would belong to root unless its owner
    // was set.
    WriteBytes(dir / "p.txt", CatSample, 0604);
    ASSERT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, NobodyId), 0);
    ConvertCatToFxi(dir / "p.txt");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "p.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, NobodyId);
    EXPECT_EQ(st.st_gid, NobodyId);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

} // namespace
