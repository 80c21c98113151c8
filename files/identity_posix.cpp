// What a converted file keeps of the file it replaces, on POSIX systems: owner, group, mode,
// extended attributes and ACL.
#include "identity_posix.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void ThrowLastError() {
    throw SystemError(errno);
}

// The names of a file's extended attributes (its ACL among them); none where the file system has
// none. Read at once into a buffer of a usual size, so that a file without any costs one call.
std::vector<std::string> AttributeNames(int fd) {
    std::vector<char> list(1024);
    for (;;) {
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno == ENOTSUP || errno == ENOSYS) {
            return {};
        }
        if (errno != ERANGE) {
            ThrowLastError();
        }
        // Longer than the buffer, or grown meanwhile: asked for its size, then read again.
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            ThrowLastError();
        }
        list.resize(static_cast<std::size_t>(size) + 1);
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        names.emplace_back(list.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}

// The value of the attribute name of fd; none where it cannot be read.
std::optional<std::string> AttributeValue(int fd, const std::string& name) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) {
        return std::nullopt;
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0) {
        return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(got));
    return value;
}

// Adds the name and its value to the text that two sets of attributes are equal by, unless the
// system removes the attribute itself when the file is written (its capabilities).
void AddAttribute(std::string& all, const std::string& name, const std::string& value) {
    if (name == "security.capability") {
        return;
    }
    all += name;
    all += '\0';
    all += std::to_string(value.size());
    all += '\0';
    all += value;
}

} // namespace

std::optional<std::string> CopyAttributes(int from, int to) {
    const std::vector<std::string> wanted = AttributeNames(from);
    for (const std::string& name : AttributeNames(to)) { // such as an inherited default ACL
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return std::nullopt;
        }
    }
    std::string copied;
    for (const std::string& name : wanted) {
        const std::optional<std::string> value = AttributeValue(from, name);
        if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
            return std::nullopt;
        }
        AddAttribute(copied, name, *value);
    }
    return copied;
}

std::string AttributesOf(int fd) {
    std::string all;
    for (const std::string& name : AttributeNames(fd)) {
        AddAttribute(all, name, AttributeValue(fd, name).value_or(std::string()));
    }
    return all;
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
