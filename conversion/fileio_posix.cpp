#include "fileio.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdio.h> // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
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

// A missing file is "File not found", a missing folder on its way "Invalid filename".
[[noreturn]] void ThrowMissing(const std::string& name) {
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

// The names of a file's extended attributes (its ACL among them); none where the file system has
// none.
std::vector<std::string> AttributeNames(int fd) {
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) {
            return {};
        }
        if (size < 0) {
            ThrowLastError();
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) { // ERANGE: the list grew meanwhile, so ask again
            ThrowLastError();
        }
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        names.emplace_back(list.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}

// Gives to the extended attributes that from has, and only those; false where the file
// system or this process's rights do not allow it.
bool CopyAttributes(int from, int to) {
    const std::vector<std::string> wanted = AttributeNames(from);
    for (const std::string& name : AttributeNames(to)) { // such as an inherited default ACL
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name.c_str(), value.data(), std::size_t(got), 0) != 0) {
            return false;
        }
    }
    return true;
}

// The named temporary files of the running conversions, for the signal handler, which only has to
// unlink them. A slot holds the name of a file that exists while the slot is set.
constexpr std::size_t SignalSlots = 256;
std::array<std::atomic<const char*>, SignalSlots> signalTemporaries{};

constexpr std::array<int, 4> CleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveTemporaryAndDie(int signal) {
    for (const auto& slot : signalTemporaries) {
        if (const char* name = slot.load()) {
            ::unlink(name);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal); // delivered, with its usual effect, once the handler returns
}

// Called with the signals held, so that the name is set together with the file it names.
void ArmSignalCleanup(const std::string& name) {
    for (auto& slot : signalTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, name.c_str())) {
            return;
        }
    }
    throw EInOutError(4); // more temporary files at once than a group ever holds
}

void DisarmSignalCleanup(const std::string& name) {
    for (auto& slot : signalTemporaries) {
        const char* mine = name.c_str();
        slot.compare_exchange_strong(mine, nullptr);
    }
}

// Holds back the signals that end the program while the input is being replaced, so that the
// replacement is not left half done; they take effect when it goes.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : CleanupSignals) {
            sigaddset(&held, signal);
        }
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_{};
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
        if (errno == ENOENT) {
            ThrowMissing(loadfilename);
        }
        ThrowLastError();
    }
    if (!S_ISREG(named.st_mode)) {
        throw SystemError(EACCES);
    }
    // Without blocking, should it have become a FIFO meanwhile, which would wait for a writer.
    const int fd = ::open(loadfilename.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            ThrowMissing(loadfilename);
        }
        ThrowLastError();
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
    if (!(KeyAt(name_) == state_.key) || now.size != state_.size ||
        now.modified != state_.modified) {
        throw EInOutError(FileInUse);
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
        // A file system without unnamed files: a named one, which the signals remove.
        const SignalsHeld held;
        ArmSignalCleanup(name_);
        fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
        named_ = fd >= 0;
        if (!named_) {
            DisarmSignalCleanup(name_);
            if (errno == EEXIST) {
                throw LeftoverTemporaryError(name_);
            }
        }
    }
    Check(fd);
    file_ = File(fd, true);
    key_ = StateOf(fd).key;
    writeBehind_.emplace(fd);
}

TemporaryFile::~TemporaryFile() {
    writeBehind_.reset(); // its thread syncs the file until then
    if (!done_ && named_) {
        file_ = File();
        // Only this run's own file: another one may have taken the name meanwhile.
        if (KeyAt(name_) == key_) {
            ::unlink(name_.c_str());
        }
        DisarmSignalCleanup(name_);
    }
}

void TemporaryFile::StartStoring() {
    ::sync_file_range(file_.handle(), 0, 0, SYNC_FILE_RANGE_WRITE); // a hint: waits for nothing
}

