// The file that a conversion of the window program replaces goes to the freedesktop.org trash:
// laid out there as GIO lays out the files it trashes, and seen by GIO's own view of the trash.
#include "conversion_checks.h"
#include "convert.h"
#include "support.h"
#include "undo.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a command prints, and whether it ended with status 0.
std::pair<bool, std::string> RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return {false, out};
    }
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        out.append(buffer.data(), n);
    }
    return {::pclose(pipe) == 0, out};
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    while (const dirent* entry = listing ? ::readdir(listing.get()) : nullptr) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    return names;
}

std::string TextOf(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The entry without its time, and whether the time is a local time of about now as the trash
// writes it (2026-12-25T22:44:06).
std::string WithoutTime(const std::string& entry, bool& timeIsNow) {
    const auto at = entry.find("DeletionDate=");
    timeIsNow = false;
    if (at == std::string::npos) {
        return entry;
    }
    std::tm written{};
    const char* end = ::strptime(entry.c_str() + at + 13, "%Y-%m-%dT%H:%M:%S", &written);
    if (end != nullptr && *end == '\n') {
        written.tm_isdst = -1;
        timeIsNow = std::abs(std::difftime(std::time(nullptr), std::mktime(&written))) < 120;
    }
    return entry.substr(0, at);
}

struct Place {
    const char* what;
    const char* file;  // in the test's folder, or in the file system mounted there
    const char* first; // the trash's name for the first file of that name
    const char* second;
};

// Each file is replaced by its conversion and goes to the trash that GIO's own g_file_trash
// (`gio trash`) puts a file of the same name in next: the trash has the old text, under the file's
// own name, with an entry that says what GIO's would, and GIO takes the next free name after it.
void ExpectTrashedAsGioDoes(const std::string& top, const std::string& trash, const Place& place) {
    SCOPED_TRACE(place.what);
    const std::string file = top + "/" + place.file;
    WriteBytes(file, CatSample);
    {
        const TrashReplaced trashed;
        ASSERT_TRUE(ConvertCatToFxi(file));
        ASSERT_TRUE(trashed.taken);
        EXPECT_EQ(trashed.taken->file, trash + "/files/" + place.first);
    }
    EXPECT_EQ(ReadBytes(file), FxiSample);
    EXPECT_FALSE(Exists(file + "contmp"));
    EXPECT_EQ(ReadBytes(trash + "/files/" + place.first), CatSample);
    WriteBytes(file, B("gio's"));
    ASSERT_TRUE(RunCommand("gio trash " + Quoted(file)).first);
    EXPECT_EQ(ReadBytes(trash + "/files/" + place.second), B("gio's"));
    bool ours = false;
    bool gios = false;
    const std::string entry =
        WithoutTime(TextOf(ReadBytes(trash + "/info/" + place.first + ".trashinfo")), ours);
    EXPECT_EQ(entry,
              WithoutTime(TextOf(ReadBytes(trash + "/info/" + place.second + ".trashinfo")), gios));
    EXPECT_TRUE(ours);
    EXPECT_TRUE(gios);
}

TEST(Trash, TheReplacedFileIsInTheHomeTrashAsGioPutsIt) {
    const TempDir dir;
    const TestUser user(dir);
    ::mkdir((dir / "my programs").c_str(), 0755);
    const Place places[] = {
        {"a name with a point", "prog.txt", "prog.txt", "prog.2.txt"},
        {"a name with two", "prog.cat.txt", "prog.cat.txt", "prog.2.cat.txt"},
        {"a name without", "PROG", "PROG", "PROG.2"},
        {"a space, a percent sign and é", "my programs/50% é.txt", "50% é.txt", "50% é.2.txt"},
    };
    for (const Place& place : places) {
        ExpectTrashedAsGioDoes(dir.path(), dir / "data/Trash", place);
    }
    // A name that the trash holds already takes the next one; the others stay as they were.
    WriteBytes(dir / "prog.txt", CatSample);
    {
        const TrashReplaced trashed;
        ASSERT_TRUE(ConvertCatToFxi(dir / "prog.txt"));
        ASSERT_TRUE(trashed.taken);
        EXPECT_EQ(trashed.taken->file, dir / "data/Trash/files/prog.3.txt");
    }
    EXPECT_EQ(ReadBytes(dir / "data/Trash/files/prog.txt"), CatSample);
    EXPECT_EQ(ReadBytes(dir / "data/Trash/files/prog.2.txt"), B("gio's"));
    // So does a name of a file in the trash without an entry, which stays as it is.
    WriteBytes(dir / "data/Trash/files/lost.txt", B("lost"));
    WriteBytes(dir / "lost.txt", CatSample);
    {
        const TrashReplaced trashed;
        ASSERT_TRUE(ConvertCatToFxi(dir / "lost.txt"));
        ASSERT_TRUE(trashed.taken);
        EXPECT_EQ(trashed.taken->file, dir / "data/Trash/files/lost.2.txt");
    }
    EXPECT_EQ(ReadBytes(dir / "data/Trash/files/lost.txt"), B("lost"));
    EXPECT_FALSE(Exists(dir / "data/Trash/info/lost.txt.trashinfo"));
}

// A file system mounted in the test's folder while it lives: a small ext2 image, or a tmpfs,
// which GIO counts among the system's own mounts.
class Disk {
  public:
    Disk(const TempDir& dir, bool tmpfs) : top(dir / "disk") {
        ::mkdir(top.c_str(), 0755);
        const std::string image = Quoted(dir / "disk.img");
        mounted_ = tmpfs ? ::mount("tmpfs", top.c_str(), "tmpfs", 0, "size=1m") == 0
                         : RunCommand("truncate -s 4M " + image + " && mkfs.ext2 -q -F " + image +
                                      " && mount -o loop " + image + " " + Quoted(top))
                               .first;
    }
    ~Disk() {
        if (mounted_) {
            ::umount(top.c_str());
        }
    }
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string top;

  private:
    bool mounted_ = false;
};

// On another file system than the home: its own trash at its top, $top/.Trash-$uid, or the
// shared $top/.Trash/$uid where that is a sticky folder; the original place relative to the top.
TEST(Trash, AFileOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "mounting a file system needs root";
    }
    const TempDir dir;
    const TestUser user(dir);
    const Disk disk(dir, false);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a disk image here";
    }
    const std::string uid = std::to_string(::geteuid());
    ::mkdir((disk.top + "/sub").c_str(), 0755);
    ExpectTrashedAsGioDoes(disk.top, disk.top + "/.Trash-" + uid,
                           {"its own trash", "sub/prog.txt", "prog.txt", "prog.2.txt"});
    ::mkdir((disk.top + "/.Trash").c_str(), 01777);
    ::chmod((disk.top + "/.Trash").c_str(), 01777);
    ExpectTrashedAsGioDoes(disk.top, disk.top + "/.Trash/" + uid,
                           {"the shared trash", "sub/prog.txt", "prog.txt", "prog.2.txt"});
    EXPECT_FALSE(Exists(dir / "data/Trash/files/prog.txt"));
}

