#include "fileio.h"

#include "behind.h"
#include "utf16.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>
#include <windows.h>

EInOutError SystemError(int err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EInOutError(err);
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return EInOutError(3);
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return EInOutError(101);
    default:
        // Never a table message: 100, 101 and 106 are other errors on Windows.
        return NumberedError(err);
    }
}

namespace {

[[noreturn]] void ThrowLastError() {
    throw SystemError(static_cast<int>(::GetLastError()));
}

void Check(BOOL result) {
    if (!result) {
        ThrowLastError();
    }
}

// The full name of name (folder and file); name where the system cannot tell.
std::wstring FullName(const std::wstring& name) {
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            return name;
        }
        if (n < full.size()) {
            return std::wstring(full.data(), n);
        }
        full.resize(n);
    }
}

// A name as the file layer gives it to the system: in full, since calls that take two names,
// ReplaceFileW above all, may refuse a name without a folder. Messages keep the name as given.
std::wstring SystemName(const std::string& name) {
    return FullName(Widen(name));
}

HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return ::CreateFileW(SystemName(name).c_str(), access, share, nullptr, disposition, flags,
                         nullptr);
}

HANDLE OpenOrThrow(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE handle = Open(name, access, share, disposition, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    return handle;
}

std::uint64_t Wide(DWORD high, DWORD low) {
    return std::uint64_t{high} << 32 | low;
}

FileKey KeyFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, Wide(info.nFileIndexHigh, info.nFileIndexLow)};
}

FileState StateOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    Check(::GetFileInformationByHandle(handle, &info));
    // The change time too, which a new attribute, access list or link sets.
    FILE_BASIC_INFO times;
    Check(::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times));
    FileState state;
    state.key = KeyFrom(info);
    state.size = Wide(info.nFileSizeHigh, info.nFileSizeLow);
    state.modified = times.LastWriteTime.QuadPart * 100;
    state.changed = times.ChangeTime.QuadPart * 100;
    state.mode = info.dwFileAttributes;
    state.links = info.nNumberOfLinks;
    return state;
}

// A handle for looking at a file (or folder) without reading it; opening it is never refused for
// sharing unless more access is asked for. Closed when it goes out of scope.
struct Look {
    explicit Look(const std::string& name, DWORD access = 0, DWORD flags = 0)
        : handle(Open(name, FILE_READ_ATTRIBUTES | access,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | flags)) {}
    ~Look() {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;
    const HANDLE handle;
};

// The full name of the open file, links resolved; empty where the file system cannot tell.
std::wstring FinalName(HANDLE handle) {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
        if (n == 0) {
            return {};
        }
        if (n < name.size()) {
            std::wstring path(name.data(), n);
            // "\\?\C:\..." or "\\?\UNC\server\...": back to the usual forms where they fit.
            if (path.rfind(L"\\\\?\\UNC\\", 0) == 0 && path.size() - 6 < MAX_PATH) {
                return L"\\\\" + path.substr(8);
            }
            if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() - 4 < MAX_PATH) {
                return path.substr(4);
            }
            return path;
        }
        name.resize(n);
    }
}

