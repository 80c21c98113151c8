// Undoing the window program's last file conversion: the file it replaced waits in the trash, and
// its text goes back in the file's place by the same safe replacement as a conversion.
#pragma once

#include "fileio.h"
#include "trash.h"

#include <optional>
#include <string>

// While it lives, the file that a conversion replaces goes to the trash instead of being removed,
// where a trash takes it; the last one taken is kept.
class TrashReplaced {
  public:
    TrashReplaced();
    TrashReplaced(const TrashReplaced&) = delete;
    TrashReplaced& operator=(const TrashReplaced&) = delete;

    std::optional<TrashedFile> taken;

  private:
    ReplacedFileHook hook_;
};

// A conversion of a file that can be undone: the file it replaced, in the trash, and the file as
// the conversion left it.
struct ConversionUndo {
    std::string name;
    TrashedFile replaced;
    FileState converted;
};

// What undoes the conversion of name that has just replaced it with the file replaced, none where
// the converted file cannot be looked at.
std::optional<ConversionUndo> UndoOf(const std::string& name, TrashedFile replaced);

// Puts the replaced file's text back in the file's place, the converted text going to the trash in
// turn, and takes the replaced file out of the trash. A file that is no longer as the conversion
// left it is left alone: "NAME has changed since it was converted; its old text is in the trash"
// (the last part only while it is so); so is one whose old text is no longer in the trash as it
// was put there (restored, deleted or edited there).
void Undo(ConversionUndo& undo);
