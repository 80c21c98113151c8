// A conversion never destroys, splits or races a file: locking, files changed meanwhile, special
// files, the file's identity, signals, and a write-back that fails half way.
#include "conversion_checks.h"
#include "convert.h"
#include "errors.h"
#include "fileio.h"
#include "streams.h"
#include "support.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link is described itself and not followed. A failed call is recorded
// as a test failure but does not stop the caller, which then gets a zeroed struct.
struct stat StatOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st;
}

Bytes AttributeOf(const std::string& file, const char* name);
bool LeaseBroken();

// Turns the outcome of a conversion into a number: 0 when it returns normally, otherwise the error
// code it raised. That lets a forked child hand the result over as its exit status, which holds
// values up to 255. An exception of another type passes through.
int CodeOf(const std::function<void()>& convert) {
    try {
        convert();
        return 0;
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
}

TEST(Locking, ASecondConversionOfAFileBeingConvertedFailsAtOnce) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    const InputFile running(dir / "p.txt"); // holds the lock like a conversion under way
    try {
        ConvertCatToFxi(dir / "p.txt");
        ADD_FAILURE() << "converted a locked file";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 32);
        EXPECT_STREQ(e.what(), "I/O error 32");
    }
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(Locking, ConversionsRacingOnOneFileNeverSplitIt) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", RaceSample);
    // The pipe is a starting gate. No byte is ever written to it: a child's read blocks as long as
    // some process holds the write end open, and returns 0 once the last copy is closed. So each
    // child must close its own inherited copy first, or it would wait for itself.
    std::array<int, 2> go{};
    ASSERT_EQ(::pipe(go.data()), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char start;
            ::close(go[1]);
            // End of file, not data, is the signal to start. Exit status 120 marks a child whose
            // read went wrong, so that it is not taken for a conversion's result. Leaving by _exit
            // runs no destructors, so the child's copy of dir is not destroyed while the others
            // still work in it.
            const bool started = ::read(go[0], &start, 1) == 0;
            ::_exit(started ? CodeOf([&] { ConvertCatToFxi(dir / "p.txt"); }) : 120);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]); // all start at once
    std::vector<int> statuses;
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status to read, so it has to be ruled out before
        // WEXITSTATUS. The statuses are collected in the order of forking, which says nothing
        // about who converted first.
        ASSERT_TRUE(WIFEXITED(status));
        statuses.push_back(WEXITSTATUS(status));
    }
    ExpectConvertedInTurn(statuses, dir);
}

TEST(Replacement, AFileChangedDuringAConversionIsLeftAsItWasLeft) {
    struct Change {
        const char* what;
        std::function<void(const TempDir&)> make;     // by another program, meanwhile
        std::function<void(const TempDir&)> expected; // of the file afterwards
    };
    // Builds a check of the file's contents. The expected bytes are captured by copy, because the
    // argument is a temporary that is gone by the time the check runs.
    const auto text = [](const Bytes& expected) {
        return [expected](const TempDir& dir) { EXPECT_EQ(ReadBytes(dir / "p.txt"), expected); };
    };
    const Change changes[] = {
        {"saved over by an editor",
         [](const TempDir& dir) {
             // The rename gives the name p.txt to a different inode, so a conversion that looked
             // only at the file it has open would see no change at all.
             WriteBytes(dir / "saved", B("saved by an editor"));
             ASSERT_EQ(::rename((dir / "saved").c_str(), (dir / "p.txt").c_str()), 0);
         },
         text(B("saved by an editor"))},
        {"rewritten in place",
         [](const TempDir& dir) { WriteBytes(dir / "p.txt", B("saved by an editor")); },
         text(B("saved by an editor"))},
        {"made private",
         [](const TempDir& dir) { ASSERT_EQ(::chmod((dir / "p.txt").c_str(), 0600), 0); },
         [](const TempDir& dir) {
             EXPECT_EQ(StatOf(dir / "p.txt").st_mode & 07777, 0600u);
             EXPECT_EQ(ReadBytes(dir / "p.txt"), OddSample);
         }},
        {"given another group",
         [](const TempDir& dir) {
             // An owner of -1 leaves the owner alone and changes just the group. Giving a file to
             // a group one does not belong to takes root, hence the skip in the loop below.
             ASSERT_EQ(::chown((dir / "p.txt").c_str(), static_cast<uid_t>(-1), NobodyId), 0);
         },
         [](const TempDir& dir) {
             EXPECT_EQ(StatOf(dir / "p.txt").st_gid, NobodyId);
             EXPECT_EQ(ReadBytes(dir / "p.txt"), OddSample);
         }},
        {"linked",
         [](const TempDir& dir) {
             // A new link alters neither text nor mode, but swapping a new file into p.txt would
             // now leave q.txt with the old text and part the two names.
             ASSERT_EQ(::link((dir / "p.txt").c_str(), (dir / "q.txt").c_str()), 0);
         },
         [](const TempDir& dir) {
             EXPECT_EQ(StatOf(dir / "p.txt").st_ino, StatOf(dir / "q.txt").st_ino);
             EXPECT_EQ(ReadBytes(dir / "p.txt"), OddSample);
         }},
    };
    for (const Change& change : changes) {
        if (std::string(change.what) == "given another group" && !RunningAsRoot()) {
            continue;
        }
        const TempDir dir;
        // Mode 0644 is set explicitly so that the change to 0600 in the "made private" case is a
        // real one.
        WriteBytes(dir / "p.txt", OddSample, 0644);
        try {
            // The callback runs when the converted text is ready and the file not yet replaced,
            // which is the moment for another program to step in. It returns true, so the
            // conversion goes on and has to discover the change by itself.
            ConvertFile(Direction::CatToFxi, dir / "p.txt", SystemReading(), [&](const Verdict&) {
                change.make(dir);
                return true;
            });
            ADD_FAILURE() << "converted a file " << change.what << " meanwhile";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), 32) << change.what;
            EXPECT_EQ(std::string(e.what()),
                      "I/O error 32; " + dir / "p.txt" + " changed while it was converted");
        }
        change.expected(dir);
        // The "linked" case adds q.txt on purpose, so it is taken out before the comparison. What
        // remains must be p.txt alone, which shows that the refused conversion left no temporary
        // file behind.
        std::vector<std::string> names = dir.Names();
        std::erase(names, "q.txt");
        EXPECT_EQ(names, std::vector<std::string>{"p.txt"}) << change.what;
    }
}

