#include "undo.h"

#include <utility>
#include <vector>

TrashReplaced::TrashReplaced()
    : hook_([this](const std::string& replaced, const std::string& name, const FileKey& key) {
          // A later file overwrites an earlier one here, and a failed move leaves none.
          taken = MoveToTrash(replaced, name, key);
          return taken.has_value();
      }) {}

std::optional<ConversionUndo> UndoOf(const std::string& name, TrashedFile replaced) {
    try {
        const InputFile converted(name);
        return ConversionUndo{name, std::move(replaced), converted.State()};
    } catch (const EInOutError&) {
        return std::nullopt;
    }
}

namespace {

// The converted file changed; where its old text is still in the trash as it was put there, the
// message says so.
EInOutError ChangedError(const std::string& name, bool oldTextInTrash) {
    return EInOutError(FileInUse,
                       name + " has changed since it was converted" +
                           (oldTextInTrash ? std::string("; its old text is in the ") + TrashWord
                                           : std::string()));
}

// The old text is gone from the trash, or was changed there: nothing is put back.
EInOutError TrashedChangedError(const std::string& name) {
    return EInOutError(FileInUse, "the old text of " + name + " is no longer in the " + TrashWord +
                                      " as it was put there, so nothing was undone");
}

// The converted file, opened again; one that is gone (moved or deleted) has changed.
InputFile Reopened(const std::string& name, bool oldTextInTrash) {
    try {
        return InputFile(name);
    } catch (const EInOutError& e) {
        if (e.ErrorCode() == 2) {
            throw ChangedError(name, oldTextInTrash);
        }
        throw;
    }
}

} // namespace

void Undo(ConversionUndo& undo) {
    const bool inTrash = StillInTrash(undo.replaced);
    InputFile input = Reopened(undo.name, inTrash);
    if (!Unchanged(undo.converted, input.State())) {
        throw ChangedError(undo.name, inTrash);
    }
    if (!inTrash) {
        RemoveFromTrash(undo.replaced); // an entry left without its file
        throw TrashedChangedError(undo.name);
    }
    {
        const TrashReplaced trash;
        TemporaryFile old(input.Name() + "contmp");
        File& text = undo.replaced.text;
        text.Rewind();
        std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
        for (std::size_t n; (n = ReadFull(text, buffer.data(), buffer.size())) > 0;) {
            old.Write(buffer.data(), n);
        }
        // Read whole as it was trashed: edited while it was read, it is not put back.
        if (!StillInTrash(undo.replaced)) {
            throw TrashedChangedError(undo.name);
        }
        old.PutInPlaceOf(input);
    }
    RemoveFromTrash(undo.replaced);
}
