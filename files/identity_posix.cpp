// What a converted file keeps of the file it replaces, on POSIX systems: owner, group, mode,
// extended attributes and ACL.
#include "identity_posix.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void ThrowLastError() {
    throw SystemError(errno);
}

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

} // namespace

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
    if (::fchmod(fd, mode) != 0) {
        ThrowLastError();
    }
}
