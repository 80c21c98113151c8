// What a converted file keeps of the file it replaces, on POSIX systems: owner, group, mode,
// extended attributes and ACL.
#include "identity_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void ThrowLastError() {
    throw SystemError(errno);
}

// The names of a file's extended attributes (its ACL among them); none where the file system has
// none. Asked once, into room for a few, unless there are more.
std::vector<std::string> AttributeNames(int fd) {
    std::array<char, 1024> few;
    std::vector<char> many;
    std::span<char> list = few;
    for (;;) {
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list = list.first(static_cast<std::size_t>(got));
            break;
        }
        if (errno == ENOTSUP || errno == ENOSYS) {
            return {};
        }
        if (errno != ERANGE) { // ERANGE: more than there is room for, so ask again with more
            ThrowLastError();
        }
        many.resize(list.size() * 2);
        list = many;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        names.emplace_back(list.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}

} // namespace

Attributes CopyAttributes(int from, int to) {
    const std::vector<std::string> wanted = AttributeNames(from);
    const std::vector<std::string> had = AttributeNames(to); // such as an inherited default ACL
    if (wanted.empty() && had.empty()) {
        return Attributes::Same;
    }
    for (const std::string& name : had) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return Attributes::Refused;
        }
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) {
            return Attributes::Refused;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name.c_str(), value.data(), std::size_t(got), 0) != 0) {
            return Attributes::Refused;
        }
    }
    return Attributes::Copied;
}

bool GiveOwnership(int fd, const FileState& state, const FileState& made) {
    if (made.owner == state.owner && made.group == state.group) {
        return true;
    }
    if (::fchown(fd, state.owner, state.group) == 0) {
        return true;
    }
    // EINVAL: an owner that does not exist in this user namespace.
    if (errno == EPERM || errno == EINVAL) {
        return false;
    }
    ThrowLastError();
}

void ShareLikeInput(int fd, const FileState& state, const FileState& made) {
    mode_t mode = state.mode & 0777;
    if (!GiveOwnership(fd, state, made) && ::fchown(fd, static_cast<uid_t>(-1), state.group) != 0) {
        mode &= ~mode_t{070};
    }
    if (::fchmod(fd, mode) != 0) {
        ThrowLastError();
    }
}
