// The freedesktop.org trash, laid out as GIO and the file managers lay it out: a trash folder with
// files/NAME, the file itself, and info/NAME.trashinfo, its original place and the time it was
// trashed. A file on the file system of the user's home goes to the home trash,
// $XDG_DATA_HOME/Trash; one on another file system to $topdir/.Trash/$uid, where the file
// system's top folder has a sticky .Trash, or else to $topdir/.Trash-$uid. The file is moved
// there by a rename, never copied: a trash that a rename cannot reach does not take it. Which
// file systems other than the home's have a trash GIO itself says, as the file managers that show
// the trash see it: none on the system's own mounts (tmpfs, /boot and the like) or on one mounted
// with x-gvfs-notrash, and none at all without GIO.
#include "trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <stdio.h> // renameat2
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

std::string FolderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string FileNameOf(const std::string& name) {
    return name.substr(name.find_last_of('/') + 1);
}

// The name as an absolute one, as the trash records it.
std::string Absolute(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    char* const here = ::getcwd(nullptr, 0);
    const std::string absolute = here != nullptr ? std::string(here) + "/" + name : name;
    std::free(here);
    return absolute;
}

// The key of what has the name itself, a link not followed.
std::optional<FileKey> KeyAt(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::lstat(name.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsFolderOfMine(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Makes the folder and those it is in, for the user alone, as GIO makes the home trash.
bool MakeFolders(const std::string& name) {
    if (::mkdir(name.c_str(), 0700) == 0 || errno == EEXIST) {
        return true;
    }
    return errno == ENOENT && name != FolderOf(name) && MakeFolders(FolderOf(name)) &&
           (::mkdir(name.c_str(), 0700) == 0 || errno == EEXIST);
}

// The top folder of the file system that folder is on: the last one, going up, on its device.
std::string TopFolder(std::string folder, dev_t device) {
    for (;;) {
        const std::string up = FolderOf(folder);
        struct stat st {};
        if (up == folder || ::stat(up.c_str(), &st) != 0 || st.st_dev != device) {
            return folder;
        }
        folder = up;
    }
}

// GIO's view of the mounts, loaded at the first file on a file system other than the home's.
class Mounts {
  public:
    Mounts() : gio_(::dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL)) {
        found_ = Find("g_unix_mount_at", at_) && Find("g_unix_mount_free", free_) &&
                 Find("g_unix_mount_is_system_internal", internal_) &&
                 Find("g_unix_mount_get_options", options_);
    }

    // Whether GIO would put a file on the file system mounted at top in a trash there.
    bool HasTrash(const std::string& top) const {
        if (!found_) {
            return false;
        }
        const std::unique_ptr<void, void (*)(void*)> mount(at_(top.c_str(), nullptr), free_);
        if (!mount || internal_(mount.get())) {
            return false;
        }
        const char* options = options_(mount.get());
        return options == nullptr || std::strstr(options, "x-gvfs-notrash") == nullptr;
    }

  private:
    struct Closer {
        void operator()(void* library) const { ::dlclose(library); }
    };
    template <typename Function> bool Find(const char* name, Function& f) {
        f = gio_ ? reinterpret_cast<Function>(::dlsym(gio_.get(), name)) : nullptr;
        return f != nullptr;
    }

    std::unique_ptr<void, Closer> gio_;
    bool found_ = false;
    void* (*at_)(const char*, std::uint64_t*) = nullptr;
    void (*free_)(void*) = nullptr;
    int (*internal_)(void*) = nullptr;
    const char* (*options_)(void*) = nullptr;
};

struct TrashFolder {
    std::string path;
    std::string top; // the file system's top folder, which original places are relative to;
                     // empty for the home trash, which records them whole
};

// The user's home: $HOME, or where the user database says.
std::string Home() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::geteuid())) {
            home = user->pw_dir;
        }
    }
    return home;
}

std::optional<TrashFolder> TrashFor(const std::string& name, dev_t device) {
    const std::string home = Home();
    struct stat st {};
    if (!home.empty() && ::stat(home.c_str(), &st) == 0 && st.st_dev == device) {
        std::string data = Environment("XDG_DATA_HOME");
        if (data.empty()) {
            data = home + "/.local/share";
        }
        // Only a trash of this user's own, in a data folder of his: not one where the variable
        // leads into another user's folder, who could read or replace what it holds.
        const std::string trash = data + "/Trash";
        if (!MakeFolders(trash) || !IsFolderOfMine(data) || !IsFolderOfMine(trash)) {
            return std::nullopt;
        }
        return TrashFolder{trash, ""};
    }
    const std::string top = TopFolder(FolderOf(name), device);
    static const Mounts mounts;
    if (!mounts.HasTrash(top)) {
        return std::nullopt;
    }
    const std::string uid = std::to_string(::geteuid());
    const std::string shared = (top == "/" ? "" : top) + "/.Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string mine = shared + "/" + uid;
        if ((::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) && IsFolderOfMine(mine)) {
            return TrashFolder{mine, top};
        }
    }
    const std::string own = shared + "-" + uid;
    if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && IsFolderOfMine(own)) {
        return TrashFolder{own, top};
    }
    return std::nullopt;
}