// GIO's own view of the trash, which the file managers show: the trash:// location of GVfs, in a
// session of the test's own.
TEST(Trash, GioListsTheReplacedFileUnderItsNameAndPlace) {
    const TempDir dir;
    const TestUser user(dir);
    WriteBytes(dir / "prog.txt", CatSample);
    {
        const TrashReplaced trashed;
        ASSERT_TRUE(ConvertCatToFxi(dir / "prog.txt"));
    }
    const auto [listed, list] =
        RunCommand("dbus-run-session -- gio list -a trash::orig-path,standard::size trash://");
    ASSERT_TRUE(listed) << "gio list trash:// needs GVfs and a session bus";
    // The trashes of every mount are listed, those of other tests' file systems too.
    std::vector<std::string> ours;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("trash::orig-path=" + dir.path() + "/") != std::string::npos) {
            ours.push_back(line);
        }
    }
    EXPECT_EQ(ours, std::vector<std::string>{"prog.txt\t" + std::to_string(CatSample.size()) +
                                             "\t(regular)\ttrash::orig-path=" + dir / "prog.txt"});
}

// Where no trash can take the file, it is removed as without one, and the conversion succeeds:
// a data folder that cannot be made, or a file system that GIO keeps no trash on.
TEST(Trash, WithoutATrashTheReplacedFileIsRemoved) {
    const TempDir dir;
    const TestUser user(dir);
    WriteBytes(dir / "data", B("not a folder"));
    const auto expectRemoved = [](const std::string& folder) {
        SCOPED_TRACE(folder);
        WriteBytes(folder + "/prog.txt", CatSample);
        const TrashReplaced trashed;
        ASSERT_TRUE(ConvertCatToFxi(folder + "/prog.txt"));
        EXPECT_FALSE(trashed.taken);
        EXPECT_EQ(ReadBytes(folder + "/prog.txt"), FxiSample);
    };
    expectRemoved(dir.path());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"data", "home", "prog.txt"}));
    if (RunningAsRoot()) {
        const Disk disk(dir, true);
        if (disk.Mounted()) {
            expectRemoved(disk.top);
            EXPECT_EQ(NamesIn(disk.top), std::vector<std::string>{"prog.txt"});
        }
    }
}