// In the instant between the last look at the file and the swap of the names, which no call of
// the system closes: the old file, still open, is looked at once more after the swap, and the
// names swapped back where it changed.
TEST(Replacement, AFileChangedJustBeforeTheSwapGoesBackAndIsLeftAsItWasLeft) {
    struct Change {
        const char* what;
        std::function<void(const std::string&)> make; // of the file, by its name
        std::function<void(const std::string&)> expected;
        bool waits = false; // a program of its own, which waits for the file
    };
    const auto text = [](const Bytes& expected) {
        return [expected](const std::string& file) { EXPECT_EQ(ReadBytes(file), expected); };
    };
    Bytes appended = CatSample;
    appended.push_back('!');
    Bytes overwritten = CatSample;
    overwritten[0] = '#';
    const Change changes[] = {
        {"made private", [](const std::string& file) { ASSERT_EQ(::chmod(file.c_str(), 0600), 0); },
         [](const std::string& file) { EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u); }},
        {"linked",
         [](const std::string& file) { ASSERT_EQ(::link(file.c_str(), (file + ".2").c_str()), 0); },
         [](const std::string& file) { EXPECT_EQ(StatOf(file).st_nlink, 2u); }},
        {"given an extended attribute",
         [](const std::string& file) {
             ASSERT_EQ(::setxattr(file.c_str(), "user.note", "his", 3, 0), 0);
         },
         [](const std::string& file) { EXPECT_EQ(AttributeOf(file, "user.note"), B("his")); }},
        // By another program, which opens the file to write it: it waits until the file is
        // back under its name.
        {"written at its start",
         [](const std::string& file) {
             const int fd = ::open(file.c_str(), O_WRONLY);
             EXPECT_EQ(::pwrite(fd, "#", 1, 0), 1);
             ::close(fd);
         },
         text(overwritten), true},
        {"appended to",
         [](const std::string& file) {
             const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
             EXPECT_EQ(::write(fd, "!", 1), 1);
             ::close(fd);
         },
         text(appended), true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const TempDir dir;
        const std::string file = dir / "p.txt";
        WriteBytes(file, CatSample, 0644);
        if (std::string(change.what) == "given an extended attribute" &&
            ::setxattr(file.c_str(), "user.origin", "FA-122", 6, 0) != 0) {
            continue; // no extended attributes here
        }
        pid_t writer = -1;
        const AtStep meanwhile("swapping", [&] {
            if (!change.waits) {
                change.make(file);
                return;
            }
            writer = ::fork();
            if (writer == 0) {
                change.make(file);
                ::_exit(::testing::Test::HasFailure() ? 1 : 0);
            }
            // On, once the writer waits for the file.
            while (!LeaseBroken() && ::waitpid(writer, nullptr, WNOHANG) == 0) {
                ::usleep(1000);
            }
        });
        EXPECT_EQ(CodeOf([&] { ConvertCatToFxi(file); }), 32);
        if (writer > 0) {
            int status = -1;
            ::waitpid(writer, &status, 0);
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_EQ(ReadBytes(file), CatSample);
        }
        change.expected(file);
        EXPECT_FALSE(Exists(file + "contmp"));
    }
}

// A shared writable mapping writes the file without a time of it telling, once its page has been
// written: a file mapped so by another program is not replaced.
TEST(Replacement, AFileThatAnotherProgramHasMappedToWriteIsLeftAsItIs) {
    const TempDir dir;
    const std::string file = dir / "p.txt";
    WriteBytes(file, CatSample);
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* const mapped =
        ::mmap(nullptr, CatSample.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    static_cast<char*>(mapped)[0] = '#'; // the page written once, as by an editor
    try {
        ConvertCatToFxi(file);
        ADD_FAILURE() << "replaced a file mapped for writing";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "I/O error 32; " + file + " is open in another program");
    }
    ::munmap(mapped, CatSample.size());
    Bytes written = CatSample;
    written[0] = '#';
    EXPECT_EQ(ReadBytes(file), written);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(SpecialFiles, AreRefusedWithoutWaitingAndStayWhatTheyAre) {
    const TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0); // without a writer opening it would hang
    std::vector<std::string> names = {"fifo"};
    if (RunningAsRoot()) {
        ASSERT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(::mknod((dir / "block").c_str(), S_IFBLK | 0666, makedev(7, 200)), 0);
        names.insert(names.end(), {"null", "block"});
    }
    for (const std::string& name : names) {
        // The type is noted before the attempt, since a conversion that replaced the name by a
        // regular file would show up as a changed S_IFMT part and in no other check here.
        const mode_t type = StatOf(dir / name).st_mode & S_IFMT;
        EXPECT_EQ(CodeOf([&] { ConvertCatToFxi(dir / name); }), 5) << name;
        EXPECT_EQ(StatOf(dir / name).st_mode & S_IFMT, type) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.Names(), names);
}

TEST(Identity, EveryHardLinkShowsTheConvertedText) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    ASSERT_EQ(::link((dir / "p.txt").c_str(), (dir / "q.txt").c_str()), 0);
    const ino_t inode = StatOf(dir / "p.txt").st_ino;
    ConvertCatToFxi(dir / "p.txt");
    // Had p.txt been replaced by a new file, q.txt would still show the CAT text. Both names
    // reading as FXI under the old inode number means that the text was written into the shared
    // file.
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), FxiSample);
    EXPECT_EQ(StatOf(dir / "q.txt").st_ino, inode);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.txt", "q.txt"}));
}

