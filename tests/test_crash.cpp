// A conversion cut off anywhere keeps the file whole: the file-system calls of each kind of
// conversion are recorded, and every point between two of them is tried as the point where the
// power fails (with every write not yet synced lost or kept), where a signal ends the program, and
// where another user of the folder puts his own file under the temporary name. The file always
// holds its old or its new text whole, and a FILEcontmp holds what docs/file-safety.md says.
#include "conversion_checks.h"
#include "convert.h"
#include "errors.h"
#include "fileio.h"
#include "support.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The system's calls themselves, which the calls of the file layer reach through the wrappers
// below (the test is linked with --wrap for each).
extern "C" {
int __real_open(const char* name, int flags, ...);
int __real_close(int fd);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_ftruncate(int fd, off_t size);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_linkat(int from, const char* old, int to, const char* name, int flags);
int __real_renameat2(int from, const char* old, int to, const char* name, unsigned flags);
int __real_rename(const char* old, const char* name);
int __real_unlink(const char* name);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t owner, gid_t group);
}

namespace {

using Listing = std::map<std::string, ino_t>; // the folder: name to file

// What the recorder does at one point between two calls.
enum class Action { None, Signal, ForeignTemporary };

struct Recorder {
    std::string folder;         // the folder watched
    bool recording = false;     // snapshots of the folder after each call
    bool refuseUnnamed = false; // as on vfat or exFAT: no O_TMPFILE
    bool refuseSwaps = false;   // as on FUSE file systems: no RENAME_EXCHANGE, RENAME_NOREPLACE
    bool failDatasync = false;  // the next fdatasync fails, as a disk's error is told once
    int points = 0;             // the points passed so far
    int at = -1;                // the point at which to act
    Action action = Action::None;
    std::string temporary; // the name another user takes, for ForeignTemporary

    // The folder after each call, the content of each file as last seen and as last synced, and
    // the call after which the folder was last synced.
    std::vector<Listing> listings;
    std::vector<std::map<ino_t, Bytes>> contents;
    std::vector<std::map<ino_t, Bytes>> synced;
    std::vector<std::size_t> folderSynced;
    std::vector<std::map<ino_t, std::size_t>> fileSynced; // the call after which each was synced
    std::vector<std::string> calls;
};

Recorder recorder;

Bytes ContentOf(int fd) {
    Bytes bytes;
    std::array<std::uint8_t, 65536> buffer{};
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
        at += n;
    }
}

Listing ListingOf(const std::string& folder) {
    Listing listing;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st {};
            if (name != "." && name != ".." && ::lstat((folder + "/" + name).c_str(), &st) == 0) {
                listing[name] = st.st_ino;
            }
        }
        ::closedir(dir);
    }
    return listing;
}

// The folder as it is now, with the content of each file in it; synced, the content of the file
// fd as it is now on the disk too.
void Snapshot(const char* call, std::optional<int> synced) {
    Recorder& r = recorder;
    r.calls.emplace_back(call);
    r.listings.push_back(ListingOf(r.folder));
    r.contents.push_back(r.contents.empty() ? std::map<ino_t, Bytes>{} : r.contents.back());
    r.synced.push_back(r.synced.empty() ? std::map<ino_t, Bytes>{} : r.synced.back());
    r.folderSynced.push_back(r.folderSynced.empty() ? 0 : r.folderSynced.back());
    r.fileSynced.push_back(r.fileSynced.empty() ? std::map<ino_t, std::size_t>{}
                                                : r.fileSynced.back());
    // Read through the files this process has open where it can: opening a file anew would
    // break the lease of a write-back.
    std::map<ino_t, int> open;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
            struct stat st {};
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY) {
                open[st.st_ino] = fd;
            }
        }
        ::closedir(fds);
    }
    for (const auto& [name, inode] : r.listings.back()) {
        if (open.contains(inode)) {
            r.contents.back()[inode] = ContentOf(open[inode]);
        } else if (const int fd =
                       __real_open((r.folder + "/" + name).c_str(), O_RDONLY | O_NONBLOCK);
                   fd >= 0) {
            r.contents.back()[inode] = ContentOf(fd);
            __real_close(fd);
        }
    }
    struct stat st {};
    if (synced && ::fstat(*synced, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            r.folderSynced.back() = r.listings.size() - 1;
        } else {
            r.contents.back()[st.st_ino] = ContentOf(*synced);
            r.synced.back()[st.st_ino] = r.contents.back()[st.st_ino];
            r.fileSynced.back()[st.st_ino] = r.listings.size() - 1;
        }
    }
}