// In a folder others may write to, another user puts his own file under the temporary name right
// after the swap: the trash takes only the file the conversion replaced, never his.
TEST(Trash, AnotherUsersFileUnderTheTemporaryNameIsNotTrashed) {
    const TempDir dir;
    const TestUser user(dir);
    WriteBytes(dir / "prog.txt", CatSample);
    const AtStep put("trashing", [&] {
        WriteBytes(dir / "his", B("somebody else's text"));
        ASSERT_EQ(::rename((dir / "his").c_str(), (dir / "prog.txtcontmp").c_str()), 0);
    });
    {
        const TrashReplaced trashed;
        ASSERT_TRUE(ConvertCatToFxi(dir / "prog.txt"));
        EXPECT_FALSE(trashed.taken);
    }
    EXPECT_EQ(ReadBytes(dir / "prog.txt"), FxiSample);
    EXPECT_EQ(ReadBytes(dir / "prog.txtcontmp"), B("somebody else's text"));
    EXPECT_EQ(NamesIn(dir / "data/Trash/files"), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(dir / "data/Trash/info"), std::vector<std::string>{});
}

// A data folder that another user owns holds no trash of this user's: the file is removed as
// where there is no trash.
TEST(Trash, NoneInAnotherUsersDataFolder) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs a folder of another user";
    }
    const TempDir dir;
    const TestUser user(dir);
    ASSERT_EQ(::mkdir((dir / "data").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir / "data").c_str(), 0777), 0);
    ASSERT_EQ(::chown((dir / "data").c_str(), NobodyId, NobodyId), 0);
    WriteBytes(dir / "prog.txt", CatSample);
    {
        const TrashReplaced trashed;
        ASSERT_TRUE(ConvertCatToFxi(dir / "prog.txt"));
        EXPECT_FALSE(trashed.taken);
    }
    EXPECT_EQ(ReadBytes(dir / "prog.txt"), FxiSample);
    EXPECT_FALSE(Exists(dir / "data/Trash/files/prog.txt"));
}

// The undo puts back only the old text as it was put in the trash: one restored, deleted, emptied
// or edited there meanwhile is not, and the message says where the old text is only while it is
// so. An entry left without its file goes.
TEST(Undo, TakesBackOnlyTheOldTextAsItWasTrashed) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> meanwhile;
        bool fileChanged;
    };
    const auto trashed = [](const TempDir& dir) { return dir / "data/Trash/files/prog.txt"; };
    const Case cases[] = {
        {"restored beside it",
         [&](const TempDir& dir) {
             ASSERT_EQ(::rename(trashed(dir).c_str(), (dir / "prog (old).txt").c_str()), 0);
             ASSERT_EQ(::unlink((dir / "data/Trash/info/prog.txt.trashinfo").c_str()), 0);
         },
         false},
        {"restored over it",
         [&](const TempDir& dir) {
             ASSERT_EQ(::rename(trashed(dir).c_str(), (dir / "prog.txt").c_str()), 0);
             ASSERT_EQ(::unlink((dir / "data/Trash/info/prog.txt.trashinfo").c_str()), 0);
         },
         true},
        {"deleted", [&](const TempDir& dir) { ASSERT_EQ(::unlink(trashed(dir).c_str()), 0); },
         false},
        {"emptied", [&](const TempDir& dir) { WriteBytes(trashed(dir), {}); }, false},
        {"edited",
         [&](const TempDir& dir) {
             Bytes edited = CatSample;
             edited[0] = '#';
             WriteBytes(trashed(dir), edited);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        const TestUser user(dir);
        const std::string file = dir / "prog.txt";
        WriteBytes(file, CatSample);
        std::optional<ConversionUndo> undo;
        {
            TrashReplaced trash;
            ASSERT_TRUE(ConvertCatToFxi(file));
            ASSERT_TRUE(trash.taken);
            undo = UndoOf(file, std::move(*trash.taken));
        }
        ASSERT_TRUE(undo);
        c.meanwhile(dir);
        const Bytes before = ReadBytes(file);
        try {
            Undo(*undo);
            ADD_FAILURE() << "undone";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), 32);
            EXPECT_EQ(std::string(e.what()),
                      c.fileChanged ? file + " has changed since it was converted"
                                    : "the old text of " + file +
                                          " is no longer in the trash as it was put there, so "
                                          "nothing was undone");
        }
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_FALSE(Exists(file + "contmp"));
        if (std::string(c.what) == "deleted") {
            EXPECT_EQ(NamesIn(dir / "data/Trash/info"), std::vector<std::string>{});
        }
    }
}

} // namespace
