#include "fileio.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

EInOutError SystemError(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return EInOutError(2);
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

// Removes name, whatever it is, unless nothing has it. A folder is not removed.
void RemoveIfPresent(const std::string& name) {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
        ThrowLastError();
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

std::string FolderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : name.substr(0, slash);
}

} // namespace

File File::OpenForReading(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ThrowLastError();
    }
    File file(fd, true);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ThrowLastError();
    }
    if (S_ISDIR(st.st_mode)) {
        throw SystemError(EISDIR);
    }
    return file;
}

File File::CreateExclusive(const std::string& name) {
    // Readable by its owner only until SetAttributes gives it the final bits.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        ThrowLastError();
    }
    return File(fd, true);
}

File File::StandardInput() {
    return File(STDIN_FILENO, false);
}
File File::StandardOutput() {
    return File(STDOUT_FILENO, false);
}

File::File(File&& other) noexcept : fd_(other.fd_), owned_(other.owned_) {
    other.fd_ = -1;
}

File::~File() {
    if (fd_ >= 0 && owned_) {
        ::close(fd_);
    }
}

std::size_t File::Read(std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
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
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowLastError();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

FileAttributes File::Attributes() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ThrowLastError();
    }
    return {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

void File::SetAttributes(const FileAttributes& attributes) {
    // Owner and group first: changing them may clear set-id bits. Only a privileged process may
    // give a file away, so a refusal leaves the file as the caller's own.
    if (::fchown(fd_, attributes.owner, attributes.group) != 0 && errno != EPERM) {
        ThrowLastError();
    }
    if (::fchmod(fd_, attributes.mode) != 0) {
        ThrowLastError();
    }
}

void File::Sync() {
    if (::fsync(fd_) != 0) {
        ThrowLastError();
    }
}

void File::Close() {
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0 && errno != EINTR) {
        ThrowLastError();
    }
}

TemporaryFile::TemporaryFile(const std::string& name)
    : name_(name), file_((RemoveIfPresent(name), File::CreateExclusive(name))) {}

TemporaryFile::~TemporaryFile() {
    if (!keep_) {
        ::unlink(name_.c_str());
    }
}

std::string ResolveLinks(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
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

void CheckWritable(const std::string& name, const FileAttributes& attributes) {
    if ((attributes.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        throw SystemError(EACCES);
    }
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
        ThrowLastError();
    }
}

void ReplaceFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ThrowLastError();
    }
    // The rename itself is durable once the folder is synced. It has happened either way, so a
    // failure here is not reported as a failed conversion.
    const FolderHandle folder(FolderOf(to));
    if (folder.fd >= 0) {
        ::fsync(folder.fd);
    }
}
