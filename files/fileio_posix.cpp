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

TemporaryFile::TemporaryFile(const std::string& name) : name_(name) {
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
        // A file system without unnamed files: a name of this run's own until the text is
        // whole, which the signals remove.
        static std::atomic<unsigned> count{0};
        const SignalsHeld held;
        for (int tries = 0; tries < 100; ++tries) { // names taken by others are passed over
            own_ = FolderOf(name_) + "/varnel-" + std::to_string(::getpid()) + "-" +
                   std::to_string(count++) + ".tmp";
            ArmSignalCleanup(own_);
            fd = ::open(own_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
            if (fd >= 0) {
                break;
            }
            DisarmSignalCleanup(own_);
            if (errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            own_.clear();
        }
    }
    Check(fd);
    file_ = File(fd, true);
    try {
        key_ = StateOf(fd).key;
        writeBehind_ = std::make_unique<WriteBehind>(fd);
    } catch (...) {
        if (!own_.empty()) { // nobody else has a name of this run's
            ::unlink(own_.c_str());
            DisarmSignalCleanup(own_);
        }
        throw;
    }
}

TemporaryFile::~TemporaryFile() {
    writeBehind_.reset(); // its thread syncs the file until then
    if (done_) {
        return;
    }
    file_ = File();
    // Only this run's own file: another one may have taken the name meanwhile.
    const std::string& name = named_ ? name_ : own_;
    if (!name.empty()) {
        if (KeyAt(name) == key_) {
            ::unlink(name.c_str());
        }
        DisarmSignalCleanup(name);
    }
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
    keepsIdentity_ =
        state.links == 1 && GiveOwnership(fd, state) && CopyAttributes(input.file().handle(), fd);
    if (keepsIdentity_) {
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
        if (!own_.empty()) {
            linked = RenameUnlessThere(own_, name_);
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
        if (!own_.empty()) {
            DisarmSignalCleanup(own_);
        }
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

void RemoveReplaced(const std::string& replaced, const std::string& name, const FileKey& old) {
    if (!ReplacedFileHook::Taken(replaced, name, old) && KeyAt(replaced) == old) {
        ::unlink(replaced.c_str());
    }
}

// The two names are swapped in one step and then checked, so that a file another program put
// under the temporary name is never put in the input's place: it is swapped back and stays. The
// input's name is given first: the system tells the swap as two renames, the first from the first
// name, so that a program watching the folder (a file manager) learns last that the converted file
// has the input's name, and keeps showing it.
void TemporaryFile::Rename(InputFile& input) {
    {
        const SignalsHeld held;
        GiveName();
        file_.Close();
        input.CheckUnchanged();
        FileLayerStep("swapping");
        if (::renameat2(AT_FDCWD, input.Name().c_str(), AT_FDCWD, name_.c_str(), RENAME_EXCHANGE) ==
            0) {
            if (!(KeyAt(input.Name()) == key_)) {
                // Another file had the temporary name. Only the input, where it is seen to be
                // under the temporary name now, is swapped back.
                if (KeyAt(name_) == input.State().key) {
                    Check(::renameat2(AT_FDCWD, input.Name().c_str(), AT_FDCWD, name_.c_str(),
                                      RENAME_EXCHANGE));
                }
                throw ForeignTemporaryError(name_);
            }
            // The old file's name goes at once, before any signal is let through, so that a file
            // under the temporary name holds the converted text but for this instant. The file is
            // replaced, so its lock has done its work: closed first, the system frees it at once;
            // in a group, it is closed at the group's end, which frees all of them together.
            if (end_ != nullptr) {
                end_->Close(input.TakeFile());
            } else {
                input.TakeFile();
            }
            FileLayerStep("swapped");
            RemoveReplaced(name_, input.Name(), input.State().key);
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot swap two names: checked just before, then renamed.
            Check(::rename(name_.c_str(), input.Name().c_str()));
        } else {
            ThrowLastError();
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

namespace {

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
    if (!(KeyAt(name_) == key_)) {
        throw ForeignTemporaryError(name_);
    }
    // Kept from the first byte written on, whatever fails.
    done_ = true;
    DisarmSignalCleanup(name_);
    try {
        FileLayerStep("writing back");
        CopyInto(file_, original);
        // Writing cleared set-id bits; give them back where this process may.
        if (::fchmod(out, state.mode) != 0 && errno != EPERM) {
            ThrowLastError();
        }
        original.Sync();
        const FileState synced = original.State();
        FileLayerStep("written back");
        if (leased) {
            if (::fcntl(out, F_GETLEASE) != F_WRLCK || !Unchanged(synced, original.State())) {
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
