// The second process of the Windows tests.
//   test_child read|write FILE  opens FILE for reading, or for reading and writing, letting others
//                               only read it; writes "open" and a line end to standard output,
//                               closes it, and keeps FILE open until standard input ends.
//   test_child convert FILE     converts FILE from CAT text to FXI text; the exit status is 0, or
//                               the error code.
//   test_child die FILE         converts FILE from CAT text to FXI text and ends abruptly once
//                               the converted text is complete, before it replaces FILE.
//   test_child die-written-back FILE
//                               the same, once the converted text is written back into FILE (a
//                               file with more than one name), before that is checked.
//   test_child texts CAPTION    writes the texts of the shown windows whose caption begins with
//                               CAPTION, as a user reads them: each shown control's text, one a
//                               line, in UTF-8, and for a tree, each item's "state N" (the number
//                               of the picture beside it: a check box ticked or not); the exit
//                               status is 1 when no such window is shown.
#include "convert.h"
#include "errors.h"
#include "utf16.h"

#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

#include <commctrl.h> // after windows.h, which it needs

namespace {

const char* dieAt = nullptr; // the step of the file layer at which the process ends

} // namespace

extern "C" void VarnelFileStep(const char* step) {
    if (dieAt != nullptr && std::string(step) == dieAt) {
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }
}

namespace {

int HoldOpen(DWORD access, const wchar_t* name) {
    const HANDLE file = ::CreateFileW(name, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD n = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "open\n", 5, &n, nullptr);
    ::CloseHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
    char buffer[16];
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) &&
           n > 0) {
    }
    ::CloseHandle(file);
    return 0;
}

// A window's text, read from any process: WM_GETTEXT reaches controls such as rich edits, whose
// text is their own.
std::wstring TextOf(HWND window) {
    std::vector<wchar_t> text(std::size_t(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1);
    const LRESULT n = ::SendMessageW(window, WM_GETTEXT, text.size(), LPARAM(text.data()));
    return std::wstring(text.data(), std::size_t(n));
}

struct Reading {
    std::wstring caption;
    std::string texts;
    bool found = false;
};

// The state pictures of a tree's items, in their order: messages that pass no memory, which
// reach a tree in another process.
std::string TreeStates(HWND tree) {
    std::string states;
    auto item = LPARAM(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (; item != 0; item = LPARAM(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item))) {
        const auto state =
            ::SendMessageW(tree, TVM_GETITEMSTATE, WPARAM(item), TVIS_STATEIMAGEMASK);
        states += "state " + std::to_string(state >> 12) + "\n";
    }
    return states;
}

BOOL CALLBACK ReadControl(HWND control, LPARAM reading) {
    if (::IsWindowVisible(control)) {
        auto& read = *reinterpret_cast<Reading*>(reading);
        read.texts += Narrow(TextOf(control)) + "\n";
        wchar_t name[32] = {};
        ::GetClassNameW(control, name, 32);
        if (std::wstring_view(name) == WC_TREEVIEWW) {
            read.texts += TreeStates(control);
        }
    }
    return TRUE;
}

BOOL CALLBACK ReadWindow(HWND window, LPARAM reading) {
    auto& read = *reinterpret_cast<Reading*>(reading);
    if (::IsWindowVisible(window) && TextOf(window).starts_with(read.caption)) {
        read.found = true;
        ::EnumChildWindows(window, ReadControl, reading);
    }
    return TRUE;
}

int PrintTexts(const wchar_t* caption) {
    Reading reading;
    reading.caption = caption;
    ::EnumWindows(ReadWindow, LPARAM(&reading));
    DWORD n = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), reading.texts.data(),
                DWORD(reading.texts.size()), &n, nullptr);
    return reading.found ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::wstring mode = argv[1];
    if (mode == L"read" || mode == L"write") {
        return HoldOpen(mode == L"write" ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, argv[2]);
    }
    if (mode == L"texts") {
        return PrintTexts(argv[2]);
    }
    if (mode == L"convert") {
        try {
            ConvertCatToFxi(Narrow(argv[2]));
            return 0;
        } catch (const EInOutError& e) {
            return e.ErrorCode();
        }
    }
    if (mode == L"die-written-back") {
        dieAt = "written back";
        ConvertCatToFxi(Narrow(argv[2]));
    }
    if (mode == L"die") {
        ConvertFile(Direction::CatToFxi, Narrow(argv[2]), SystemReading(),
                    [](const Verdict&) -> bool {
                        ::TerminateProcess(::GetCurrentProcess(), 3);
                        return false;
                    });
    }
    return 2;
}