// Runs convert as an unprivileged user when the tests run as root, with the given groups.
int AsUser(uid_t user, std::vector<gid_t> groups, const std::function<void()>& convert) {
    // The change of user happens in the child because it cannot be undone: a process that has
    // given up root could not run the later tests as root. Without root the user and groups are
    // ignored and the conversion runs as whoever started the tests.
    return ConvertInChild(convert, [&] {
        // The order matters: after setuid the process may no longer change its groups, so
        // setgroups and setgid come first. The first group becomes the primary one, so the list
        // must not be empty. Status 121 tells a failed switch from a failed conversion.
        if (RunningAsRoot() && (::setgroups(groups.size(), groups.data()) != 0 ||
                                ::setgid(groups.front()) != 0 || ::setuid(user) != 0)) {
            ::_exit(121);
        }
    });
}

TEST(Identity, SetIdAndStickyBitsOfTheUsersOwnFileAreKept) {
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    WriteBytes(dir / "p.txt", CatSample, 0644);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, NobodyId), 0);
    }
    // The chmod follows the chown because changing the owner can clear the set-id bits. 07754 is
    // set-user-id, set-group-id and sticky (07000) on top of rwxr-xr-- (0754).
    ASSERT_EQ(::chmod((dir / "p.txt").c_str(), 07754), 0);
    // The folder was opened to everybody above because the unprivileged user has to create the
    // temporary file in it.
    EXPECT_EQ(AsUser(NobodyId, {NobodyId}, [&] { ConvertCatToFxi(dir / "p.txt"); }), 0);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
    EXPECT_EQ(StatOf(dir / "p.txt").st_mode & 07777, 07754u);
}

// An access ACL in the form the kernel stores: owner rw, one more user r, group r, mask r, others
// nothing.
Bytes AccessAcl() {
    struct Entry {
        unsigned tag, perm, id;
    };
    // Entries that name no particular user carry the id ~0u, and just the second one names a user,
    // 4242. The order is the kernel's own, which matters because the attribute is later compared
    // byte for byte.
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, 4242}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    Bytes acl;
    const auto put = [&acl](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Lowest byte first, whatever the machine's byte order: 4242 is 0x1092, so as a four
            // byte id it becomes 92 10 00 00. The whole list is 4 bytes of version and five
            // entries of 2 + 2 + 4 bytes, 44 in all.
            acl.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    put(2, 4); // version
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

Bytes AttributeOf(const std::string& file, const char* name) {
    // A missing attribute, or one longer than the 4096 bytes, comes back empty. A lost attribute
    // therefore shows as a plain mismatch with the expected value.
    Bytes value(4096);
    const ssize_t n = ::getxattr(file.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : std::size_t(n));
    return value;
}

TEST(Identity, AclAndExtendedAttributesAreKept) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample, 0640);
    const Bytes acl = AccessAcl();
    const std::string file = dir / "p.txt";
    if (::setxattr(file.c_str(), "user.origin", "FA-122", 6, 0) != 0 ||
        ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
    }
    // Read after the ACL is set, because storing an access ACL also rewrites the permission bits:
    // the group bits then stand for the mask.
    const mode_t mode = StatOf(file).st_mode & 07777;
    ConvertCatToFxi(file);
    EXPECT_EQ(ReadBytes(file), FxiSample);
    EXPECT_EQ(AttributeOf(file, "user.origin"), B("FA-122"));
    EXPECT_EQ(AttributeOf(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(StatOf(file).st_mode & 07777, mode);
}

// A user, and a group of his that also owns somebody else's file.
constexpr uid_t Member = 4322;
constexpr gid_t Shared = 4321;

// Puts dir/p.txt, CAT text, in the open folder dir, the file of nobody and the group Shared.
void PutGroupFile(const TempDir& dir, mode_t mode) {
    ::chmod(dir.path().c_str(), 0777);
    WriteBytes(dir / "p.txt", CatSample);
    // The owner is changed before the mode, as chown can clear a set-group-id bit and one caller
    // asks for 02660. Giving the file away takes root, so callers check for that first.
    ASSERT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, Shared), 0);
    ASSERT_EQ(::chmod((dir / "p.txt").c_str(), mode), 0);
}

TEST(Identity, AGroupMembersConversionKeepsTheOwnersFile) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root, to make files of other users";
    }
    const TempDir dir;
    PutGroupFile(dir, 0060); // the group's to read and write, not the owner's
    EXPECT_EQ(AsUser(Member, {Shared}, [&] { ConvertCatToFxi(dir / "p.txt"); }), 0);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
    const struct stat st = StatOf(dir / "p.txt");
    EXPECT_EQ(st.st_uid, NobodyId);
    EXPECT_EQ(st.st_gid, Shared);
    EXPECT_EQ(st.st_mode & 07777, 0060u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(Signals, AnInterruptedConversionRemovesItsTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", OddSample);
        // The handlers are installed in a child, so the signal ends that child and not the test
        // program, and each signal starts with a fresh process and folder.
        const int status = InChild([&] {
            RemoveTemporaryFileOnSignals();
            ConvertFile(Direction::CatToFxi, dir / "p.txt", SystemReading(), [&](const Verdict&) {
                std::raise(signal); // the converted text is complete, the file not yet replaced
                return true;
            });
            return 0;
        });
        // The status is 128 plus the signal's number, 130 for SIGINT. If the signal did not end
        // the process, the callback would return true, the conversion would finish and the status
        // would be 0.
        EXPECT_EQ(status, 128 + signal) << strsignal(signal);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), OddSample);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"}) << strsignal(signal);
    }
}

