// The Recycle Bin, through the shell's own deletion that keeps what it deletes: Explorer shows the
// file there and can put it back.
#include "trash.h"
#include "utf16.h"

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

std::optional<TrashedFile> MoveToTrash(const std::string& current, const std::string& /*name*/,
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
        std::wstring from = Widen(current);
        from.push_back(L'\0'); // the list of names ends with an empty one
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.fFlags = FOF_ALLOWUNDO | FOF_NO_UI;
        if (::SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted) {
            return std::nullopt;
        }
        // Where the Recycle Bin cannot take a file, the shell deletes it instead: it is then
        // only waiting for this handle to close. One that is still under its name has not moved.
        FILE_STANDARD_INFO standard{};
        if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
            standard.DeletePending ||
            ::GetFileAttributesW(Widen(current).c_str()) != INVALID_FILE_ATTRIBUTES) {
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
