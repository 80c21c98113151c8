#include "fileio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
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
        return EInOutError(err, "I/O error " + std::to_string(err));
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

// Removes name, whatever it is, unless nothing has it. A folder is not removed.
void RemoveIfPresent(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
        ThrowLastError();
    }
}

// The name of the file that name refers to: name itself, or the target of a symbolic link.
std::string ResolveLinks(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            ThrowMissing(name);
        }
        ThrowLastError();
    }
    if (!S_ISLNK(st.st_mode)) {
        return name;
    }
    const std::unique_ptr<char, decltype(&std::free)> target(::realpath(name.c_str(), nullptr),
                                                             &std::free);
    if (!target) {
        ThrowLastError();
    }
    return target.get();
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

// The temporary file of the running conversion, for the signal handler: a prepared name, so that
// the handler only has to unlink it.
std::array<char, PATH_MAX + 1> signalTemporary{};
volatile std::sig_atomic_t signalTemporaryArmed = 0;

constexpr std::array<int, 4> CleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveTemporaryAndDie(int signal) {
    if (signalTemporaryArmed != 0) {
        ::unlink(signalTemporary.data());
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal); // delivered, with its usual effect, once the handler returns
}

void ArmSignalCleanup(const std::string& name) {
    signalTemporaryArmed = 0;
    if (name.size() < signalTemporary.size()) {
        std::memcpy(signalTemporary.data(), name.c_str(), name.size() + 1);
        signalTemporaryArmed = 1;
    }
}

void DisarmSignalCleanup() {
    signalTemporaryArmed = 0;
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

void File::Rewind() {
    if (::lseek(handle_, 0, SEEK_SET) < 0) {
        ThrowLastError();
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

InputFile::InputFile(const std::string& loadfilename) : name_(ResolveLinks(loadfilename)) {
    // Only regular files are converted: a device or FIFO is refused before it is opened.
    struct stat named {};
    Check(::stat(name_.c_str(), &named));
    if (!S_ISREG(named.st_mode)) {
        throw SystemError(EACCES);
    }
    // Without blocking, should it have become a FIFO meanwhile, which would wait for a writer.
    const int fd = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            ThrowMissing(name_);
        }
        ThrowLastError();
    }
    file_ = File(fd, true);
    struct stat st {};
    Check(::fstat(fd, &st));
    if (!S_ISREG(st.st_mode)) {
        throw SystemError(EACCES);
    }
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
    struct stat named {};
    const FileState now = StateOf(file_.handle());
    if (::lstat(name_.c_str(), &named) != 0 || !(KeyFrom(named) == state_.key) ||
        now.size != state_.size || now.modified != state_.modified) {
        throw EInOutError(FileInUse);
    }
}

TemporaryFile::TemporaryFile(const std::string& name) : name_(name) {
    ArmSignalCleanup(name_);
    try {
        RemoveIfPresent(name_);
        // Readable by its owner only until it is given the input's attributes. A write-back
        // into the input reads it again.
        const int fd = ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        Check(fd);
        file_ = File(fd, true);
        writeBehind_.emplace(fd);
    } catch (...) {
        DisarmSignalCleanup();
        throw;
    }
}

TemporaryFile::~TemporaryFile() {
    writeBehind_.reset(); // its thread syncs the file until then
    if (!done_) {
        file_ = File();
        ::unlink(name_.c_str());
        DisarmSignalCleanup();
    }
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

} // namespace

void TemporaryFile::PutInPlaceOf(InputFile& input) {
    writeBehind_->Finish();
    const FileState& state = input.State();
    const int fd = file_.handle();
    // Owner first: giving a file away clears its set-id bits. The mode comes last, after the last
    // write, which would clear them too, and after the ACL, whose mask it is.
    const bool keepsIdentity =
        state.links == 1 && GiveOwnership(fd, state) && CopyAttributes(input.file().handle(), fd);
    if (keepsIdentity) {
        Check(::fchmod(fd, state.mode));
        file_.Sync();
        file_.Close();
        {
            const SignalsHeld held;
            input.CheckUnchanged();
            Check(::rename(name_.c_str(), input.Name().c_str()));
            done_ = true;
            DisarmSignalCleanup();
        }
        // The rename itself is durable once the folder is synced. It has happened either way,
        // so a failure here is not reported as a failed conversion.
        const FolderHandle folder(FolderOf(input.Name()));
        if (folder.fd >= 0) {
            ::fsync(folder.fd);
        }
        return;
    }

    // Written back into the input itself, which so keeps all it is. The converted text is on the
    // disk first and stays there until the input holds all of it, so that neither a failure nor a
    // signal half way loses anything.
    file_.Sync();
    const SignalsHeld held;
    input.CheckUnchanged();
    const int out = ::open(input.Name().c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        ThrowLastError();
    }
    File original(out, true);
    if (!(StateOf(out).key == state.key)) {
        throw EInOutError(FileInUse);
    }
    DisarmSignalCleanup();
    try {
        CopyInto(file_, original);
        // Writing cleared set-id bits; give them back where this process may.
        if (::fchmod(out, state.mode) != 0 && errno != EPERM) {
            ThrowLastError();
        }
        original.Sync();
        original.Close();
    } catch (const EInOutError& e) {
        done_ = true;
        throw EInOutError(e.ErrorCode(),
                          std::string(e.what()) + "; the converted text is kept in " + name_);
    }
    file_ = File();
    done_ = true;
    ::unlink(name_.c_str());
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