// The name of the file that name refers to: name itself, or the target where a symbolic link
// leads elsewhere (a Windows link, or under Wine a link of the host).
std::string ResolveLinks(const std::string& name) {
    const Look file(name);
    if (file.handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    const std::wstring target = FinalName(file.handle);
    const std::wstring full = SystemName(name);
    if (target.empty() ||
        ::CompareStringOrdinal(target.c_str(), static_cast<int>(target.size()), full.c_str(),
                               static_cast<int>(full.size()), TRUE) == CSTR_EQUAL) {
        return name;
    }
    return Narrow(target);
}

// Set while the input is being replaced: an interrupt then waits until that is done, so that the
// replacement is not left half way.
std::atomic<bool> replacing{false};

BOOL WINAPI WaitForReplacement(DWORD) {
    while (replacing) {
        ::Sleep(1);
    }
    return FALSE; // on to the default handling, which ends the program
}

class ReplacementHeld {
  public:
    ReplacementHeld() { replacing = true; }
    ~ReplacementHeld() { replacing = false; }
    ReplacementHeld(const ReplacementHeld&) = delete;
    ReplacementHeld& operator=(const ReplacementHeld&) = delete;
};

// Whether the system deletes the file when its last handle closes, as it does for the temporary
// file until that has taken the input's place: however the program ends, it does not stay behind.
// False where the file system cannot.
bool SetDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{remove};
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Removes the file of that name if it is the file of that key; anything else stays, a link too.
void RemoveIfItIs(const std::string& name, const FileKey& key) {
    const Look file(name, DELETE, FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION info;
    if (file.handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file.handle, &info) &&
        KeyFrom(info) == key) {
        SetDeleteOnClose(file.handle, true);
    }
}

// A name in the folder of the file of that name that nothing has and no other conversion takes:
// the process's own number and a count of this process's names go into it.
std::string BackupName(const std::string& name) {
    static std::atomic<unsigned> count{0};
    const std::string folder = name.substr(0, name.find_last_of("\\/") + 1);
    for (;;) {
        const std::string backup = folder + "varnel-" + std::to_string(::GetCurrentProcessId()) +
                                   "-" + std::to_string(++count) + ".bak";
        if (::GetFileAttributesW(SystemName(backup).c_str()) == INVALID_FILE_ATTRIBUTES) {
            return backup;
        }
    }
}

// The failure once a file this conversion did not write has taken the input's place: another
// program put it under the temporary file's name between the check and the replacement.
EInOutError ReplacedByForeignFile(const std::string& input) {
    return InUseError(input + " was replaced by a file this conversion did not write");
}

// The failure where the input could not go back to its name: it is kept under the backup name.
EInOutError KeptAside(const EInOutError& e, const std::string& backup) {
    return EInOutError(e.ErrorCode(),
                       std::string(e.what()) + "; the file as it was is kept in " + backup);
}

// Puts the file under the name; nothing that has the name already is replaced.
bool MoveTo(const std::string& from, const std::string& to) {
    return ::MoveFileExW(SystemName(from).c_str(), SystemName(to).c_str(),
                         MOVEFILE_WRITE_THROUGH) != 0;
}

// Gives the file the attributes that a conversion keeps: hidden, system, archive, not indexed.
void SetAttributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{}; // times left as they are
    basic.FileAttributes =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    Check(::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic));
}

} // namespace

std::optional<FileKey> KeyOf(const std::string& name) {
    const Look file(name);
    BY_HANDLE_FILE_INFORMATION info;
    if (file.handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file.handle, &info)) {
        return std::nullopt;
    }
    return KeyFrom(info);
}

File File::StandardInput() {
    return File(::GetStdHandle(STD_INPUT_HANDLE), false);
}
File File::StandardOutput() {
    return File(::GetStdHandle(STD_OUTPUT_HANDLE), false);
}

void File::Release() noexcept {
    if (owned_) {
        ::CloseHandle(handle_);
    }
    owned_ = false;
}

std::size_t File::Read(std::uint8_t* buffer, std::size_t size) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handle_, buffer, wanted, &n, nullptr)) {
        // The writing end of a pipe has closed: the end of the input.
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;
        }
        ThrowLastError();
    }
    return n;
}

void File::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        Check(::WriteFile(handle_, data, piece, &n, nullptr));
        data += n;
        size -= n;
    }
}

void File::Sync() {
    Check(::FlushFileBuffers(handle_));
}

void File::Close() {
    const bool owned = owned_;
    owned_ = false;
    if (owned) {
        Check(::CloseHandle(handle_));
    }
}

std::size_t File::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handle_, buffer, wanted, &n, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        ThrowLastError();
    }
    return n;
}

void File::Rewind() {
    Check(::SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN));
}

std::optional<std::uint64_t> File::Offset() const {
    LARGE_INTEGER here{};
    if (::GetFileType(handle_) != FILE_TYPE_DISK ||
        !::SetFilePointerEx(handle_, LARGE_INTEGER{}, &here, FILE_CURRENT)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(here.QuadPart);
}

void File::SeekTo(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    Check(::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN));
}

bool File::IsRegular() const {
    FILE_STANDARD_INFO standard{};
    return ::GetFileType(handle_) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) &&
           !standard.Directory;
}

File File::UnnamedTemporary() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    Check(::GetTempPathW(MAX_PATH + 1, folder) != 0);
    Check(::GetTempFileNameW(folder, L"vnl", 0, name) != 0);
    // Gone once closed, and kept from the disk where memory allows.
    const HANDLE handle =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        ::DeleteFileW(name);
        throw SystemError(static_cast<int>(err));
    }
    return File(handle, true);
}

void File::CutHere() {
    Check(::SetEndOfFile(handle_));
}

FileState File::State() const {
    return StateOf(handle_);
}

bool StandardOutputIsInput() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    return ::GetFileType(in) == FILE_TYPE_DISK && ::GetFileType(out) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(in, &a) && ::GetFileInformationByHandle(out, &b) &&
           KeyFrom(a) == KeyFrom(b);
}

