// The Recycle Bin, through the shell's own deletion that keeps what it deletes: Explorer shows the
// file there and can put it back.
#include "trash.h"
#include "utf16.h"

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

namespace {

// Hands the file of that name to the shell's deletion that keeps what it deletes; true where the
// Recycle Bin took it. Where it cannot take a file, the shell deletes it instead: it is then only
// waiting for handle, the file's, to close. One that is still under its name has not moved.
bool Recycle(const std::wstring& name, HANDLE handle) {
    std::wstring from = name;
    from.push_back(L'\0'); // the list of names ends with an empty one
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NO_UI;
    if (::SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted) {
        return false;
    }
    FILE_STANDARD_INFO standard{};
    return ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
           !standard.DeletePending && ::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
}

} // namespace

// The Recycle Bin keeps a file under the name it has as it goes there, and puts it back there: the
// old file, which waits under a name of the conversion's own, first takes its own name again, in a
// folder of the conversion's own beside it, named as that name without ".bak", so that the bin
// shows it under its own name. The folder goes once empty.
std::optional<TrashedFile> MoveToTrash(const std::string& current, const std::string& name,
                                       const FileKey& key) noexcept {
    try {
        // Open, so that the text stays readable wherever the Recycle Bin keeps it; the sharing
        // lets the shell move it.
        const HANDLE handle =
            ::CreateFileW(Widen(current).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        TrashedFile trashed{File(handle, true), key, "", "", {}, {}};
        if (!(trashed.text.State().key == key)) {
            return std::nullopt;
        }
        const std::wstring waiting = Widen(current);
        const std::wstring folder = waiting.substr(0, waiting.size() - 4);
        const std::wstring own = folder + L"\\" + Widen(name.substr(name.find_last_of("\\/") + 1));
        const bool made = waiting.ends_with(L".bak") && ::CreateDirectoryW(folder.c_str(), nullptr);
        const bool renamed = made && ::MoveFileExW(waiting.c_str(), own.c_str(), 0);
        const bool taken = Recycle(renamed ? own : waiting, handle);
        if (!taken && renamed) {
            ::MoveFileExW(own.c_str(), waiting.c_str(), 0);
        }
        if (!taken) {
            trashed.text = File(); // a file the shell deleted is gone once closed
        }
        if (made) {
            ::RemoveDirectoryW(folder.c_str());
        }
        if (!taken) {
            return std::nullopt;
        }
        trashed.state = trashed.text.State();
        return trashed;
    } catch (...) {
        return std::nullopt;
    }
}

const char* const TrashWord = "Recycle Bin";

// The shell does not say where the Recycle Bin keeps the file: only its text tells whether it
// was changed there.
bool StillInTrash(const TrashedFile& trashed) {
    return Unchanged(trashed.state, trashed.text.State());
}

// Nor can it take the file out again, so it stays there.
void RemoveFromTrash(const TrashedFile& /*trashed*/) noexcept {}
