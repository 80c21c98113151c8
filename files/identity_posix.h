// What a converted file keeps of the file it replaces, on POSIX systems.
#pragma once

#include "fileio.h"

// Gives the new file fd, made as made says, the input's owner and group; false where this process
// may not.
bool GiveOwnership(int fd, const FileState& state, const FileState& made);

// What copying the extended attributes did to the new file.
enum class Attributes {
    Same,    // it had those of the input already: none, mostly
    Copied,  // some were given or taken away
    Refused, // the file system or this process's rights do not allow it
};

// Gives to the extended attributes that from has (its ACL among them), and only those.
Attributes CopyAttributes(int from, int to);

// Lets whoever may read the input read the kept copy of a write-back, fd: the input's group (and
// owner, where this process may) and permission bits, without set-id bits. Without the input's
// group, the group of this user's own may not read it.
void ShareLikeInput(int fd, const FileState& state, const FileState& made);
