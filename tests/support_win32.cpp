// The test helpers on Windows: names are UTF-8 and reach the system as UTF-16.
#include "support.h"

#include "utf16.h"

#include <algorithm>
#include <stdexcept>
#include <windows.h>

namespace {

// A file handle, closed when it goes out of scope.
struct Handle {
    explicit Handle(HANDLE h) : handle(h) {}
    ~Handle() {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value
        // with nothing to close.
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const HANDLE handle;
};

// Removes a folder with everything in it, read-only files too.
void RemoveTree(const std::wstring& folder) {
    // Works depth first, since RemoveDirectoryW removes only empty folders. The search handle is
    // closed before that call because an open one would keep the folder in place.
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Every listing includes these two; following them would recurse into this same folder
            // or climb to its parent.
            if (name == L"." || name == L"..") {
                continue;
            }
            // DeleteFileW refuses a read-only file, so the attributes are reset before anything is
            // removed.
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path);
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, base) == 0) {
        throw std::runtime_error("GetTempPathW failed");
    }
    // Tries names until one is new: if the one ending in 5000 is taken, 5001 is next. The process
    // id keeps test programs running at the same time apart.
    for (unsigned n = ::GetTickCount();; ++n) {
        const std::wstring name = std::wstring(base) + L"varnel-test-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(n);
        if (::CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = Narrow(name);
            return;
        }
        // Only a taken name is worth another try; any other error, such as a missing base folder,
        // would repeat forever.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            throw std::runtime_error("CreateDirectoryW failed");
        }
    }
}

TempDir::~TempDir() {
    RemoveTree(Widen(path_));
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((Widen(path_) + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                names.push_back(Narrow(name));
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    // Sorted after the change to UTF-8, so the order is that of the bytes.
    std::sort(names.begin(), names.end());
    return names;
}

// A mode without any write bit makes the file read-only.
void WriteBytes(const std::string& name, const Bytes& bytes, mode_t mode) {
    // CREATE_ALWAYS cannot replace a read-only file, so an earlier read-only version is made
    // writable first. For a new file this call just fails, and its result is not needed.
    const std::wstring wide = Widen(name);
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        // The inner block closes the file before the read-only attribute is set. Sharing nothing
        // makes the open fail while another handle has the file open for reading or writing.
        const Handle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (file.handle == INVALID_HANDLE_VALUE ||
            !::WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) ||
            written != bytes.size()) {
            throw std::runtime_error("cannot write " + name);
        }
    }
    // 0444 & 0222 is 0, so the file becomes read-only; 0644 & 0222 is 0200, and it stays writable.
    if ((mode & 0222) == 0 && !::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY)) {
        throw std::runtime_error("cannot make " + name + " read-only");
    }
}

Bytes ReadBytes(const std::string& name) {
    // Shares everything, so a file that another process holds open for writing can still be read,
    // provided that process shares reading.
    const Handle file(::CreateFileW(Widen(name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot read " + name);
    }
    Bytes bytes;
    std::uint8_t buffer[65536];
    DWORD n = 0;
    while (::ReadFile(file.handle, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

bool Exists(const std::string& name) {
    // Attributes exist for folders as well as files, and for a symbolic link they are the link's
    // own, so its target need not exist.
    return ::GetFileAttributesW(Widen(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}