// The original place as the entry writes it: letters, digits, "-._~" and "/" as they are, every
// other byte as %XX.
std::string Escaped(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += digits[b >> 4];
            escaped += digits[b & 15];
        }
    }
    return escaped;
}

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32];
    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
        return "9999-12-31T23:59:59";
    }
    return text;
}

// The name in the trash of the count-th try: prog.txt, then prog.2.txt, prog.3.txt and so on,
// the number before the first point.
std::string TrashName(const std::string& name, unsigned count) {
    if (count == 1) {
        return name;
    }
    const auto point = name.find('.');
    if (point == std::string::npos) {
        return name + "." + std::to_string(count);
    }
    return name.substr(0, point) + "." + std::to_string(count) + name.substr(point);
}

bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            return false;
        }
        done += n > 0 ? std::size_t(n) : 0;
    }
    return ::fsync(fd) == 0;
}

} // namespace

std::optional<TrashedFile> MoveToTrash(const std::string& current, const std::string& name,
                                       const FileKey& key) noexcept {
    try {
        const int fd = ::open(current.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        TrashedFile trashed{File(fd, true), key, "", "", {}, {}};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(trashed.text.State().key == key)) {
            return std::nullopt;
        }
        const std::string original = Absolute(name);
        const std::optional<TrashFolder> trash = TrashFor(original, st.st_dev);
        const std::string info = trash ? trash->path + "/info" : "";
        const std::string files = trash ? trash->path + "/files" : "";
        if (!trash || !MakeFolders(info) || !MakeFolders(files) || !IsFolderOfMine(info) ||
            !IsFolderOfMine(files)) {
            return std::nullopt;
        }
        const std::string& top = trash->top;
        const bool below = !top.empty() && original.compare(0, top.size() + 1, top + "/") == 0;
        const std::string entry =
            "[Trash Info]\nPath=" + Escaped(below ? original.substr(top.size() + 1) : original) +
            "\nDeletionDate=" + LocalTimeNow() + "\n";
        for (unsigned count = 1;; ++count) {
            const std::string inTrash = TrashName(FileNameOf(original), count);
            // The entry first, whole, under a name of its own: it claims the name in the trash.
            trashed.info = info + "/" + inTrash + ".trashinfo";
            const int out =
                ::open(trashed.info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (out < 0) {
                if (errno == EEXIST) {
                    continue;
                }
                return std::nullopt;
            }
            const File entryFile(out, true);
            trashed.infoKey = entryFile.State().key;
            trashed.file = files + "/" + inTrash;
            // Never over another file of the trash: one without an entry is still somebody's.
            FileLayerStep("trashing");
            if (WriteWhole(out, entry) &&
                ::renameat2(AT_FDCWD, current.c_str(), AT_FDCWD, trashed.file.c_str(),
                            RENAME_NOREPLACE) == 0) {
                // The name is moved, not the file that was looked at: where another program put
                // another file under it meanwhile, that one goes back, and the file is not taken.
                if (KeyAt(trashed.file) == key) {
                    trashed.state = trashed.text.State();
                    return trashed;
                }
                ::renameat2(AT_FDCWD, trashed.file.c_str(), AT_FDCWD, current.c_str(),
                            RENAME_NOREPLACE);
                ::unlink(trashed.info.c_str());
                return std::nullopt;
            }
            const int err = errno;
            ::unlink(trashed.info.c_str());
            if (err != EEXIST) {
                return std::nullopt;
            }
        }
    } catch (...) { // no memory: the file stays where it is
        return std::nullopt;
    }
}

const char* const TrashWord = "trash";

bool StillInTrash(const TrashedFile& trashed) {
    return KeyAt(trashed.file) == trashed.key && Unchanged(trashed.state, trashed.text.State());
}

void RemoveFromTrash(const TrashedFile& trashed) noexcept {
    try {
        const bool there = KeyAt(trashed.file) == trashed.key;
        if (there) {
            ::unlink(trashed.file.c_str());
        }
        // Its entry, where it is still this one: another file of that name may have one now.
        if ((there || !KeyAt(trashed.file)) && KeyAt(trashed.info) == trashed.infoKey) {
            ::unlink(trashed.info.c_str());
        }
    } catch (...) { // the file's state could not be read: it stays
    }
}