// Expects a write-back to fail with code and cause, keeping the converted text in p.txtcontmp.
void ExpectTextKept(const std::function<void()>& convert, int code, const std::string& cause,
                    const TempDir& dir, const Bytes& converted) {
    // Checks the error and the kept copy but not p.txt itself, whose contents depend on how far
    // the write-back came. An exception of another type is not caught here and reaches the caller.
    try {
        convert();
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_EQ(std::string(e.what()),
                  cause + "; the converted text is kept in " + dir / "p.txtcontmp");
    }
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), converted);
}

TEST(WriteBack, AFailureHalfWayKeepsTheWholeConvertedText) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const TempDir dir;
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=128k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    {
        // FXI text that grows by half: the converted copy fits beside it, the grown file not.
        Bytes text;
        // The loop stops at 49152 bytes, 48 KiB, which convert to 72 KiB. The original and the
        // copy take 120 KiB of the 128, but once the file itself grows to 72 the two need 144, so
        // the disk fills up during the write-back.
        while (text.size() < 48 * 1024) {
            text.insert(text.end(), {'A', '\n'});
        }
        WriteBytes(dir / "p.txt", text);
        // The second name forces the text to be written into the existing file. With a single name
        // the finished copy could just take the file's place, and nothing would have to grow.
        ASSERT_EQ(::link((dir / "p.txt").c_str(), (dir / "q.txt").c_str()), 0);
        ExpectTextKept([&] { ConvertFxiToCat(dir / "p.txt"); }, 101, "Disk full", dir,
                       Converted(Direction::FxiToCat, text));
    }
    ::umount(dir.path().c_str());
}

// The text of a write-back, with the file's second name beside it, so that it is written back.
Bytes LinkedSample(const TempDir& dir) {
    const Bytes text = Repeated(CatSample, 20'000);
    WriteBytes(dir / "p.txt", text);
    // EXPECT and not ASSERT, since a googletest ASSERT returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(::link((dir / "p.txt").c_str(), (dir / "q.txt").c_str()), 0);
    return text;
}

TEST(WriteBack, AnotherWriterMeanwhileIsNoticedAndTheConvertedTextKept) {
    // Through the file's other name, as another program would, once the text has been written back.
    // Where the file's owner converts it, the file is leased and the writer cannot even open it;
    // a group member's write-back is read back.
    const std::function<void(int)> writers[] = {
        [](int fd) { EXPECT_EQ(::ftruncate(fd, 1000), 0); },
        [](int fd) { EXPECT_EQ(::pwrite(fd, "appended", 8, ::lseek(fd, 0, SEEK_END)), 8); },
        [](int fd) { EXPECT_EQ(::pwrite(fd, "\0\0\0\0", 4, 5000), 4); },
        // Writes a byte as it is: only the time of the change tells.
        [](int fd) {
            std::uint8_t first = 0;
            // The descriptor passed in is open for writing only, so it cannot be read from.
            // Opening its /proc/self/fd entry gives a second, readable descriptor for the same
            // file.
            const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
            EXPECT_EQ(::pread(reader, &first, 1, 0), 1);
            ::close(reader);
            EXPECT_EQ(::pwrite(fd, &first, 1, 0), 1);
        },
    };
    // Both ways of guarding a write-back are tried with each writer: as the file's owner and,
    // where root allows it, as a group member.
    for (const bool owner : {true, false}) {
        if (!owner && !RunningAsRoot()) {
            continue;
        }
        for (const auto& writer : writers) {
            const TempDir dir;
            const Bytes text = LinkedSample(dir);
            if (!owner) {
                ::chmod(dir.path().c_str(), 0777);
                // Owner and mode belong to the inode, so q.txt, through which the writer comes,
                // changes along with p.txt.
                ASSERT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, Shared), 0);
                ASSERT_EQ(::chmod((dir / "p.txt").c_str(), 0660), 0);
            }
            const AtStep meanwhile("written back", [&] {
                // Without O_NONBLOCK this open would wait for the lease to be given up, and the
                // process holding the lease is this very one, busy running the callback. With it
                // the open fails at once.
                const int fd = ::open((dir / "q.txt").c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    writer(fd);
                    ::close(fd);
                } else {
                    // A refused open is fine where the owner converts and holds the lease. A group
                    // member's conversion has none, so there the writer must get in.
                    EXPECT_TRUE(owner) << std::strerror(errno);
                }
            });
            const Bytes converted = Converted(Direction::CatToFxi, text);
            const auto convert = [&] { ConvertCatToFxi(dir / "p.txt"); };
            if (owner) {
                // The attempt to open the leased file is enough: the conversion reports a change
                // even though no writer got to write a byte.
                ExpectTextKept(convert, 32,
                               "I/O error 32; " + dir / "p.txt" + " changed while it was converted",
                               dir, converted);
            } else {
                EXPECT_EQ(AsUser(Member, {Shared},
                                 [&] {
                                     ExpectTextKept(convert, 32, "I/O error 32", dir, converted);
                                     // Failed expectations in a forked child are recorded in the
                                     // child's memory and lost to the parent. Status 3 carries
                                     // them over, where the comparison with 0 turns them into a
                                     // failure of the test.
                                     if (::testing::Test::HasFailure()) {
                                         ::_exit(3);
                                     }
                                 }),
                          0);
            }
        }
    }
}

// Whether the file is leased by some process and another has asked for it.
bool LeaseBroken() {
    // The kernel lists a lease as BREAKING in /proc/locks from the moment somebody else's open
    // conflicts with it until its holder gives it up.
    const Bytes locks = ReadBytes("/proc/locks");
    return std::string(locks.begin(), locks.end()).find("BREAKING") != std::string::npos;
}