void StartRecording(const std::string& folder) {
    recorder.folder = folder;
    recorder.recording = true;
    Snapshot("start", std::nullopt);
    recorder.synced.back() = recorder.contents.back(); // what was there is on the disk
}

// Passes the point before or after call: acts there if it is the one. Another user's file is not
// put in the moment between the look at a name and its removal, but just after: no call removes a
// name only if it still is a given file, so that moment is the system's.
void Point(const char* call, bool before) {
    Recorder& r = recorder;
    if (r.folder.empty() || r.points++ != r.at) {
        return;
    }
    if (r.action == Action::ForeignTemporary && before && std::strcmp(call, "unlink") == 0) {
        ++r.at; // just after it instead
        return;
    }
    switch (r.action) {
    case Action::None:
        break;
    case Action::Signal:
        std::raise(SIGTERM);
        break;
    case Action::ForeignTemporary: {
        // Another user of an open folder moves the temporary file away and puts his own there.
        __real_rename(r.temporary.c_str(), (r.folder + "/moved").c_str());
        const int fd = __real_open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            __real_write(fd, "his", 3);
            __real_close(fd);
        }
        break;
    }
    }
}

// Around each call: a point before it and one after it, and a snapshot once it is made. One call
// at a time, for the threads of a group's end.
template <class Call> auto Around(const char* name, std::optional<int> synced, Call call) {
    static std::recursive_mutex one;
    const std::lock_guard lock(one);
    Point(name, true);
    const auto result = call();
    const int err = errno;
    if (recorder.recording) {
        Snapshot(name, result == 0 ? synced : std::nullopt);
    }
    Point(name, false);
    errno = err;
    return result;
}

} // namespace

