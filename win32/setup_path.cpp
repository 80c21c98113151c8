// The installer's helper for the PATH, which NSIS strings (1024 characters) cannot hold whole:
//   setup_path add system|user FOLDER     appends FOLDER unless an entry names it already
//   setup_path remove system|user FOLDER  takes the first entry that names FOLDER out again
// system is the PATH of every user, user the one the current user's own programs add to it; a
// PATH left empty is taken out. Exit status: 0 when PATH was changed, 1 when there was
// nothing to change, 2 on failure, which leaves PATH as it was. A change is announced to the
// running programs (WM_SETTINGCHANGE).
#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr wchar_t SystemEnvironmentKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t UserEnvironmentKey[] = L"Environment";
constexpr wchar_t PathValue[] = L"Path";

// An entry names the folder whatever its case and a final backslash.
bool Names(std::wstring_view entry, std::wstring_view folder) {
    const auto trimmed = [](std::wstring_view name) {
        while (name.size() > 1 && (name.back() == L'\\' || name.back() == L'/')) {
            name.remove_suffix(1);
        }
        return name;
    };
    entry = trimmed(entry);
    folder = trimmed(folder);
    return !entry.empty() && ::CompareStringOrdinal(entry.data(), int(entry.size()), folder.data(),
                                                    int(folder.size()), TRUE) == CSTR_EQUAL;
}

// The entries of a PATH, each with its place in the text.
struct Entry {
    std::size_t begin;
    std::size_t end;
};
std::vector<Entry> EntriesOf(const std::wstring& path) {
    std::vector<Entry> entries;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find(L';', begin);
        entries.push_back({begin, end == std::wstring::npos ? path.size() : end});
        if (end == std::wstring::npos) {
            return entries;
        }
        begin = end + 1;
    }
}

class Key {
  public:
    explicit Key(bool system) {
        ok_ = ::RegCreateKeyExW(system ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                system ? SystemEnvironmentKey : UserEnvironmentKey, 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                                nullptr) == ERROR_SUCCESS;
    }
    ~Key() {
        if (ok_) {
            ::RegCloseKey(key_);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // The PATH and its type; false if it cannot be read. A missing PATH is an empty one.
    bool Read(std::wstring& path, DWORD& type) const {
        type = REG_EXPAND_SZ;
        path.clear();
        if (!ok_) {
            return false;
        }
        for (;;) {
            DWORD size = DWORD(path.size() * sizeof(wchar_t));
            const LONG result = ::RegQueryValueExW(key_, PathValue, nullptr, &type,
                                                   reinterpret_cast<BYTE*>(path.data()), &size);
            if (result == ERROR_FILE_NOT_FOUND) {
                type = REG_EXPAND_SZ;
                path.clear();
                return true;
            }
            if (result == ERROR_SUCCESS && size <= path.size() * sizeof(wchar_t)) {
                if (type != REG_SZ && type != REG_EXPAND_SZ) {
                    return false;
                }
                path.resize(size / sizeof(wchar_t));
                while (!path.empty() && path.back() == L'\0') {
                    path.pop_back();
                }
                return true;
            }
            if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
                return false;
            }
            path.resize(size / sizeof(wchar_t) + 1);
        }
    }

    bool Write(const std::wstring& path, DWORD type) const {
        if (path.empty()) {
            const LONG result = ::RegDeleteValueW(key_, PathValue);
            return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
        }
        return ::RegSetValueExW(key_, PathValue, 0, type,
                                reinterpret_cast<const BYTE*>(path.c_str()),
                                DWORD((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

  private:
    HKEY key_ = nullptr;
    bool ok_ = false;
};

// The PATH with folder added, or the same PATH where an entry names it already.
std::wstring Added(const std::wstring& path, const std::wstring& folder) {
    for (const Entry& entry : EntriesOf(path)) {
        if (Names(std::wstring_view(path).substr(entry.begin, entry.end - entry.begin), folder)) {
            return path;
        }
    }
    if (path.empty() || path.back() == L';') {
        return path + folder;
    }
    return path + L';' + folder;
}

// The PATH without its first entry that names folder, and without the separator before it (after
// it, for the first entry).
std::wstring Removed(const std::wstring& path, const std::wstring& folder) {
    for (const Entry& entry : EntriesOf(path)) {
        if (Names(std::wstring_view(path).substr(entry.begin, entry.end - entry.begin), folder)) {
            if (entry.begin > 0) {
                return path.substr(0, entry.begin - 1) + path.substr(entry.end);
            }
            return path.substr(entry.end < path.size() ? entry.end + 1 : entry.end);
        }
    }
    return path;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 || (std::wcscmp(argv[1], L"add") != 0 && std::wcscmp(argv[1], L"remove") != 0) ||
        (std::wcscmp(argv[2], L"system") != 0 && std::wcscmp(argv[2], L"user") != 0) ||
        *argv[3] == L'\0') {
        return 2;
    }
    const std::wstring folder = argv[3];
    const Key key(std::wcscmp(argv[2], L"system") == 0);
    std::wstring path;
    DWORD type = REG_EXPAND_SZ;
    if (!key.Read(path, type)) {
        return 2;
    }
    const std::wstring changed =
        std::wcscmp(argv[1], L"add") == 0 ? Added(path, folder) : Removed(path, folder);
    if (changed == path) {
        return 1;
    }
    if (!key.Write(changed, type)) {
        return 2;
    }
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, LPARAM(L"Environment"),
                          SMTO_ABORTIFHUNG, 5000, &result);
    return 0;
}