TEST(WriteBack, AWriterThatOpensTheFileMeanwhileWaitsAndLosesNothing) {
    const TempDir dir;
    const Bytes text = LinkedSample(dir);
    pid_t writer = -1;
    // Runs at the start of the write-back, before the text is complete in the file, and returns
    // when the writer is seen to be held up by the lease or has already ended.
    const AtStep meanwhile("writing back", [&] {
        // A program of its own, which holds none of this one's open files.
        const std::string append = "printf appended >> '" + dir / "q.txt" + "'";
        writer = ::fork();
        if (writer == 0) {
            ::execl("/bin/sh", "sh", "-c", append.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // On, once the writer waits for the file or has written.
        while (!LeaseBroken() && ::waitpid(writer, nullptr, WNOHANG) == 0) {
            ::usleep(1000);
        }
    });
    const Bytes converted = Converted(Direction::CatToFxi, text);
    ExpectTextKept([&] { ConvertCatToFxi(dir / "p.txt"); }, 32,
                   "I/O error 32; " + dir / "p.txt" + " changed while it was converted", dir,
                   converted);
    ::waitpid(writer, nullptr, 0);
    // The writer's open waited for the write-back to end, so its text comes after the whole
    // converted text. Had it got in earlier, "appended" would have landed behind the old text or
    // been overwritten.
    Bytes expected = converted;
    expected.insert(expected.end(), {'a', 'p', 'p', 'e', 'n', 'd', 'e', 'd'});
    EXPECT_EQ(ReadBytes(dir / "q.txt"), expected);
}

TEST(WriteBack, AFileOpenInAnotherProgramIsLeftAsItIs) {
    const TempDir dir;
    const Bytes text = LinkedSample(dir);
    // Linux grants a write lease just where no other descriptor has the file open, so even this
    // one for reading stands in the way. The refusal has to come before the first byte is written,
    // as both names must keep the old text.
    const int other = ::open((dir / "q.txt").c_str(), O_RDONLY); // say, an editor
    ASSERT_GE(other, 0);
    try {
        ConvertCatToFxi(dir / "p.txt");
        ADD_FAILURE() << "wrote back a file open elsewhere";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "I/O error 32; " + dir / "p.txt" + " is open in another program");
    }
    ::close(other);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), text);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.txt", "q.txt"}));
}

// What the lease does not keep others from: the file's mode, owner, links and extended attributes
// changed once it is leased, before or while the text is written back, are reported and kept.
TEST(WriteBack, AChangeOfTheLeasedFileIsReportedAndKept) {
    struct Change {
        const char* what;
        std::function<void(const std::string&)> make;
        std::function<void(const std::string&)> expected;
    };
    const Change changes[] = {
        {"made private", [](const std::string& file) { ASSERT_EQ(::chmod(file.c_str(), 0600), 0); },
         [](const std::string& file) { EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u); }},
        {"linked once more",
         [](const std::string& file) { ASSERT_EQ(::link(file.c_str(), (file + ".3").c_str()), 0); },
         [](const std::string& file) { EXPECT_EQ(StatOf(file).st_nlink, 3u); }},
        {"given an extended attribute",
         [](const std::string& file) {
             ASSERT_EQ(::setxattr(file.c_str(), "user.note", "his", 3, 0), 0);
         },
         [](const std::string& file) { EXPECT_EQ(AttributeOf(file, "user.note"), B("his")); }},
        {"given another group",
         [](const std::string& file) {
             ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), NobodyId), 0);
         },
         [](const std::string& file) { EXPECT_EQ(StatOf(file).st_gid, NobodyId); }},
    };
    for (const char* step : {"leased", "writing back"}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(step) + ", " + change.what);
            if (std::string(change.what) == "given another group" && !RunningAsRoot()) {
                continue;
            }
            const TempDir dir;
            const Bytes text = LinkedSample(dir);
            const std::string file = dir / "p.txt";
            if (std::string(change.what) == "given an extended attribute" &&
                ::setxattr(file.c_str(), "user.origin", "FA-122", 6, 0) != 0) {
                continue; // no extended attributes here
            }
            const AtStep meanwhile(step, [&] { change.make(file); });
            const auto convert = [&] { ConvertCatToFxi(file); };
            const std::string changed = "I/O error 32; " + file + " changed while it was converted";
            if (std::string(step) == "leased") { // before anything is written
                try {
                    convert();
                    ADD_FAILURE() << "no error raised";
                } catch (const EInOutError& e) {
                    EXPECT_EQ(std::string(e.what()), changed);
                }
                EXPECT_EQ(ReadBytes(file), text);
                EXPECT_FALSE(Exists(file + "contmp"));
            } else {
                ExpectTextKept(convert, 32, changed, dir, Converted(Direction::CatToFxi, text));
            }
            change.expected(file);
        }
    }
}

// Another conversion of the file, which opens it without waiting, is refused as in use while the
// file is leased for a write-back, and does not spoil the write-back by asking.
TEST(WriteBack, ASecondConversionMeanwhileIsRefusedAndTheFirstGoesOn) {
    const TempDir dir;
    const Bytes text = LinkedSample(dir);
    int second = -1;
    const AtStep meanwhile(
        "writing back", [&] { second = ConvertInChild([&] { ConvertCatToFxi(dir / "p.txt"); }); });
    ConvertCatToFxi(dir / "p.txt");
    EXPECT_EQ(second, 32);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), Converted(Direction::CatToFxi, text));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.txt", "q.txt"}));
}

TEST(WriteBack, TheConvertedTextIsKeptWhateverFailsOnceTheFileIsBeingRewritten) {
    const TempDir dir;
    const Bytes text = LinkedSample(dir);
    // The exception is deliberately not an EInOutError: the copy must survive whatever is thrown
    // at this point, and the exception must still reach the caller with its own type.
    const AtStep failing("written back", [] { throw std::bad_alloc(); });
    EXPECT_THROW(ConvertCatToFxi(dir / "p.txt"), std::bad_alloc);
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), Converted(Direction::CatToFxi, text));
}

