// The desktop's trash, where the window program puts the file that a conversion replaced: the file
// manager shows it there and can put it back, and the window's undo reads its text from it.
#pragma once

#include "fileio.h"

#include <optional>
#include <string>

// A file in the trash, held open so that its text can be read wherever the trash keeps it.
struct TrashedFile {
    File text;        // the file itself, open for reading
    FileKey key;      // which file it is
    std::string file; // where the trash keeps it; empty where the system does not say
    std::string info; // its entry beside it, naming its original place; empty where none
    FileState state;  // the file as it was put there: emptied or edited there, it differs
    FileKey infoKey;  // which file the entry is
};

// What the system calls its trash, as a message names it: "trash", or "Recycle Bin" on Windows.
extern const char* const TrashWord;

// True while the file is in the trash as it was put there: not edited, and where the system says
// where it keeps it, still there.
bool StillInTrash(const TrashedFile& trashed);

// Moves the file that stands under current, if it is the file key, to the trash of its file
// system as the file name: the trash shows it under name's own file name, with name as its
// original place. None, with the file where it was, where no trash takes it whole.
std::optional<TrashedFile> MoveToTrash(const std::string& current, const std::string& name,
                                       const FileKey& key) noexcept;

// Takes the file out of the trash for good once its text is back in its place: its entry there
// goes, where it is still that file, and so does an entry whose file is gone from the trash. What
// the system does not say stays.
void RemoveFromTrash(const TrashedFile& trashed) noexcept;
