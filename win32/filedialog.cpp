#include "filedialog.h"

#include "utf16.h"

#include <commdlg.h>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct OptionFlag {
    TOpenOption option;
    DWORD flag;
};
constexpr OptionFlag OptionFlags[] = {
    {ofHideReadOnly, OFN_HIDEREADONLY},   {ofExtensionDifferent, OFN_EXTENSIONDIFFERENT},
    {ofPathMustExist, OFN_PATHMUSTEXIST}, {ofFileMustExist, OFN_FILEMUSTEXIST},
    {ofEnableSizing, OFN_ENABLESIZING},   {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
};

// "Name\0patterns\0...\0": each choice's name and its patterns separated by ";".
std::wstring FilterOf(const TOpenDialog& design) {
    std::wstring filter;
    for (const FilterChoice& choice : design.Filter) {
        filter += Widen(choice.name);
        filter += L'\0';
        for (std::size_t i = 0; i < choice.patterns.size(); ++i) {
            filter += (i > 0 ? L";" : L"") + Widen(choice.patterns[i]);
        }
        filter += L'\0';
    }
    // Ends the list with a second null: a choice "Text" with *.txt and *.csv gives
    // "Text\0*.txt;*.csv\0\0". Without choices this null stands alone, and RunFileDialog then
    // passes no filter, as the size is 1.
    filter += L'\0';
    return filter;
}

// The last file chosen, as long as its folder is still there.
std::wstring StartFile(const std::string& last) {
    const std::wstring file = Widen(last);
    const auto folderEnd = file.find_last_of(L"\\/");
    if (folderEnd == std::wstring::npos) {
        return file;
    }
    const DWORD attributes = ::GetFileAttributesW(file.substr(0, folderEnd + 1).c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder ? file : std::wstring();
}

// The files the dialog returns: the full name of one file, or, for several, their folder and then
// each name, every one ended by a null character and the list by another.
std::vector<std::string> ChosenFiles(const std::vector<wchar_t>& returned) {
    const std::wstring first(returned.data());
    std::vector<std::string> files;
    for (const wchar_t* name = returned.data() + first.size() + 1; *name != L'\0';
         name += std::wcslen(name) + 1) {
        const bool separated = !first.empty() && (first.back() == L'\\' || first.back() == L'/');
        files.push_back(Narrow(first + (separated ? L"" : L"\\") + name));
    }
    if (files.empty()) {
        files.push_back(Narrow(first));
    }
    return files;
}

} // namespace

bool RunFileDialog(HWND owner, TOpenDialog& design) {
    const std::wstring filter = FilterOf(design);
    // The dialog appends at most three letters and wants them without a point.
    const std::wstring extension = Widen(design.Extension());
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring start = StartFile(design.FileName);
    if (start.size() < file.size()) {
        start.copy(file.data(), start.size());
    }

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    dialog.nFilterIndex = DWORD(design.FilterIndex);
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = DWORD(file.size());
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
    for (const OptionFlag& entry : OptionFlags) {
        if ((design.Options & entry.option) != 0) {
            dialog.Flags |= entry.flag;
        }
    }
    if (!::GetOpenFileNameW(&dialog)) {
        if (const DWORD error = ::CommDlgExtendedError(); error != 0) {
            throw std::runtime_error("The file dialog failed with error " + std::to_string(error));
        }
        return false;
    }
    design.Chosen(ChosenFiles(file));
    design.FilterIndex = int(dialog.nFilterIndex);
    return true;
}
