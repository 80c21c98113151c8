#include "fileio.h"

#include "behind.h"
#include "identity_posix.h"
#include "inorder.h"
#include "signals_posix.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdio.h> // renameat2
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

EInOutError SystemError(int err) {
    switch (err) {
    case ENOENT:
        return EInOutError(2);
    case ENOTDIR:
    case ENAMETOOLONG:
        return EInOutError(3);
    case EMFILE:
    case ENFILE:
        return EInOutError(4);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return EInOutError(5);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return EInOutError(101);
    default:
        // Never a table message: EIO is 5 on Linux but is no access error.
        return NumberedError(err);
    }
}

namespace {

[[noreturn]] void ThrowLastError() {
    throw SystemError(errno);
}

void Check(int result) {
    if (result < 0) {
        ThrowLastError();
    }
}

std::string FolderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string FileNameOf(const std::string& name) {
    return name.substr(name.find_last_of('/') + 1);
}

// The error in errno of a call that looked name up. A missing file is "File not found", a missing
// folder on its way "Invalid filename".
[[noreturn]] void ThrowLookupError(const std::string& name) {
    if (errno != ENOENT) {
        ThrowLastError();
    }
    struct stat st {};
    if (::stat(FolderOf(name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw SystemError(ENOTDIR);
    }
    throw SystemError(ENOENT);
}

FileKey KeyFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileState StateFrom(const struct stat& st) {
    return {KeyFrom(st),
            static_cast<std::uint64_t>(st.st_size),
            std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
            std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec,
            static_cast<std::uint32_t>(st.st_mode & 07777),
            st.st_uid,
            st.st_gid,
            static_cast<std::uint32_t>(st.st_nlink)};
}

FileState StateOf(int fd) {
    struct stat st {};
    Check(::fstat(fd, &st));
    return StateFrom(st);
}

// Waits until fd is ready for events, for a descriptor that is set not to block.
void AwaitReady(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// A folder opened for syncing, closed when it goes out of scope; fd is -1 if it could not be
// opened.
struct FolderHandle {
    explicit FolderHandle(const std::string& name)
        : fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    const int fd;
};

} // namespace

std::optional<FileKey> KeyOf(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return KeyFrom(st);
}

File File::StandardInput() {
    return File(STDIN_FILENO, false);
}
File File::StandardOutput() {
    return File(STDOUT_FILENO, false);
}

void File::Release() noexcept {
    if (owned_) {
        ::close(handle_);
    }
    owned_ = false;
}

std::size_t File::Read(std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(handle_, buffer, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            AwaitReady(handle_, POLLIN);
        } else if (errno != EINTR) {
            ThrowLastError();
        }
    }
}

std::size_t File::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const {
    for (;;) {
        const ssize_t n = ::pread(handle_, buffer, size, static_cast<off_t>(offset));
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            ThrowLastError();
        }
    }
}

void File::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(handle_, data, size);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                AwaitReady(handle_, POLLOUT);
            } else if (errno != EINTR) {
                ThrowLastError();
            }
            continue;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void File::Sync() {
    Check(::fsync(handle_));
}

void File::Rewind() {
    if (::lseek(handle_, 0, SEEK_SET) < 0) {
        ThrowLastError();
    }
}

std::optional<std::uint64_t> File::Offset() const {
    const off_t here = ::lseek(handle_, 0, SEEK_CUR);
    return here < 0 ? std::nullopt : std::optional<std::uint64_t>(here);
}

void File::SeekTo(std::uint64_t offset) {
    if (::lseek(handle_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowLastError();
    }
}

bool File::IsRegular() const {
    struct stat st {};
    return ::fstat(handle_, &st) == 0 && S_ISREG(st.st_mode);
}

File File::UnnamedTemporary() {
    const char* folder = std::getenv("TMPDIR");
    const std::string base = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, its name gone at once.
        std::string name = base + "/varnel-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::unlink(name.c_str());
        }
    }
    Check(fd);
    return File(fd, true);
}

