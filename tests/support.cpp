/*
 * Gives the tests scratch folders, files, environment variables and child processes on POSIX
 * systems. Destructors undo what a test sets up: TempDir removes its folder and Environment
 * restores its variable, which TestUser uses for two variables at once. ConvertInChild is built on
 * InChild, so a change of user or limit made there stays in the child, and only an exit status
 * comes back.
 */
#include "support.h"

#include "c_locale.h"
#include "errors.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string.
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/varnel-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests take write access away; give it back so that everything can go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        // is_directory follows links, so without the second test chmod would reach a linked folder
        // outside this one. The iterator enters a folder only after this body has run, by when it
        // can be read.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            ::chmod(entry.path().c_str(), 0700);
        }
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

// Keeps the pointer name, not a copy, so the text must outlive the object.
Environment::Environment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        // Copied, because setenv may invalidate what getenv returned. If the variable was unset,
        // old_ stays empty and the destructor unsets it again.
        old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
}

Environment::~Environment() {
    if (old_) {
        ::setenv(name_, old_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

namespace {

// Returns its argument so that the folder can be made inside TestUser's initializer list.
std::string MadeFolder(const std::string& name) {
    ::mkdir(name.c_str(), 0700);
    return name;
}

} // namespace

TestUser::TestUser(const TempDir& dir)
    : home("HOME", MadeFolder(dir / "home")), data("XDG_DATA_HOME", dir / "data") {}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// An open file descriptor, closed when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

} // namespace

void WriteBytes(const std::string& name, const Bytes& bytes, mode_t mode) {
    // Opened as 0600 and given its mode only after the write, so a new file can end up as 0444,
    // and the umask does not alter the result.
    const Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (file.fd < 0 ||
        ::write(file.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fchmod(file.fd, mode) != 0) {
        throw std::runtime_error("cannot write " + name);
    }
}

Bytes ReadBytes(const std::string& name) {
    const Descriptor file(::open(name.c_str(), O_RDONLY));
    if (file.fd < 0) {
        throw std::runtime_error("cannot read " + name);
    }
    Bytes bytes;
    std::uint8_t buffer[65536];
    ssize_t n;
    while ((n = ::read(file.fd, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

bool Exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Stays 120 if body throws. The child leaves through _exit, so it neither runs the
        // parent's exit handlers nor flushes copied output buffers a second time.
        int status = 120;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ConvertInChild(const std::function<void()>& convert, const std::function<void()>& before) {
    return InChild([&] {
        // Runs outside the try, so any exception from before ends as InChild's 120, not as an
        // error code.
        before();
        try {
            convert();
            return 0;
        } catch (const EInOutError& e) {
            // An exit status holds 8 bits: code 32 stays 32, but 300 comes back as 44.
            return e.ErrorCode() & 0xFF;
        }
    });
}
