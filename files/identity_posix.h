// What a converted file keeps of the file it replaces, on POSIX systems.
#pragma once

#include "fileio.h"

// Gives the new file fd the input's owner and group; false where this process may not.
bool GiveOwnership(int fd, const FileState& state);

// Gives to the extended attributes that from has (its ACL among them), and only those; false
// where the file system or this process's rights do not allow it.
bool CopyAttributes(int from, int to);

// Lets whoever may read the input read the kept copy of a write-back, fd: the input's group (and
// owner, where this process may) and permission bits, without set-id bits. Without the input's
// group, the group of this user's own may not read it.
void ShareLikeInput(int fd, const FileState& state);