void File::CutHere() {
    const off_t here = ::lseek(handle_, 0, SEEK_CUR);
    Check(here < 0 ? -1 : ::ftruncate(handle_, here));
}

FileState File::State() const {
    return StateOf(handle_);
}

void File::Close() {
    const bool owned = owned_;
    owned_ = false;
    if (owned && ::close(handle_) != 0 && errno != EINTR) {
        ThrowLastError();
    }
}

bool StandardOutputIsInput() {
    struct stat in {};
    struct stat out {};
    return ::fstat(STDIN_FILENO, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           S_ISREG(in.st_mode) && KeyFrom(in) == KeyFrom(out);
}

namespace {

std::optional<FileKey> KeyAt(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return KeyFrom(st);
}

std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The name of the open file fd, which was opened by given: given itself unless that is a symbolic
// link, whose target the system followed under its own rules. "I/O error 32" where the names no
// longer lead to the open file.
std::string NameOfOpenFile(const std::string& given, int fd, const FileKey& key) {
    struct stat st {};
    if (::lstat(given.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (!(KeyFrom(st) == key)) {
            throw EInOutError(FileInUse);
        }
        return given;
    }
    std::array<char, PATH_MAX + 1> target{};
    const ssize_t n = ::readlink(DescriptorPath(fd).c_str(), target.data(), target.size());
    std::string name;
    if (n > 0 && std::size_t(n) < target.size()) {
        name.assign(target.data(), std::size_t(n));
    } else { // no /proc
        const std::unique_ptr<char, decltype(&std::free)> resolved(
            ::realpath(given.c_str(), nullptr), &std::free);
        if (resolved) {
            name = resolved.get();
        }
    }
    if (name.empty() || !(KeyAt(name) == key)) {
        throw EInOutError(FileInUse);
    }
    return name;
}

} // namespace

InputFile::InputFile(const std::string& loadfilename) {
    // Only regular files are converted: a device or FIFO is refused before it is opened. A link
    // is followed by the system, which refuses one it protects ("File access denied").
    struct stat named {};
    if (::stat(loadfilename.c_str(), &named) != 0) {
        ThrowLookupError(loadfilename);
    }
    if (!S_ISREG(named.st_mode)) {
        throw SystemError(EACCES);
    }
    // Without blocking, should it have become a FIFO meanwhile, which would wait for a writer.
    const int fd = ::open(loadfilename.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EWOULDBLOCK) {
        throw EInOutError(FileInUse); // leased by another conversion that writes it back
    }
    if (fd < 0) {
        ThrowLookupError(loadfilename);
    }
    file_ = File(fd, true);
    struct stat st {};
    Check(::fstat(fd, &st));
    if (!S_ISREG(st.st_mode)) {
        throw SystemError(EACCES);
    }
    name_ = NameOfOpenFile(loadfilename, fd, KeyFrom(st));
    Check(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK));
    // Another conversion of this file is running: fail at once rather than wait for it.
    // A file system without locks converts as it did before there were any.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
        throw errno == EWOULDBLOCK ? EInOutError(FileInUse) : SystemError(errno);
    }
    state_ = StateOf(fd); // as locked: another conversion may have replaced it just before
    CheckUnchanged();

    // Refused by its permission bits even where the process could write it (as root).
    if ((state_.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        throw SystemError(EACCES);
    }
    Check(::faccessat(AT_FDCWD, name_.c_str(), W_OK, AT_EACCESS));
}

void InputFile::CheckUnchanged() const {
    const FileState now = StateOf(file_.handle());
    if (!(KeyAt(name_) == state_.key) || !Unchanged(state_, now)) {
        throw ChangedMeanwhileError(name_);
    }
}

TemporaryFile::TemporaryFile(const std::string& name)
    : name_(name), leaf_(name.substr(name.find_last_of('/') + 1)) {
    // Whatever has the name may be the only whole copy of an interrupted write-back.
    struct stat st {};
    if (::lstat(name_.c_str(), &st) == 0) {
        throw LeftoverTemporaryError(name_);
    }
    if (errno != ENOENT) {
        ThrowLastError();
    }
    // Readable by its owner only until it is given the input's attributes. A write-back into
    // the input reads it again.
    int fd = ::open(FolderOf(name_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: the file is made in a folder of this run's own
        // beside the input, which nobody else may enter, so that no step acts on a name another
        // user can change; the signals remove both.
        const SignalsHeld held;
        try {
            folder_ = MakeOwnFolder();
            own_ = InFolder(folder_.handle(), leaf_);
            ArmSignalCleanup(own_);
            fd = ::openat(folder_.handle(), leaf_.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
            Check(fd);
        } catch (...) {
            RemoveOwnFolder(); // no destructor runs for what is not made
            throw;
        }
    }
    Check(fd);
    file_ = File(fd, true);
    try {
        key_ = StateOf(fd).key;
        writeBehind_ = std::make_unique<WriteBehind>(fd);
    } catch (...) {
        RemoveOwnFolder();
        throw;
    }
}

TemporaryFile::~TemporaryFile() {
    writeBehind_.reset(); // its thread syncs the file until then
    // Closed before its names go: a FUSE file system keeps a removed file that is open under a
    // hidden name beside it.
    file_ = File();
    if (!done_) {
        // Only this run's own file: another one may have taken the name meanwhile.
        if (named_) {
            if (KeyAt(name_) == key_) {
                ::unlink(name_.c_str());
            }
            DisarmSignalCleanup(name_);
        }
    }
    RemoveOwnFolder();
}

void TemporaryFile::StartStoring() {
    ::sync_file_range(file_.handle(), 0, 0, SYNC_FILE_RANGE_WRITE); // a hint: waits for nothing
}

namespace {

void SyncFolder(const std::string& name) {
    const FolderHandle folder(name);
    if (folder.fd >= 0) {
        ::fsync(folder.fd);
    }
}

} // namespace

void AtOnce(std::size_t count, const std::function<void(std::size_t)>& job) {
    // Enough syncs at once for the disk to store them together, on a machine shared with others.
    constexpr std::size_t Threads = 16;
    std::optional<InOrder> steps;
    {
        const ThreadsWithoutSignals blocked;
        steps.emplace(InOrder::Plan{count, Threads, count, job});
    }
    while (steps->Next()) {
    }
}

void GroupEnd::Finish() noexcept {
    AtOnce(replaced_.size(), [this](std::size_t i) { replaced_[i] = File(); });
    replaced_.clear();
    AtOnce(folders_.size(), [this](std::size_t i) { ::SyncFolder(folders_[i]); });
    folders_.clear();
}

void TemporaryFile::Settle(InputFile& input) {
    if (settled_) {
        return;
    }
    writeBehind_->Finish();
    const FileState& state = input.State();
    const int fd = file_.handle();
    // Owner first: giving a file away clears its set-id bits. The mode comes last, after the last
    // write, which would clear them too, and after the ACL, whose mask it is.
    std::optional<std::string> attributes;
    keepsIdentity_ = state.links == 1 && GiveOwnership(fd, state) &&
                     (attributes = CopyAttributes(input.file().handle(), fd));
    if (keepsIdentity_) {
        attributes_ = std::move(*attributes);
        Check(::fchmod(fd, state.mode));
        lostBits_ = state.mode & ~StateOf(fd).mode & (SetUserId | SetGroupId);
    } else {
        ShareLikeInput(fd, state);
    }
    file_.Sync();
    settled_ = true;
}

namespace {

// Renames from to to unless to exists; EEXIST if it does.
int RenameUnlessThere(const std::string& from, const std::string& to) {
    const int renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed == 0 || (errno != EINVAL && errno != ENOSYS)) {
        return renamed;
    }
    // A file system that cannot refuse to replace: looked at just before.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

} // namespace

void TemporaryFile::GiveName() {
    if (!named_) {
        int linked = 0;
        if (folder_.Open()) {
            // A second name, which never replaces a file that has it; moved where the file
            // system has no hard links.
            linked = ::linkat(folder_.handle(), leaf_.c_str(), AT_FDCWD, name_.c_str(), 0);
            if (linked != 0 && errno != EEXIST) {
                linked = RenameUnlessThere(own_, name_);
            }
        } else {
            linked = ::linkat(AT_FDCWD, DescriptorPath(file_.handle()).c_str(), AT_FDCWD,
                              name_.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) { // no /proc: allowed to some processes only
                linked = ::linkat(file_.handle(), "", AT_FDCWD, name_.c_str(), AT_EMPTY_PATH);
            }
        }
        if (linked != 0 && errno == EEXIST) {
            throw LeftoverTemporaryError(name_);
        }
        Check(linked);
        named_ = true;
        ArmSignalCleanup(name_);
    }
    if (!(KeyAt(name_) == key_)) {
        throw ForeignTemporaryError(name_);
    }
    FileLayerStep("named");
}

void TemporaryFile::PutInPlaceOf(InputFile& input) {
    Settle(input);
    if (keepsIdentity_) {
        Rename(input);
    } else {
        WriteBack(input);
    }
}

// A read lease on the input, fd, where the system grants one (to the file's owner, or with
// CAP_LEASE): refused while any program has the file open for writing, a shared writable mapping
// included, whose writes into a page already written change no time of the file; and broken when
// one opens it for writing meanwhile. Ended when it goes.
class ReadLease {
  public:
    explicit ReadLease(int fd, const std::string& name) : fd_(fd) {
        // A broken lease is told by a signal that is ignored unless handled, not by SIGIO, which
        // would end the program; it is seen by Broken.
        Check(::fcntl(fd, F_SETSIG, SIGURG));
        held_ = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
        if (!held_ && errno == EAGAIN) {
            throw OpenElsewhereError(name);
        }
    }
    ~ReadLease() { End(); }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    // True when a program has opened the file for writing since the lease was taken.
    bool Broken() const { return held_ && ::fcntl(fd_, F_GETLEASE) != F_RDLCK; }
    // Lets a program that waits to write the file go on; before the file is closed.
    void End() noexcept {
        if (held_) {
            ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        }
        held_ = false;
    }

  private:
    int fd_;
    bool held_ = false;
};

namespace {

// True when the file fd is still as it was read, state, with the extended attributes attributes,
// but for its change time, which a rename of it sets too.
bool StillAsRead(int fd, const FileState& state, const std::string& attributes) {
    const FileState now = StateOf(fd);
    return now.key == state.key && now.size == state.size && now.modified == state.modified &&
           now.mode == state.mode && now.owner == state.owner && now.group == state.group &&
           now.links == state.links && AttributesOf(fd) == attributes;
}

} // namespace

void RemoveReplaced(const std::string& replaced, const std::string& name, const FileKey& old) {
    if (!ReplacedFileHook::Taken(replaced, name, old) && KeyAt(replaced) == old) {
        ::unlink(replaced.c_str());
    }
}

// The two names are swapped in one step and then checked, so that a file another program put
// under the temporary name is never put in the input's place: it is swapped back and stays. The
// input's name is given first: the system tells the swap as two renames, the first from the first
// name, so that a program watching the folder (a file manager) learns last that the converted file
// has the input's name, and keeps showing it. Where the file system cannot swap names, the
// converted file goes to a folder of this run's own first, and the last step replaces the input
// from there.
void TemporaryFile::Rename(InputFile& input) {
    {
        const SignalsHeld held;
        if (!folder_.Open()) {
            GiveName();
        }
        file_.Close();
        ReadLease lease(input.file().handle(), input.Name());
        input.CheckUnchanged();
        FileLayerStep("swapping");
        const bool own = folder_.Open();
        if (!Exchange(input, lease, own ? folder_.handle() : AT_FDCWD, own ? leaf_ : name_)) {
            if (!own) {
                MoveToOwnFolder();
            }
            ReplaceFromOwnFolder(input, lease);
        }
        done_ = true;
        DisarmSignalCleanup(name_);
    }
    // The rename itself is durable once the folder is synced. It has happened either way, so a
    // failure here is not reported as a failed conversion.
    if (end_ != nullptr) {
        end_->SyncFolder(FolderOf(input.Name()));
    } else {
        SyncFolder(FolderOf(input.Name()));
    }
}

// The name of the file leaf in the folder, as the system's calls that take one name take it: the
// folder by its descriptor, so that it is this folder even where another program renamed it.
std::string TemporaryFile::InFolder(int folder, const std::string& leaf) const {
    return folder == AT_FDCWD ? leaf : DescriptorPath(folder) + "/" + leaf;
}

bool TemporaryFile::Exchange(InputFile& input, ReadLease& lease, int folder,
                             const std::string& leaf) {
    const std::string temporary = InFolder(folder, leaf);
    const int old = input.file().handle();
    if (::renameat2(AT_FDCWD, input.Name().c_str(), folder, leaf.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) {
            return false;
        }
        ThrowLastError();
    }
    // Only the input, where it is seen to be under the temporary name now, is swapped back: a
    // file another program put there stays.
    const auto swapBack = [&] {
        if (KeyAt(temporary) == input.State().key) {
            Check(
                ::renameat2(AT_FDCWD, input.Name().c_str(), folder, leaf.c_str(), RENAME_EXCHANGE));
        }
    };
    if (!(KeyAt(input.Name()) == key_)) {
        swapBack(); // another file had the temporary name
        throw ForeignTemporaryError(name_);
    }
    // Still open, the old file shows a change made in the instant between the last check and the
    // swap, which no call of the system closes; it then goes back.
    FileLayerStep("exchanged");
    if (lease.Broken() || !StillAsRead(old, input.State(), attributes_)) {
        swapBack();
        throw ChangedMeanwhileError(input.Name());
    }
    lease.End();
    TakeReplaced(input, temporary);
    return true;
}

void TemporaryFile::TakeReplaced(InputFile& input, const std::string& replaced) {
    // The old file's name goes at once, before any signal is let through, so that a file under
    // the temporary name holds the converted text but for this instant. The file is replaced, so
    // its lock has done its work: closed first, the system frees it at once; in a group, it is
    // closed at the group's end, which frees all of them together, but in this run's own folder
    // at once, so that the folder empties (see ~TemporaryFile).
    if (end_ != nullptr && !folder_.Open()) {
        end_->Close(input.TakeFile());
    } else {
        input.TakeFile();
    }
    FileLayerStep("swapped");
    RemoveReplaced(replaced, input.Name(), input.State().key);
}

// The converted file, named already, goes to a folder of this run's own by a second name there,
// where no other program can change it; its name beside the input goes.
void TemporaryFile::MoveToOwnFolder() {
    folder_ = MakeOwnFolder();
    own_ = InFolder(folder_.handle(), leaf_);
    ArmSignalCleanup(own_);
    if (::linkat(AT_FDCWD, name_.c_str(), folder_.handle(), leaf_.c_str(), 0) != 0) {
        // No hard links: moved, and moved back where another file had the name.
        Check(::renameat(AT_FDCWD, name_.c_str(), folder_.handle(), leaf_.c_str()));
        if (!(KeyAt(own_) == key_)) {
            RenameUnlessThere(own_, name_);
        }
    }
    if (!(KeyAt(own_) == key_)) {
        throw ForeignTemporaryError(name_);
    }
    if (KeyAt(name_) == key_) {
        ::unlink(name_.c_str());
    }
    DisarmSignalCleanup(name_);
    named_ = false;
}

// Without a swap of names the input is replaced by a rename, which removes the old file's name:
// first the old file is given a second name in this run's folder, where the file system has hard
// links, so that it goes back by it where it changed in the last instant.
void TemporaryFile::ReplaceFromOwnFolder(InputFile& input, ReadLease& lease) {
    const int folder = folder_.handle();
    const std::string leaf = FileNameOf(input.Name()) == leaf_ ? "old" : FileNameOf(input.Name());
    const std::string kept = InFolder(folder, leaf);
    const int old = input.file().handle();
    // Looked at before the link, which changes the file's change time.
    const bool linked = ::linkat(AT_FDCWD, input.Name().c_str(), folder, leaf.c_str(), 0) == 0;
    const auto dropKept = [&] {
        if (linked && KeyAt(kept)) {
            ::unlinkat(folder, leaf.c_str(), 0);
        }
    };
    if (linked && !(KeyAt(kept) == input.State().key)) {
        dropKept(); // another file had the input's name meanwhile
        throw ChangedMeanwhileError(input.Name());
    }
    if (::renameat(folder, leaf_.c_str(), AT_FDCWD, input.Name().c_str()) != 0) {
        const int err = errno;
        dropKept();
        throw SystemError(err);
    }
    FileLayerStep("exchanged");
    if (linked && (lease.Broken() || !StillAsRead(old, input.State(), attributes_))) {
        Check(::renameat(folder, leaf.c_str(), AT_FDCWD, input.Name().c_str()));
        throw ChangedMeanwhileError(input.Name());
    }
    lease.End();
    if (linked) {
        TakeReplaced(input, kept);
    } else {
        input.TakeFile(); // gone with its name; a change in the last instant went with it
    }
}

File TemporaryFile::MakeOwnFolder() {
    std::string made = FolderOf(name_) + "/varnel-XXXXXX";
    if (::mkdtemp(made.data()) == nullptr) {
        ThrowLastError();
    }
    const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        ::rmdir(made.c_str());
        throw SystemError(err);
    }
    File folder(fd, true);
    // Another user may have put a folder of his own under the name just made: his stays. A
    // folder of the owner of the folder it is in passes, as on a file system that shows one owner
    // for all its files (vfat): that owner may rename anything in it anyway.
    const FileState state = folder.State();
    struct stat up {};
    if (state.owner != ::geteuid() &&
        (::stat(FolderOf(name_).c_str(), &up) != 0 || up.st_uid != state.owner)) {
        throw InUseError(made + " is not the folder this conversion made");
    }
    folderKey_ = state.key;
    folderName_ = made;
    ArmSignalCleanup(folderName_);
    return folder;
}

// Removes what is left of this run's folder: the converted text where it was not put in place,
// and the folder once empty. A file of the input's that could not go back stays in it.
void TemporaryFile::RemoveOwnFolder() noexcept {
    if (!own_.empty()) {
        if (KeyAt(own_) == key_) {
            ::unlinkat(folder_.handle(), leaf_.c_str(), 0);
        }
        DisarmSignalCleanup(own_);
        own_.clear();
    }
    if (!folderName_.empty()) {
        if (KeyAt(folderName_) == folderKey_) {
            ::rmdir(folderName_.c_str());
        }
        DisarmSignalCleanup(folderName_);
        folderName_.clear();
    }
    folder_ = File();
}

namespace {

// True when now is still the file then was, with its owner, group, links and mode, but for the
// set-id bits that the system clears when the file is written.
bool SameIdentity(const FileState& then, const FileState& now) {
    constexpr std::uint32_t cleared = SetUserId | SetGroupId;
    return now.key == then.key && now.owner == then.owner && now.group == then.group &&
           now.links == then.links && (now.mode & ~cleared) == (then.mode & ~cleared) &&
           (now.mode & ~then.mode) == 0;
}

// Holds a write lease on the input for a write-back into it, fd, where the system lets this
// process take one (the file's owner, or with CAP_LEASE): no other program has the file open
// then, and one that opens it meanwhile waits until the lease ends. False where no lease may be
// taken; "I/O error 32" where another program has the file open. The input's own open file, which
// would stand in the way, is closed first: fd takes over its lock.
bool TakeLease(int fd, InputFile& input) {
    // The signal that tells of a broken lease, by default SIGIO, which would end the program: one
    // that is ignored unless handled. A broken lease is seen when the write-back is done.
    Check(::fcntl(fd, F_SETSIG, SIGURG));
    // Asked while the input's file is still open, which is in the way of a lease that may be
    // taken: so a process that may take none keeps the input locked.
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0 && errno != EAGAIN) {
        return false;
    }
    input.TakeFile();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        if (errno == EAGAIN) {
            throw OpenElsewhereError(input.Name());
        }
        ThrowLastError();
    }
    // And none at all from now on.
    Check(::fcntl(fd, F_SETOWN, 0));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
        throw EInOutError(FileInUse);
    }
    return true;
}

} // namespace

