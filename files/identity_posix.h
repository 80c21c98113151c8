// What a converted file keeps of the file it replaces, on POSIX systems.
#pragma once

#include "fileio.h"

#include <optional>
#include <string>

// Gives the new file fd the input's owner and group; false where this process may not.
bool GiveOwnership(int fd, const FileState& state);

// Gives to the extended attributes that from has (its ACL among them), and only those, and returns
// them as AttributesOf tells them; none where the file system or this process's rights do not
// allow it.
std::optional<std::string> CopyAttributes(int from, int to);

// The extended attributes of fd, names and values, in one text that tells whether they changed:
// empty for a file without any or a file system that keeps none. What the system removes itself
// when the file is written (its capabilities) is left out.
std::string AttributesOf(int fd);

// Lets whoever may read the input read the kept copy of a write-back, fd: the input's group (and
// owner, where this process may) and permission bits, without set-id bits. Without the input's
// group, the group of this user's own may not read it.
void ShareLikeInput(int fd, const FileState& state);