TEST(Replacement, ATemporaryFileSwappedForAnotherIsNeverPutInPlace) {
    // The flag says whether the file has a second name and is therefore written back, the string
    // at which step the temporary file is exchanged. "named" is tried on both ways, "swapping" on
    // the replacement and "leased" on the write-back.
    const std::pair<bool, const char*> cases[] = {
        {false, "named"}, {false, "swapping"}, {true, "named"}, {true, "leased"}};
    for (const auto& [writtenBack, step] : cases) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        if (writtenBack) {
            ASSERT_EQ(::link((dir / "p.txt").c_str(), (dir / "q.txt").c_str()), 0);
        }
        // Another user of a shared folder moves the temporary file away and puts his own there.
        const AtStep swap(step, [&] {
            // The conversion's own file lives on as "moved", so whatever descriptor it holds stays
            // good. Only a comparison of the name with that file can reveal the exchange.
            ASSERT_EQ(::rename((dir / "p.txtcontmp").c_str(), (dir / "moved").c_str()), 0);
            WriteBytes(dir / "p.txtcontmp", B("somebody else's text"));
        });
        try {
            ConvertCatToFxi(dir / "p.txt");
            ADD_FAILURE() << "put another file in place";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), 32);
            EXPECT_EQ(std::string(e.what()),
                      "I/O error 32; " + dir / "p.txtcontmp" +
                          " is not the file this conversion wrote, so nothing was put in place");
        }
        EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample) << step;
        // The stranger's file must also survive the clean-up after the error: removing the
        // temporary name blindly would delete it.
        EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), B("somebody else's text")) << step;
    }
}

TEST(Replacement, AFilePutUnderTheTemporaryNameAfterTheSwapStays) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    // In a folder others may write to, another user puts his own file there in place of the old.
    const AtStep put("swapped", [&] {
        WriteBytes(dir / "his", B("somebody else's text"));
        ASSERT_EQ(::rename((dir / "his").c_str(), (dir / "p.txtcontmp").c_str()), 0);
    });
    // No error is expected, since the converted text is already in place. All that is left is to
    // remove the old text from the temporary name, and that must not hit the file now found there.
    ConvertCatToFxi(dir / "p.txt");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), B("somebody else's text"));
}

TEST(WriteBack, AnInterruptedOneIsNotRepeatedOverItsKeptCopy) {
    const TempDir dir;
    const Bytes text = LinkedSample(dir);
    // SIGKILL cannot be handled, so no clean-up runs in the child and the folder stays as the
    // write-back left it. The child then counts as ended with 128 + 9 = 137.
    const int status = InChild([&] {
        const AtStep killed("written back", [] { std::raise(SIGKILL); });
        ConvertCatToFxi(dir / "p.txt");
        return 0;
    });
    EXPECT_EQ(status, 128 + SIGKILL);
    const Bytes converted = Converted(Direction::CatToFxi, text);
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), converted);
    // Converting again would convert the converted text a second time and lose the copy.
    EXPECT_EQ(CodeOf([&] { ConvertCatToFxi(dir / "p.txt"); }), 183);
    // The second attempt, refused with 183 because of the copy, must leave both the copy and the
    // shared file as they were.
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), converted);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), converted);
}

TEST(Replacement, AGroupKilledAfterASwapLeavesNoOldTextUnderTheTemporaryName) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    WriteBytes(dir / "q.txt", CatSample);
    const int status = InChild([&] {
        // Both conversions are prepared and settled before either file is touched, then put in
        // place one by one with the same GroupEnd. This leaves a moment when p.txt is done and
        // q.txt is not, which is where the child is killed.
        FileConversion p(Direction::CatToFxi, dir / "p.txt", SystemReading());
        FileConversion q(Direction::CatToFxi, dir / "q.txt", SystemReading());
        p.Settle();
        q.Settle();
        GroupEnd end;
        p.PutInPlace(&end);
        // The next file's turn: p.txt's old text has no name any more.
        const AtStep killed("named", [&] {
            // Installed after p.txt was put in place, this step can fire for q.txt alone. Should
            // p.txt's old text still have its temporary name, the child ends with status 1 instead
            // of 137 and the first check fails.
            if (::access((dir / "p.txtcontmp").c_str(), F_OK) == 0) {
                std::_Exit(1);
            }
            std::raise(SIGKILL);
        });
        q.PutInPlace(&end);
        return 0;
    });
    EXPECT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), Converted(Direction::CatToFxi, CatSample));
    EXPECT_EQ(ReadBytes(dir / "q.txt"), CatSample);
    // q.txt was stopped before its swap: the old text is still under its own name and the finished
    // conversion under the temporary one, so neither is lost.
    EXPECT_EQ(ReadBytes(dir / "q.txtcontmp"), Converted(Direction::CatToFxi, CatSample));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.txt", "q.txt", "q.txtcontmp"}));
}

TEST(Identity, TheKeptCopyOfAnotherUsersWriteBackIsForTheFilesReaders) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root, to make files of other users";
    }
    const TempDir dir;
    PutGroupFile(dir, 02660);
    const int code = AsUser(Member, {Shared}, [&] {
        const AtStep meanwhile("written back", [&] {
            const int fd = ::open((dir / "p.txt").c_str(), O_WRONLY | O_APPEND);
            EXPECT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        });
        ConvertCatToFxi(dir / "p.txt");
    });
    EXPECT_EQ(code, 32);
    const struct stat kept = StatOf(dir / "p.txtcontmp");
    EXPECT_EQ(kept.st_gid, Shared);
    EXPECT_EQ(kept.st_mode & 07777, 0660u);
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), FxiSample);
}

// A FUSE file system, bindfs, mounted over a folder of the test's while it lives: one without
// unnamed files and without swaps of names.
class BindFs {
  public:
    explicit BindFs(const TempDir& dir, const std::string& options = "") : top(dir / "fuse") {
        ::mkdir((dir / "back").c_str(), 0777);
        ::chmod((dir / "back").c_str(), 0777); // a folder anyone may write
        ::mkdir(top.c_str(), 0755);
        const std::string mount = "bindfs " + options + " -o attr_timeout=0,entry_timeout=0 '" +
                                  dir / "back" + "' '" + top + "'";
        mounted_ = ::access("/usr/bin/bindfs", X_OK) == 0 &&
                   std::system((mount + " 2>/dev/null").c_str()) == 0;
    }
    ~BindFs() {
        if (mounted_) {
            const int unmounted = std::system(
                ("fusermount -u '" + top + "' 2>/dev/null || umount '" + top + "'").c_str());
            EXPECT_EQ(unmounted, 0);
        }
    }
    BindFs(const BindFs&) = delete;
    BindFs& operator=(const BindFs&) = delete;