namespace {

// Gives the new file the input's owner and group; false where this process may not.
bool GiveOwnership(int fd, const FileState& state) {
    if (::fchown(fd, state.owner, state.group) == 0) {
        return true;
    }
    // EINVAL: an owner that does not exist in this user namespace.
    if (errno == EPERM || errno == EINVAL) {
        return false;
    }
    ThrowLastError();
}

// Lets whoever may read the input read the kept copy of a write-back: the input's group (and
// owner, where this process may) and permission bits, without set-id bits. Without the input's
// group, the group of this user's own may not read it.
void ShareLikeInput(int fd, const FileState& state) {
    mode_t mode = state.mode & 0777;
    if (!GiveOwnership(fd, state) && ::fchown(fd, static_cast<uid_t>(-1), state.group) != 0) {
        mode &= ~mode_t{070};
    }
    Check(::fchmod(fd, mode));
}

// Copies the whole of from into to, from the start, and cuts to to that length.
void CopyInto(File& from, File& to) {
    if (::lseek(from.handle(), 0, SEEK_SET) < 0 || ::lseek(to.handle(), 0, SEEK_SET) < 0) {
        ThrowLastError();
    }
    std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
    off_t length = 0;
    for (std::size_t n; (n = from.Read(buffer.data(), buffer.size())) > 0;) {
        to.Write(buffer.data(), n);
        length += static_cast<off_t>(n);
    }
    Check(::ftruncate(to.handle(), length));
}

// Raises "I/O error 32" unless written holds exactly what text holds, read back through reader
// (the same file), and nobody has written to it since it was synced: another program that
// truncated, extended or wrote into it during the write-back.
void CheckWrittenBack(File& text, File& reader, const File& written) {
    const FileState synced = StateOf(written.handle());
    if (synced.size != StateOf(text.handle()).size || ::lseek(text.handle(), 0, SEEK_SET) < 0 ||
        ::lseek(reader.handle(), 0, SEEK_SET) < 0 || !SameBytesToEnd(text, reader)) {
        throw EInOutError(FileInUse);
    }
    const FileState now = StateOf(written.handle());
    if (now.size != synced.size || now.modified != synced.modified) {
        throw EInOutError(FileInUse);
    }
}

void SyncFolder(const std::string& name) {
    const FolderHandle folder(name);
    if (folder.fd >= 0) {
        ::fsync(folder.fd);
    }
}

} // namespace

void FolderSyncs::SyncAll() {
    for (const std::string& folder : folders_) {
        SyncFolder(folder);
    }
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

void TemporaryFile::GiveName() {
    if (!named_) {
        int linked = ::linkat(AT_FDCWD, DescriptorPath(file_.handle()).c_str(), AT_FDCWD,
                              name_.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) { // no /proc: allowed to some processes only
            linked = ::linkat(file_.handle(), "", AT_FDCWD, name_.c_str(), AT_EMPTY_PATH);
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

// The two names are swapped in one step and then checked, so that a file another program put
// under the temporary name is never put in the input's place: it is swapped back and stays.
void TemporaryFile::Rename(InputFile& input) {
    {
        const SignalsHeld held;
        GiveName();
        file_.Close();
        input.CheckUnchanged();
        if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, input.Name().c_str(), RENAME_EXCHANGE) ==
            0) {
            const bool placed = KeyAt(input.Name()) == key_;
            if (!placed || !(KeyAt(name_) == input.State().key)) {
                Check(::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, input.Name().c_str(),
                                  RENAME_EXCHANGE));
                throw placed ? EInOutError(FileInUse) : ForeignTemporaryError(name_);
            }
            ::unlink(name_.c_str()); // the old file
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
    if (folders_ != nullptr) {
        folders_->Add(FolderOf(input.Name()));
    } else {
        SyncFolder(FolderOf(input.Name()));
    }
}

// Written back into the input itself, which so keeps all it is. The converted text is on the disk
// under its name first and stays there until the input holds all of it, so that neither a
// failure nor a signal half way loses anything.
void TemporaryFile::WriteBack(InputFile& input) {
    const FileState& state = input.State();
    const SignalsHeld held;
    GiveName();
    SyncFolder(FolderOf(name_));
    input.CheckUnchanged();
    const int out = ::open(input.Name().c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        ThrowLastError();
    }
    File original(out, true);
    if (!(StateOf(out).key == state.key)) {
        throw EInOutError(FileInUse);
    }
    if (!(KeyAt(name_) == key_)) {
        throw ForeignTemporaryError(name_);
    }
    // Kept from the first byte written on, whatever fails.
    done_ = true;
    DisarmSignalCleanup(name_);
    try {
        CopyInto(file_, original);
        // Writing cleared set-id bits; give them back where this process may.
        if (::fchmod(out, state.mode) != 0 && errno != EPERM) {
            ThrowLastError();
        }
        original.Sync();
        FileLayerStep("written back");
        CheckWrittenBack(file_, input.file(), original);
        lostBits_ = state.mode & ~StateOf(out).mode & (SetUserId | SetGroupId);
        original.Close();
    } catch (const EInOutError& e) {
        throw KeptIn(e, name_);
    }
    file_ = File();
    if (KeyAt(name_) == key_) {
        ::unlink(name_.c_str());
    }
}

void RemoveTemporaryFileOnSignals() {
    for (const int signal : CleanupSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            struct sigaction action {};
            action.sa_handler = RemoveTemporaryAndDie;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    }
}
