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
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

struct stat StatOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st;
}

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
    std::array<int, 2> go{};
    ASSERT_EQ(::pipe(go.data()), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char start;
            ::close(go[1]);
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
        ASSERT_TRUE(WIFEXITED(status));
        statuses.push_back(WEXITSTATUS(status));
    }
    ExpectConvertedInTurn(statuses, dir);
}

TEST(Replacement, AFileChangedDuringAConversionIsLeftAsItWasLeft) {
    const std::function<void(const TempDir&)> meanwhile[] = {
        // An editor saves over it.
        [](const TempDir& dir) {
            WriteBytes(dir / "saved", B("saved by an editor"));
            ASSERT_EQ(::rename((dir / "saved").c_str(), (dir / "p.txt").c_str()), 0);
        },
        // A program rewrites it in place.
        [](const TempDir& dir) { WriteBytes(dir / "p.txt", B("saved by an editor")); },
    };
    for (const auto& change : meanwhile) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", OddSample);
        const int code = CodeOf([&] {
            ConvertFile(Direction::CatToFxi, dir / "p.txt", [&](Judgement) {
                change(dir);
                return true;
            });
        });
        EXPECT_EQ(code, 32);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), B("saved by an editor"));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
    }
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
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), FxiSample);
    EXPECT_EQ(StatOf(dir / "q.txt").st_ino, inode);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.txt", "q.txt"}));
}

// Runs convert as an unprivileged user when the tests run as root, with the given groups.
int AsUser(uid_t user, std::vector<gid_t> groups, const std::function<void()>& convert) {
    return ConvertInChild(convert, [&] {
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
    ASSERT_EQ(::chmod((dir / "p.txt").c_str(), 07754), 0);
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
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, 4242}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    Bytes acl;
    const auto put = [&acl](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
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
    const mode_t mode = StatOf(file).st_mode & 07777;
    ConvertCatToFxi(file);
    EXPECT_EQ(ReadBytes(file), FxiSample);
    EXPECT_EQ(AttributeOf(file, "user.origin"), B("FA-122"));
    EXPECT_EQ(AttributeOf(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(StatOf(file).st_mode & 07777, mode);
}

TEST(Identity, AGroupMembersConversionKeepsTheOwnersFile) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs files of other users";
    }
    constexpr uid_t Member = 4322;
    constexpr gid_t Shared = 4321;
    const TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    WriteBytes(dir / "p.txt", CatSample, 0060); // the group's to read and write, not the owner's
    ASSERT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, Shared), 0);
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
        const int status = InChild([&] {
            RemoveTemporaryFileOnSignals();
            ConvertFile(Direction::CatToFxi, dir / "p.txt", [&](Judgement) {
                std::raise(signal); // the converted text is complete, the file not yet replaced
                return true;
            });
            return 0;
        });
        EXPECT_EQ(status, 128 + signal) << strsignal(signal);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), OddSample);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"}) << strsignal(signal);
    }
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
        while (text.size() < 48 * 1024) {
            text.insert(text.end(), {'A', '\n'});
        }
        WriteBytes(dir / "p.txt", text);
        ASSERT_EQ(::link((dir / "p.txt").c_str(), (dir / "q.txt").c_str()), 0);
        try {
            ConvertFxiToCat(dir / "p.txt");
            ADD_FAILURE() << "the file grew past the file system";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), 101);
            EXPECT_EQ(std::string(e.what()),
                      "Disk full; the converted text is kept in " + dir / "p.txtcontmp");
        }
        EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), Converted(Direction::FxiToCat, text));
    }
    ::umount(dir.path().c_str());
}

} // namespace
