// The installer's helper for the installed files, which NSIS can only delete one at a time:
//   setup_files check FOLDER NAME...   tells whether each NAME in FOLDER could be replaced and
//                                      removed now
//   setup_files remove FOLDER NAME...  removes all of them, or none of them
// A name that is not there is left out. One that a program runs from, that another program has
// open, or that is read-only cannot go; such names are written out, one a line, and then nothing
// is removed. Exit status: 0 when every file could go (or went), 1 when one could not, 2 on
// failure.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

// A file opened for nobody else, closed when it goes.
class HeldFile {
  public:
    explicit HeldFile(const std::wstring& path)
        : handle_(::CreateFileW(path.c_str(), DELETE | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    HeldFile(HeldFile&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    HeldFile& operator=(HeldFile&&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Whether the file goes when it is closed; false if that cannot be set, as for a program
    // that runs.
    bool MarkDeleted(bool deleted) const {
        FILE_DISPOSITION_INFO info{};
        info.DeleteFile = deleted;
        return ::SetFileInformationByHandle(handle_, FileDispositionInfo, &info, sizeof info) != 0;
    }

  private:
    HANDLE handle_;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4 || (std::wcscmp(argv[1], L"check") != 0 && std::wcscmp(argv[1], L"remove") != 0)) {
        return 2;
    }
    const bool remove = std::wcscmp(argv[1], L"remove") == 0;
    const std::wstring folder = argv[2];

    // Each file is held, and marked to go, before any goes.
    std::vector<HeldFile> marked;
    std::vector<std::wstring> staying;
    for (int i = 3; i < argc; ++i) {
        HeldFile file(folder + L"\\" + argv[i]);
        if (!file.IsOpen()) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                staying.push_back(argv[i]);
            }
        } else if (file.MarkDeleted(true)) {
            marked.push_back(std::move(file));
        } else {
            staying.push_back(argv[i]);
        }
    }
    if (!remove || !staying.empty()) {
        bool unmarked = true;
        for (const HeldFile& file : marked) {
            unmarked = file.MarkDeleted(false) && unmarked;
        }
        if (!unmarked) {
            return 2;
        }
        for (const std::wstring& name : staying) {
            std::printf("%ls\r\n", name.c_str());
        }
        return staying.empty() ? 0 : 1;
    }
    marked.clear();
    for (int i = 3; i < argc; ++i) {
        if (::GetFileAttributesW((folder + L"\\" + argv[i]).c_str()) != INVALID_FILE_ATTRIBUTES) {
            return 2;
        }
    }
    return 0;
}