    bool Mounted() const { return mounted_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(top)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    const std::string top;

  private:
    bool mounted_ = false;
};

// There, another user's file put under the temporary name just before the input is replaced
// never takes its place and stays, and the old file changed in the last instant goes back: only
// the last step touches a name in the shared folder.
TEST(Replacement, OnAFileSystemWithoutSwapsNoNameOfAnotherUserIsActedOn) {
    const TempDir dir;
    const BindFs fuse(dir);
    if (!fuse.Mounted()) {
        GTEST_SKIP() << "no bindfs here, or FUSE does not work here";
    }
    const std::string file = fuse.top + "/p.txt";
    {
        WriteBytes(file, CatSample);
        const AtStep put("swapping", [&] {
            WriteBytes(fuse.top + "/his", B("somebody else's text"));
            ASSERT_EQ(::rename((fuse.top + "/his").c_str(), (file + "contmp").c_str()), 0);
        });
        ConvertCatToFxi(file);
        EXPECT_EQ(ReadBytes(file), FxiSample);
        EXPECT_EQ(ReadBytes(file + "contmp"), B("somebody else's text"));
        EXPECT_EQ(fuse.Names(), (std::vector<std::string>{"p.txt", "p.txtcontmp"}));
        ::unlink((file + "contmp").c_str());
    }
    {
        WriteBytes(file, CatSample, 0644);
        const AtStep changed("swapping", [&] { ASSERT_EQ(::chmod(file.c_str(), 0600), 0); });
        EXPECT_EQ(CodeOf([&] { ConvertCatToFxi(file); }), 32);
        EXPECT_EQ(ReadBytes(file), CatSample);
        EXPECT_EQ(StatOf(file).st_mode & 07777, 0600u);
        EXPECT_EQ(fuse.Names(), std::vector<std::string>{"p.txt"});
    }
    { // written back, for its second name
        WriteBytes(file, CatSample);
        ASSERT_EQ(::link(file.c_str(), (fuse.top + "/q.txt").c_str()), 0);
        ConvertCatToFxi(file);
        EXPECT_EQ(ReadBytes(fuse.top + "/q.txt"), FxiSample);
        EXPECT_EQ(fuse.Names(), (std::vector<std::string>{"p.txt", "q.txt"}));
    }
    if (RunningAsRoot()) { // one that shows one owner for all its files, as vfat does
        const TempDir other;
        const BindFs owned(other, "-u " + std::to_string(NobodyId));
        ASSERT_TRUE(owned.Mounted());
        WriteBytes(owned.top + "/p.txt", CatSample);
        ConvertCatToFxi(owned.top + "/p.txt");
        EXPECT_EQ(ReadBytes(owned.top + "/p.txt"), FxiSample);
        EXPECT_EQ(owned.Names(), std::vector<std::string>{"p.txt"});
    }
}

// Sets a kernel setting for as long as it exists, where it can.
class KernelSetting {
  public:
    // The old value is read before the new one is written, as the destructor needs it. A setting
    // that could not be written leaves set() false, and then nothing is restored either.
    KernelSetting(std::string path, const std::string& value) : path_(std::move(path)) {
        const Bytes old = ReadBytes(path_);
        old_.assign(old.begin(), old.end());
        set_ = Write(value);
    }
    ~KernelSetting() {
        if (set_) {
            Write(old_);
        }
    }
    KernelSetting(const KernelSetting&) = delete;
    KernelSetting& operator=(const KernelSetting&) = delete;
    bool set() const { return set_; }

  private:
    bool Write(const std::string& value) const {
        const int fd = ::open(path_.c_str(), O_WRONLY);
        // A partial write counts as a failure, and a failed open stops the condition before write
        // is called.
        const bool written =
            fd >= 0 && ::write(fd, value.data(), value.size()) == ssize_t(value.size());
        if (fd >= 0) {
            ::close(fd);
        }
        return written;
    }
    std::string path_, old_;
    bool set_ = false;
};

TEST(Identity, ALinkThatTheSystemForbidsFollowingIsRefused) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root, to make files of two users";
    }
    const KernelSetting protect("/proc/sys/fs/protected_symlinks", "1");
    if (!protect.set()) {
        GTEST_SKIP() << "cannot set fs.protected_symlinks here";
    }
    constexpr uid_t Victim = Member;
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_EQ(::mkdir((dir / "home").c_str(), 0700), 0);
    ASSERT_EQ(::chown((dir / "home").c_str(), Victim, Victim), 0);
    WriteBytes(dir / "home/notes.txt", FxiSample, 0600);
    ASSERT_EQ(::chown((dir / "home/notes.txt").c_str(), Victim, Victim), 0);
    // A shared folder like /tmp, where another user has planted a link to the victim's file.
    ASSERT_EQ(::mkdir((dir / "shared").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
    ASSERT_EQ(::symlink((dir / "home/notes.txt").c_str(), (dir / "shared/x.txt").c_str()), 0);
    ASSERT_EQ(::lchown((dir / "shared/x.txt").c_str(), NobodyId, NobodyId), 0);
    EXPECT_EQ(AsUser(Victim, {Victim}, [&] { ConvertFxiToCat(dir / "shared/x.txt"); }), 5);
    EXPECT_EQ(ReadBytes(dir / "home/notes.txt"), FxiSample);
    EXPECT_EQ(StatOf(dir / "home/notes.txt").st_nlink, 1u);
}

} // namespace