// Written back into the input itself, which so keeps all it is. The converted text is on the disk
// under its name first and stays there until the input holds all of it, so that neither a
// failure nor a signal half way loses anything. Under a lease nobody else may open the file
// meanwhile; without one, the file is read back and compared.
void TemporaryFile::WriteBack(InputFile& input) {
    const FileState& state = input.State();
    const SignalsHeld held;
    GiveName();
    SyncFolder(FolderOf(name_));
    input.CheckUnchanged();
    const int out = ::open(input.Name().c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        ThrowLastError();
    }
    File original(out, true);
    if (!(StateOf(out).key == state.key)) {
        throw ChangedMeanwhileError(input.Name());
    }
    const bool leased = TakeLease(out, input);
    FileLayerStep("leased");
    if (!Unchanged(state, StateOf(out))) {
        throw ChangedMeanwhileError(input.Name());
    }
    // As read, since the change time is: writing the file changes that time, so what else may
    // change meanwhile is compared itself.
    const std::string attributes = AttributesOf(out);
    if (!(KeyAt(name_) == key_)) {
        throw ForeignTemporaryError(name_);
    }
    // Kept from the first byte written on, whatever fails.
    done_ = true;
    DisarmSignalCleanup(name_);
    try {
        FileLayerStep("writing back");
        CopyInto(file_, original);
        const FileState copied = original.State();
        if (!SameIdentity(state, copied)) {
            throw ChangedMeanwhileError(input.Name());
        }
        // Writing cleared set-id bits; give them back where this process may.
        if (copied.mode != state.mode && ::fchmod(out, state.mode) != 0 && errno != EPERM) {
            ThrowLastError();
        }
        original.Sync();
        const FileState synced = original.State();
        if (!SameIdentity(state, synced) || AttributesOf(out) != attributes) {
            throw ChangedMeanwhileError(input.Name());
        }
        FileLayerStep("written back");
        if (leased) {
            // A program that only opened the file to read it, such as another conversion, waits
            // without changing anything: the lease is then to become a read lease.
            const int lease = ::fcntl(out, F_GETLEASE);
            if ((lease != F_WRLCK && lease != F_RDLCK) || !Unchanged(synced, original.State())) {
                throw ChangedMeanwhileError(input.Name());
            }
            Check(::fcntl(out, F_SETLEASE, F_UNLCK));
        } else {
            CheckWrittenBack(file_, original, original, synced);
        }
        lostBits_ = state.mode & ~original.State().mode & (SetUserId | SetGroupId);
        original.Close();
    } catch (const EInOutError& e) {
        throw KeptIn(e, name_);
    }
    file_ = File();
    if (KeyAt(name_) == key_) {
        ::unlink(name_.c_str());
    }
}

std::uint64_t RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
}
