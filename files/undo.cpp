/*
 * Carries an undo from the hook that trashes the replaced file, through the record UndoOf makes,
 * to Undo, which copies the trashed text back. The state UndoOf records is what Undo later
 * compares with the file.
 */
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

EInOutError ChangedError(const std::string& name) {
    return EInOutError(FileInUse,
                       name + " has changed since it was converted; its old text is in the trash");
}

// The converted file, opened again; one that is gone (moved or deleted) has changed.
InputFile Reopened(const std::string& name) {
    try {
        return InputFile(name);
    } catch (const EInOutError& e) {
        // Code 2 means the file is missing; other errors pass on unchanged.
        if (e.ErrorCode() == 2) {
            throw ChangedError(name);
        }
        throw;
    }
}

} // namespace

void Undo(ConversionUndo& undo) {
    InputFile input = Reopened(undo.name);
    if (!Unchanged(undo.converted, input.State())) {
        throw ChangedError(undo.name);
    }
    {
        const TrashReplaced trash;
        TemporaryFile old(input.Name() + "contmp");
        File& text = undo.replaced.text;
        // An earlier undo that failed may have left the text partly read.
        text.Rewind();
        std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
        for (std::size_t n; (n = ReadFull(text, buffer.data(), buffer.size())) > 0;) {
            old.Write(buffer.data(), n);
        }
        old.PutInPlaceOf(input);
    }
    // Reached only once the text is in place: an exception above keeps the trashed file for
    // another try.
    RemoveFromTrash(undo.replaced);
}