namespace {

// The desktop's own file monitor (GIO's, which the file managers use) watching a folder, as the
// program gio tells what it reports.
class FolderMonitor {
  public:
    // Where a tool or the pipe is lacking, the constructor returns early with pid_ and out_ at -1
    // and ready_ false: watching() then says no and the destructor has nothing to do.
    explicit FolderMonitor(const std::string& folder) : folder_(folder) {
        std::array<int, 2> out{};
        if (::access("/usr/bin/gio", X_OK) != 0 || ::access("/usr/bin/stdbuf", X_OK) != 0 ||
            ::pipe(out.data()) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            // Each event as it comes, not once a buffer is full.
            ::execl("/usr/bin/stdbuf", "stdbuf", "-oL", "/usr/bin/gio", "monitor", folder.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // Watching once it reports a file made for it.
        for (int i = 0; i < 100 && !Saw("ready", 2); ++i) {
            // The monitor may need several rounds to start, and a write before that goes
            // unreported, so the file is written again each time. With two waits of a tenth of a
            // second a round, 100 rounds take about 20 seconds at most.
            WriteBytes(folder_ + "/ready", B(std::to_string(i)));
        }
    }
    ~FolderMonitor() {
        // The monitor does not end by itself, so it is told to stop before it is waited for.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }
    FolderMonitor(const FolderMonitor&) = delete;
    FolderMonitor& operator=(const FolderMonitor&) = delete;

    bool watching() const { return ready_; }

    // The names the monitor's story has in the folder at its end, told by a file made last.
    std::vector<std::string> Shown() {
        // Events are told in order, so once this file is reported, everything that happened before
        // it has been read too.
        WriteBytes(folder_ + "/end", {});
        Saw("end", 100);
        std::vector<std::string> shown;
        const std::string prefix = folder_ + "/";
        for (std::size_t at = 0; at < told_.size();) {
            // Reading can stop in the middle of a line. Without a newline the substring runs to
            // the end of the text and the next position is its size, which ends the loop.
            const std::size_t end = told_.find('\n', at);
            const std::string line = told_.substr(at, end - at);
            at = end == std::string::npos ? told_.size() : end + 1;
            // "FOLDER: FOLDER/NAME: EVENT", a rename ending "renamed to FOLDER/NEW".
            const std::size_t name = line.find(prefix);
            // The search starts at the file's path, because the folder at the start of the line is
            // followed by ": " as well. Lines of another form are skipped.
            const std::size_t colon = name == std::string::npos ? name : line.find(": ", name);
            if (colon == std::string::npos) {
                continue;
            }
            // With the folder /t/d, the line "/t/d: /t/d/p.txt: created" has name 6 and colon 16.
            // The prefix is 5 long, so the file is the 5 characters from 11, "p.txt", and the
            // event starts at 18.
            const std::string file =
                line.substr(name + prefix.size(), colon - name - prefix.size());
            const std::string event = line.substr(colon + 2);
            // A rename counts twice, as the end of the old name here and the start of the new one
            // below: "p.txtcontmp" renamed to "/t/d/p.txt" takes the first off the list and adds
            // the second. Other events, such as a change of contents, leave the list alone.
            if (event == "deleted" || event.starts_with("renamed to ") ||
                event.starts_with("moved out")) {
                std::erase(shown, file);
            }
            if (event == "created" || event.starts_with("moved in")) {
                shown.push_back(file);
            }
            if (event.starts_with("renamed to ")) {
                shown.push_back(event.substr(event.find(prefix) + prefix.size()));
            }
        }
        std::sort(shown.begin(), shown.end());
        // A name can be in the list twice, for instance when a file is renamed over one already
        // shown. unique drops just neighbouring duplicates, which is why the list is sorted first.
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        std::erase(shown, "ready");
        std::erase(shown, "end");
        return shown;
    }

  private:
    // Reads what the monitor tells until it has told of name, for waits tenths of a second at
    // most.
    bool Saw(const std::string& name, int waits) {
        // The ": " after the name makes sure that the whole name matched and not the start of a
        // longer one.
        const std::string told = folder_ + "/" + name + ": ";
        while (told_.find(told) == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            std::array<char, 4096> buffer{};
            ssize_t n = 0;
            // The waits are counted before each poll, so waits of 2 means two polls of 100 ms. A
            // poll that times out leaves revents and n at 0, and the append below adds nothing.
            // End of file or a read error ends the wait at once, as the monitor is gone.
            if (waits-- == 0 || ::poll(&p, 1, 100) < 0 ||
                (p.revents != 0 && (n = ::read(out_, buffer.data(), buffer.size())) <= 0)) {
                return false;
            }
            told_.append(buffer.data(), std::size_t(n));
        }
        ready_ = true;
        return true;
    }

    std::string folder_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool ready_ = false;
    std::string told_;
};

TEST(Replacement, AFileManagerWatchingTheFolderKeepsShowingTheConvertedFile) {
    for (const bool grouped : {false, true}) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        // p.txt exists before the monitor starts, so it is not in the monitor's story at first. It
        // gets there just by an event of the conversion that brings something in under that name.
        FolderMonitor monitor(dir.path());
        if (!monitor.watching()) {
            GTEST_SKIP() << "no gio monitor here";
        }
        if (grouped) {
            FileConversion p(Direction::CatToFxi, dir / "p.txt", SystemReading());
            p.Settle();
            // end and p are destroyed at the close of this block, before Shown() is called, so
            // what their destructors do to the folder is part of the story too.
            GroupEnd end;
            p.PutInPlace(&end);
        } else {
            ConvertCatToFxi(dir / "p.txt");
        }
        EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
        // A story that ended with p.txt deleted, or with the temporary name still present, would
        // make a file manager show the wrong files although the folder itself is right.
        EXPECT_EQ(monitor.Shown(), std::vector<std::string>{"p.txt"}) << grouped;
    }
}

} // namespace