extern "C" {
int __wrap_open(const char* name, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (recorder.refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Around("open", std::nullopt, [&] { return __real_open(name, flags, mode); });
}
int __wrap_close(int fd) {
    return Around("close", std::nullopt, [&] { return __real_close(fd); });
}
ssize_t __wrap_write(int fd, const void* data, size_t size) {
    return Around("write", std::nullopt, [&] { return __real_write(fd, data, size); });
}
int __wrap_ftruncate(int fd, off_t size) {
    return Around("ftruncate", std::nullopt, [&] { return __real_ftruncate(fd, size); });
}
int __wrap_fsync(int fd) {
    return Around("fsync", fd, [&] { return __real_fsync(fd); });
}
int __wrap_fdatasync(int fd) {
    if (recorder.failDatasync) {
        recorder.failDatasync = false;
        errno = EIO;
        return -1;
    }
    return Around("fdatasync", fd, [&] { return __real_fdatasync(fd); });
}
int __wrap_linkat(int from, const char* old, int to, const char* name, int flags) {
    return Around("linkat", std::nullopt,
                  [&] { return __real_linkat(from, old, to, name, flags); });
}
int __wrap_renameat2(int from, const char* old, int to, const char* name, unsigned flags) {
    if (recorder.refuseSwaps && (flags & (RENAME_EXCHANGE | RENAME_NOREPLACE)) != 0) {
        errno = EINVAL;
        return -1;
    }
    return Around("renameat2", std::nullopt,
                  [&] { return __real_renameat2(from, old, to, name, flags); });
}
int __wrap_rename(const char* old, const char* name) {
    return Around("rename", std::nullopt, [&] { return __real_rename(old, name); });
}
int __wrap_unlink(const char* name) {
    return Around("unlink", std::nullopt, [&] { return __real_unlink(name); });
}
int __wrap_fchmod(int fd, mode_t mode) {
    return Around("fchmod", std::nullopt, [&] { return __real_fchmod(fd, mode); });
}
int __wrap_fchown(int fd, uid_t owner, gid_t group) {
    return Around("fchown", std::nullopt, [&] { return __real_fchown(fd, owner, group); });
}
}

namespace {

// A file of a conversion: its name, and its text before and after.
struct Text {
    std::string name;
    Bytes old, converted;
};

// What is wrong with the folder, where the files are seen as listing and content tell, or nothing.
// A file holds its old or its new text whole. Its FILEcontmp, if there, holds the converted text,
// or the old one where the file holds the converted one (killed just after the swap); with it
// holding the whole converted text, the file may hold anything (a write-back cut off). A file
// named by this run's own name may hold anything: it is no FILEcontmp. Another user's file stays.
std::string Wrong(const std::vector<Text>& texts,
                  const std::function<std::optional<Bytes>(const std::string&)>& content,
                  bool signalled, bool foreign) {
    std::ostringstream wrong;
    for (const Text& text : texts) {
        const std::optional<Bytes> file = content(text.name);
        const std::optional<Bytes> temporary = content(text.name + "contmp");
        const bool isOld = file == text.old;
        const bool isNew = file == text.converted;
        const bool keptWhole = temporary == text.converted;
        if (!keptWhole && !isOld && !isNew) {
            wrong << text.name << " holds neither text whole; ";
        }
        if (temporary && !keptWhole && !(isNew && temporary == text.old) &&
            !(foreign && temporary == B("his"))) {
            wrong << text.name << "contmp holds something else; ";
        }
        if (signalled && temporary && !(foreign && temporary == B("his"))) {
            wrong << text.name << "contmp left by a signal; ";
        }
    }
    if (foreign && content("p.txtcontmp") != B("his") && content("moved") != B("his") &&
        content("p.txt") != B("his")) {
        wrong << "another user's file is gone; ";
    }
    if (foreign && content("p.txt") == B("his")) {
        wrong << "another user's file put in place; ";
    }
    return wrong.str();
}

// Every state the disk may be in after a power failure at each point of the recording: the
// folder as after any call since it was last synced (the system keeps their order), each file as
// after any of its writes since its last sync, the later ones lost.
std::string WrongAfterPowerFailure(const std::vector<Text>& texts) {
    const Recorder& r = recorder;
    for (std::size_t k = 0; k < r.listings.size(); ++k) {
        for (std::size_t j = r.folderSynced[k]; j <= k; ++j) {
            const Listing& listing = r.listings[j];
            // What each file not synced since its last change may hold.
            std::map<ino_t, std::vector<Bytes>> kept;
            for (const auto& [name, inode] : listing) {
                const auto now = r.contents[k].find(inode);
                const auto synced = r.synced[k].find(inode);
                if (now == r.contents[k].end() ||
                    (synced != r.synced[k].end() && synced->second == now->second)) {
                    continue;
                }
                std::vector<Bytes>& held = kept[inode];
                held.push_back(synced != r.synced[k].end() ? synced->second : Bytes{});
                const auto since = r.fileSynced[k].find(inode);
                for (std::size_t m = since != r.fileSynced[k].end() ? since->second : 0; m <= k;
                     ++m) {
                    const auto then = r.contents[m].find(inode);
                    if (then != r.contents[m].end() &&
                        std::find(held.begin(), held.end(), then->second) == held.end()) {
                        held.push_back(then->second);
                    }
                }
            }
            // Each choice of what each file holds, counted in mixed radix.
            std::map<ino_t, std::size_t> choice;
            for (bool more = true; more;) {
                const auto content = [&](const std::string& name) -> std::optional<Bytes> {
                    const auto found = listing.find(name);
                    if (found == listing.end()) {
                        return std::nullopt;
                    }
                    if (const auto held = kept.find(found->second); held != kept.end()) {
                        return held->second[choice[found->second]];
                    }
                    const auto bytes = r.contents[k].find(found->second);
                    return bytes == r.contents[k].end() ? Bytes{} : bytes->second;
                };
                const std::string wrong = Wrong(texts, content, false, false);
                if (!wrong.empty()) {
                    std::ostringstream story;
                    story << "power lost after call " << k << " (" << r.calls[k]
                          << "), the folder as after call " << j << ": " << wrong;
                    return story.str();
                }
                more = false;
                for (auto& [inode, held] : kept) {
                    if (++choice[inode] < held.size()) {
                        more = true;
                        break;
                    }
                    choice[inode] = 0;
                }
            }
        }
    }
    return {};
}

std::optional<Bytes> ContentOfName(const std::string& name) {
    const int fd = __real_open(name.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    Bytes bytes = ContentOf(fd);
    __real_close(fd);
    return bytes;
}

// A kind of conversion: the files it converts, put in a folder, and the conversion itself.
struct Kind {
    const char* name;
    std::function<std::vector<Text>(const TempDir&)> put;
    std::function<void(const TempDir&)> convert;
    uid_t user = 0; // as whom it runs, where not root
    std::vector<gid_t> groups;
    bool refuseUnnamed = false;
    bool refused = false; // refused whole
    bool refuseSwaps = false;
};

constexpr uid_t Member = 4322;
constexpr gid_t Shared = 4321;

std::vector<Text> OneFile(const TempDir& dir, const Bytes& text) {
    WriteBytes(dir / "p.txt", text);
    return {{"p.txt", text, {}}};
}

// Of several pieces of a copy, which reach the disk one by one.
std::vector<Text> LinkedFile(const TempDir& dir) {
    const std::vector<Text> texts = OneFile(dir, Repeated(CatSample, 20'000));
    EXPECT_EQ(::link((dir / "p.txt").c_str(), (dir / "q.txt").c_str()), 0);
    return texts;
}

void ConvertOne(const TempDir& dir) {
    ConvertCatToFxi(dir / "p.txt");
}

const Kind Kinds[] = {
    {"one file", [](const TempDir& dir) { return OneFile(dir, CatSample); }, ConvertOne, 0, {}},
    {"a write-back", LinkedFile, ConvertOne, 0, {}},
    {"a group member's write-back",
     [](const TempDir& dir) {
         ::chmod(dir.path().c_str(), 0777);
         std::vector<Text> texts = LinkedFile(dir);
         EXPECT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, Shared), 0);
         EXPECT_EQ(::chmod((dir / "p.txt").c_str(), 0664), 0);
         return texts;
     },
     ConvertOne,
     Member,
     {Shared}},
    {"a group",
     [](const TempDir& dir) {
         WriteBytes(dir / "p.txt", CatSample);
         WriteBytes(dir / "r.txt", OddSample);
         return std::vector<Text>{{"p.txt", CatSample, {}}, {"r.txt", OddSample, {}}};
     },
     [](const TempDir& dir) {
         FileConversion p(Direction::CatToFxi, dir / "p.txt", SystemReading());
         FileConversion r(Direction::CatToFxi, dir / "r.txt", SystemReading());
         p.Settle();
         r.Settle();
         GroupEnd end;
         p.PutInPlace(&end);
         r.PutInPlace(&end);
     },
     0,
     {}},
    {"a UTF-8 file",
     [](const TempDir& dir) {
         return OneFile(dir, B({0xEF, 0xBB, 0xBF, '2', 0xE2, 0x80, 0xA1, 'A', 0xC2, 0xB7, 13, 10}));
     },
     ConvertOne,
     0,
     {}},
    {"one file where there are no unnamed files",
     [](const TempDir& dir) { return OneFile(dir, CatSample); },
     ConvertOne,
     0,
     {},
     true},
    {"a file its owner may not write",
     [](const TempDir& dir) {
         ::chmod(dir.path().c_str(), 0777);
         std::vector<Text> texts = OneFile(dir, CatSample);
         EXPECT_EQ(::chown((dir / "p.txt").c_str(), NobodyId, NobodyId), 0);
         EXPECT_EQ(::chmod((dir / "p.txt").c_str(), 0466), 0);
         return texts;
     },
     ConvertOne,
     NobodyId,
     {NobodyId},
     false,
     true},
    {"one file where names cannot be swapped",
     [](const TempDir& dir) { return OneFile(dir, CatSample); },
     ConvertOne,
     0,
     {},
     false,
     false,
     true},
    {"one file where there are neither unnamed files nor swaps",
     [](const TempDir& dir) { return OneFile(dir, CatSample); },
     ConvertOne,
     0,
     {},
     true,
     false,
     true},
    {"a write-back where there are neither unnamed files nor swaps",
     LinkedFile,
     ConvertOne,
     0,
     {},
     true,
     false,
     true},
};

// What one run in a child tells: how it ended, how many points it passed, and what was wrong.
struct Outcome {
    int status = -1; // 0 converted, 1 failed, 128 + N ended by signal N
    int points = 0;
    std::string wrong;
};

Outcome RunKind(const Kind& kind, const TempDir& dir, const std::vector<Text>& texts, int at,
                Action action) {
    std::array<int, 2> report{};
    EXPECT_EQ(::pipe(report.data()), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        __real_close(report[0]);
        if (kind.user != 0 && (::setgroups(kind.groups.size(), kind.groups.data()) != 0 ||
                               ::setgid(kind.groups.front()) != 0 || ::setuid(kind.user) != 0)) {
            ::_exit(121);
        }
        RemoveTemporaryFileOnSignals();
        recorder.refuseUnnamed = kind.refuseUnnamed;
        recorder.refuseSwaps = kind.refuseSwaps;
        recorder.at = at;
        recorder.action = action;
        recorder.temporary = dir / "p.txtcontmp";
        if (action == Action::None && at < 0) {
            StartRecording(dir.path());
        } else {
            recorder.folder = dir.path();
        }
        int status = 0;
        try {
            kind.convert(dir);
        } catch (const std::exception&) {
            status = 1;
        }
        recorder.recording = false;
        const std::string wrong =
            std::to_string(recorder.points) + "\n" +
            (at < 0 && !texts.front().converted.empty() ? WrongAfterPowerFailure(texts) : "");
        __real_write(report[1], wrong.data(), wrong.size());
        ::_exit(status);
    }
    __real_close(report[1]);
    std::string text;
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = ::read(report[0], buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), std::size_t(n));
    }
    __real_close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::size_t line = text.find('\n');
    run.points = line == std::string::npos ? 0 : std::stoi(text.substr(0, line));
    run.wrong = line == std::string::npos ? "" : text.substr(line + 1);
    return run;
}

TEST(Crash, EveryPointOfEveryKindOfConversionLeavesTheFileWhole) {
    for (const Kind& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        if (kind.user != 0 && !RunningAsRoot()) {
            continue; // needs files of other users
        }
        // Once through, to learn the converted texts and the points.
        std::vector<Text> texts;
        {
            const TempDir dir;
            texts = kind.put(dir);
            const Outcome run = RunKind(kind, dir, texts, -2, Action::None);
            EXPECT_EQ(run.status, kind.refused ? 1 : 0);
            for (Text& text : texts) {
                text.converted = *ContentOfName(dir / text.name);
                if (kind.refused) {
                    EXPECT_EQ(text.converted, text.old) << "converted a refused file";
                    text.converted = text.old;
                } else {
                    EXPECT_NE(text.converted, text.old) << "not converted";
                }
            }
        }
        int points = 0;
        {
            const TempDir dir;
            kind.put(dir);
            const Outcome run = RunKind(kind, dir, texts, -1, Action::None);
            EXPECT_EQ(run.wrong, "");
            points = run.points;
        }
        for (const Action action : {Action::Signal, Action::ForeignTemporary}) {
            for (int at = 0; at < points; ++at) {
                const TempDir dir;
                kind.put(dir);
                const Outcome run = RunKind(kind, dir, texts, at, action);
                const std::string wrong = Wrong(
                    texts, [&](const std::string& name) { return ContentOfName(dir / name); },
                    action == Action::Signal, action == Action::ForeignTemporary);
                EXPECT_EQ(wrong, "")
                    << (action == Action::Signal ? "signal" : "foreign file") << " at point " << at
                    << " of " << points << ", status " << run.status;
                // Nor a folder of the run's own, which a signal removes too.
                for (const std::string& name : dir.Names()) {
                    EXPECT_FALSE(action == Action::Signal && name.starts_with("varnel-"))
                        << name << " left by a signal at point " << at;
                }
            }
        }
    }
}

// A background sync of a large file's text that fails is told to that sync alone, so the final
// sync succeeds: the conversion fails all the same, and the file stays as it was.
TEST(Crash, AFailedBackgroundSyncFailsTheConversion) {
    const TempDir dir;
    const Bytes text = Repeated(CatSample, 2'000'000); // over 16 MiB
    WriteBytes(dir / "p.txt", text);
    const int status = InChild([&] {
        recorder.failDatasync = true;
        try {
            ConvertCatToFxi(dir / "p.txt");
        } catch (const EInOutError& e) {
            return e.ErrorCode() == EIO ? 0 : 2;
        }
        return recorder.failDatasync ? 3 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ReadBytes(dir / "p.txt") == text);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

} // namespace
