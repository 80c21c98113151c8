#include "mainwindow.h"

#include "Unit1.h"
#include "application.h"
#include "utf16.h"

#include <commctrl.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include <windowsx.h>

namespace {

// A conversion button hands the files dropped on it to the main window, naming itself.
LRESULT CALLBACK DropTarget(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                            UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if (message == WM_DROPFILES) {
        return ::SendMessageW(::GetAncestor(button, GA_ROOT), WM_DROPFILES, wParam,
                              reinterpret_cast<LPARAM>(button));
    }
    return ::DefSubclassProc(button, message, wParam, lParam);
}

// The command of a menu item, by its place in the menu: 1 for the first.
UINT CommandOf(const TForm1::MenuItem& item) {
    return UINT(&item - TForm1::PopupMenu1.data()) + 1;
}

// The menu item that Ctrl with the key chooses, if any.
const TForm1::MenuItem* CtrlKeyItem(WPARAM key) {
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    const bool other = ::GetKeyState(VK_MENU) < 0 || ::GetKeyState(VK_SHIFT) < 0;
    return ctrl && !other && key >= 'A' && key <= 'Z' ? TForm1::ItemOfCtrlKey(char(key)) : nullptr;
}

// The Menu key and Shift+F10 ask the window for its context menu, as from the keyboard, at their
// key-down, and nothing else happens at their key-up, whatever the system's default handling of
// those keys would do. Ctrl with a menu item's key chooses that item, as an accelerator would.
bool MenuKey(HWND window, UINT message, WPARAM key) {
    const bool shifted = ::GetKeyState(VK_SHIFT) < 0;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (key == VK_APPS || (key == VK_F10 && shifted)) {
            ::SendMessageW(::GetAncestor(window, GA_ROOT), WM_CONTEXTMENU,
                           reinterpret_cast<WPARAM>(window), MAKELPARAM(-1, -1));
            return true;
        }
        if (const TForm1::MenuItem* item = CtrlKeyItem(key)) {
            ::SendMessageW(::GetAncestor(window, GA_ROOT), WM_COMMAND,
                           MAKEWPARAM(CommandOf(*item), 1), 0);
            return true;
        }
        return false;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return key == VK_APPS || (key == VK_F10 && shifted);
    default:
        return false;
    }
}

LRESULT CALLBACK MenuKeys(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                          DWORD_PTR /*data*/) {
    return MenuKey(control, message, wParam) ? 0
                                             : ::DefSubclassProc(control, message, wParam, lParam);
}

} // namespace

MainWindow::MainWindow(TForm1& form)
    : FormWindow(form.Design), Form(form), Button1(Control(TForm1::Button1)),
      Button2(Control(TForm1::Button2)), Button3(Control(TForm1::Button3)),
      Button4(Control(TForm1::Button4)), Button5(Control(TForm1::Button5)),
      Button6(Control(TForm1::Button6)), Button7(Control(TForm1::Button7)) {
    for (const TForm1::DropEvent& event : TForm1::OnDragDrop) {
        const HWND button = Control(event.control);
        ::DragAcceptFiles(button, TRUE);
        ::SetWindowSubclass(button, DropTarget, 0, 0);
    }
    for (const HWND button : {Button1, Button2, Button3, Button4, Button5, Button6, Button7}) {
        ::SetWindowSubclass(button, MenuKeys, 0, 0);
    }

    ToolTips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 Handle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(ToolTips, TTM_SETMAXTIPWIDTH, 0, Scaled(320, int(Dpi())));
    for (const TForm1::Hint& hint : TForm1::Hints) {
        std::wstring text = Widen(hint.text);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = Handle();
        tool.uId = reinterpret_cast<UINT_PTR>(Control(hint.control));
        tool.lpszText = text.data();
        ::SendMessageW(ToolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    popupMenu1_.reset(::CreatePopupMenu());
    for (const TForm1::MenuItem& item : TForm1::PopupMenu1) {
        ::AppendMenuW(popupMenu1_.get(), MF_STRING, CommandOf(item), L"");
    }
}

// The caption the item shows now, with its Ctrl key after a tab, where the menu shows it.
std::wstring MainWindow::MenuCaption(const TForm1::MenuItem& item) const {
    std::string caption = Form.Caption(item);
    if (item.ctrlKey != 0) {
        caption += std::string("\tCtrl+") + item.ctrlKey;
    }
    return Widen(caption);
}

void MainWindow::Choose(const TForm1::MenuItem& item) {
    if (Form.Enabled(item)) {
        Application->Run([&] { (Form.*item.handler)(); });
    }
}

// At the point clicked inside the window, or, asked from the keyboard (-1, -1), over the focused
// control; the items that cannot be chosen now are greyed, and the one chosen runs once the menu
// is closed. A click outside the window's inside (on its caption) is not for this menu.
bool MainWindow::ShowMenu(LPARAM lParam) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) {
        const HWND focus = ::GetFocus();
        RECT rect;
        ::GetWindowRect(focus != nullptr && ::IsChild(Handle(), focus) ? focus : Handle(), &rect);
        at = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    } else {
        POINT inside = at;
        RECT client;
        ::ScreenToClient(Handle(), &inside);
        ::GetClientRect(Handle(), &client);
        if (!::PtInRect(&client, inside)) {
            return false;
        }
    }
    for (const TForm1::MenuItem& item : TForm1::PopupMenu1) {
        const UINT command = CommandOf(item);
        ::ModifyMenuW(popupMenu1_.get(), command, MF_BYCOMMAND | MF_STRING, command,
                      MenuCaption(item).c_str());
        ::EnableMenuItem(popupMenu1_.get(), command,
                         MF_BYCOMMAND | (Form.Enabled(item) ? MF_ENABLED : MF_GRAYED));
    }
    ::SetForegroundWindow(Handle()); // or the menu would not close when clicked beside
    const UINT chosen =
        UINT(::TrackPopupMenu(popupMenu1_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                              at.x, at.y, 0, Handle(), nullptr));
    if (chosen >= 1 && chosen <= TForm1::PopupMenu1.size()) {
        Choose(TForm1::PopupMenu1[chosen - 1]);
    }
    return true;
}

void MainWindow::OnClick(std::size_t control) {
    for (const TForm1::ClickEvent& event : TForm1::OnClick) {
        if (event.control.index == control) {
            Application->Run([&] { (Form.*event.handler)(); });
        }
    }
}

// The files dropped on a conversion button.
void MainWindow::Drop(HWND button, HDROP drop) {
    std::vector<std::string> files;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(drop, i, name.data(), UINT(name.size())));
        files.push_back(Narrow(name));
    }
    ::DragFinish(drop);
    for (const TForm1::DropEvent& event : TForm1::OnDragDrop) {
        if (!files.empty() && Control(event.control) == button) {
            Application->Run([&] { (Form.*event.handler)(files); });
        }
    }
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DROPFILES:
        Drop(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CONTEXTMENU:
        if (ShowMenu(lParam)) {
            return 0;
        }
        break;
    case WM_COMMAND: // a menu item's Ctrl key
        if (lParam == 0 && LOWORD(wParam) >= 1 && LOWORD(wParam) <= TForm1::PopupMenu1.size()) {
            Choose(TForm1::PopupMenu1[LOWORD(wParam) - 1]);
            return 0;
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (MenuKey(Handle(), message, wParam)) {
            return 0;
        }
        break;
    case WM_CLOSE: // the close box, the system menu or Alt+F4, whatever else is open
        Hide();
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return FormWindow::OnMessage(message, wParam, lParam);
}