// The share modes are the lock. Opening for writing while letting others only read fails with
// "File access denied" for a read-only file and with "I/O error 32" while anyone else has it open
// to write, or to read without letting others write. The handle that reads it then lets others
// only read: until it is closed nobody may write, rename or delete the file.
InputFile::InputFile(const std::string& loadfilename) try : name_(ResolveLinks(loadfilename)) {
    const HANDLE probe = OpenOrThrow(name_, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    const bool regular = ::GetFileType(probe) == FILE_TYPE_DISK;
    ::CloseHandle(probe);
    if (!regular) { // a device such as NUL or CON, or a pipe
        throw SystemError(ERROR_ACCESS_DENIED);
    }
    file_ = File(
        OpenOrThrow(name_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN),
        true);
    if (::GetFileType(file_.handle()) != FILE_TYPE_DISK) {
        throw SystemError(ERROR_ACCESS_DENIED);
    }
    state_ = StateOf(file_.handle());
    CheckUnchanged();
    // Refused by its attribute even where the system lets this process write it (Wine as root).
    if ((state_.mode & FILE_ATTRIBUTE_READONLY) != 0) {
        throw SystemError(ERROR_ACCESS_DENIED);
    }
} catch (const EInOutError& e) {
    // Replacing a file moves it out of the way before the new one takes its name, so while
    // another conversion puts its text in place the file is missing for a moment: its temporary
    // file is there, or the file is back at once.
    const auto exists = [](const std::string& name) {
        return ::GetFileAttributesW(SystemName(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    if (e.ErrorCode() == ERROR_FILE_NOT_FOUND &&
        (exists(loadfilename + "contmp") || exists(loadfilename))) {
        throw EInOutError(FileInUse);
    }
    throw;
}

void InputFile::CheckUnchanged() const {
    const FileState now = StateOf(file_.handle());
    if (KeyOf(name_) != state_.key || !Unchanged(state_, now)) {
        throw ChangedMeanwhileError(name_);
    }
}

TemporaryFile::TemporaryFile(const std::string& name) : name_(name) {
    // Whatever has the name stays as it is: after an interrupted write-back it is the only
    // complete copy of the converted text.
    if (::GetFileAttributesW(SystemName(name_).c_str()) != INVALID_FILE_ATTRIBUTES) {
        throw LeftoverTemporaryError(name_);
    }
    // Nobody else may open it, and so nobody may rename it; read back when the text is written
    // into the input itself.
    const HANDLE handle = Open(name_, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) { // such as a dangling link
            throw LeftoverTemporaryError(name_);
        }
        // Not found, in the folder the input is in: a name longer than the file system allows.
        throw SystemError(err == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_NAME : static_cast<int>(err));
    }
    file_ = File(handle, true);
    SetDeleteOnClose(file_.handle(), true);
    key_ = StateOf(file_.handle()).key;
}

// While it is open the system deletes it as it closes; otherwise, and where the file system cannot,
// it goes by its name if that is still this file.
TemporaryFile::~TemporaryFile() {
    if (!done_) {
        file_ = File();
        RemoveIfItIs(name_, key_);
    }
}

// The text is on the disk before anything else happens to it, and the input as it was read.
void TemporaryFile::PutInPlaceOf(InputFile& input) {
    file_.Sync();
    FileLayerStep("synced");
    input.CheckUnchanged();
    if (input.State().links == 1) {
        Rename(input);
    } else {
        WriteBack(input);
    }
}

// ReplaceFileW gives the new file the input's identity: attributes, ACL, owner, streams, creation
// time; the attributes are set here too, where the file system keeps no more than the name. The
// new file must be closed for it, so until ReplaceFileW has opened it another program may put
// another file under its name: what took the input's place is checked afterwards, and until then
// the input waits under a backup name, to go back if another file took its place. The input may
// stay open where it lets ReplaceFileW move it away: so it stays locked against writers and other
// conversions until it is replaced.
void TemporaryFile::Rename(InputFile& input) {
    SetAttributes(file_.handle(), input.State().mode);
    {
        const ReplacementHeld held;
        if (KeyOf(name_) != key_) {
            throw ForeignTemporaryError(name_);
        }
        input.file() = File(OpenOrThrow(input.Name(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING),
                            true);
        Check(SetDeleteOnClose(file_.handle(), false));
        file_.Close();
        FileLayerStep("replacing");
        const std::string backup = BackupName(input.Name());
        const bool replaced =
            ::ReplaceFileW(SystemName(input.Name()).c_str(), SystemName(name_).c_str(),
                           SystemName(backup).c_str(), 0, nullptr, nullptr) != 0;
        DWORD err = replaced ? ERROR_SUCCESS : ::GetLastError();
        FileLayerStep("replaced");
        input.file() = File();
        const FileKey original = input.State().key;
        if (KeyOf(backup) == original) {
            // Where the new file kept its own name, it takes the input's now, unless something
            // else has.
            const bool placed = replaced || MoveTo(name_, input.Name());
            if (!placed) {
                err = ::GetLastError();
            } else if (KeyOf(input.Name()) == key_) {
                done_ = true;
                if (!ReplacedFileHook::Taken(backup, input.Name(), original)) {
                    RemoveIfItIs(backup, original);
                }
                return;
            } else if (KeyOf(input.Name()) && !MoveTo(input.Name(), name_)) {
                // Another program's file, which cannot go back under the temporary name it was
                // put under: something has that name now.
                throw KeptAside(ReplacedByForeignFile(input.Name()), backup);
            }
            if (!MoveTo(backup, input.Name())) {
                throw KeptAside(ReplacedByForeignFile(input.Name()), backup);
            }
            if (placed) { // another program's file, back under the temporary name
                throw ForeignTemporaryError(name_);
            }
            throw SystemError(static_cast<int>(err));
        }
        if (KeyOf(backup)) {
            // Another program's file had taken the input's place just before and is under the
            // backup name now: it goes back, once the converted file is back under its own name.
            const bool cleared =
                !replaced || (KeyOf(input.Name()) == key_ && MoveTo(input.Name(), name_));
            if (!cleared || !MoveTo(backup, input.Name())) {
                throw KeptAside(ChangedMeanwhileError(input.Name()), backup);
            }
            throw ChangedMeanwhileError(input.Name());
        }
        if (replaced) {
            // The input is not under the backup name: another program has taken it from there.
            done_ = true;
            if (KeyOf(input.Name()) != key_) {
                throw ReplacedByForeignFile(input.Name());
            }
            return;
        }
        if (KeyOf(name_) != key_) {
            throw ForeignTemporaryError(name_);
        }
        if (err != ERROR_UNABLE_TO_REMOVE_REPLACED && err != ERROR_ACCESS_DENIED) {
            // Not found: another program has taken the input away meanwhile.
            throw err == ERROR_FILE_NOT_FOUND ? EInOutError(FileInUse)
                                              : SystemError(static_cast<int>(err));
        }
    }
    // A file this user may write but not replace, such as somebody else's in a folder that does
    // not let this user remove it: its text is written back into it, read from this conversion's
    // own file.
    const HANDLE reopened = Open(name_, GENERIC_READ | DELETE, 0, OPEN_EXISTING);
    if (reopened == INVALID_HANDLE_VALUE) {
        throw ForeignTemporaryError(name_);
    }
    File text(reopened, true);
    if (StateOf(text.handle()).key != key_) {
        throw ForeignTemporaryError(name_);
    }
    SetDeleteOnClose(text.handle(), true);
    file_ = std::move(text);
    WriteBack(input);
}

// Written back into the input itself, which so keeps all its names. Its reading handle forbids
// writing, so it is opened again, and must still be the file as it was read; the text comes from
// this conversion's own file, still under its name.
void TemporaryFile::WriteBack(InputFile& input) {
    const FileState& state = input.State();
    input.file().Close();
    File original(
        OpenOrThrow(input.Name(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING),
        true);
    if (!Unchanged(state, StateOf(original.handle()))) {
        throw ChangedMeanwhileError(input.Name());
    }
    if (KeyOf(name_) != key_) {
        throw ForeignTemporaryError(name_);
    }
    // The converted text stays here until the input is seen to hold all of it, so that neither a
    // failure half way nor another program's write loses anything.
    const ReplacementHeld held;
    Check(SetDeleteOnClose(file_.handle(), false));
    done_ = true;
    try {
        CopyInto(file_, original);
        original.Sync();
        const FileState synced = original.State();
        FileLayerStep("written back");
        CheckWrittenBack(file_, original, original, synced);
        original.Close();
    } catch (const EInOutError& e) {
        throw KeptIn(e, name_);
    }
    file_ = File();
    RemoveIfItIs(name_, key_);
}

// Nothing to do ahead of PutInPlaceOf, which syncs the text itself and replaces the file at once;
// a folder needs no sync here. The files of a group go one after another.
void TemporaryFile::StartStoring() {}
void TemporaryFile::Settle(InputFile&) {}
void GroupEnd::Finish() noexcept {}

void AtOnce(std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = 0; i < count; ++i) {
        job(i);
    }
}

// The system deletes the temporary file however the program ends while it is open, so an
// interrupt (Ctrl+C, Ctrl+Break, the console closing) only has to wait for a replacement under way.
void RemoveTemporaryFileOnSignals() {
    ::SetConsoleCtrlHandler(WaitForReplacement, TRUE);
}

std::uint64_t RaiseOpenFileLimit() {
    return std::uint64_t{1} << 24; // the handles a process may have: more than a group holds
}
