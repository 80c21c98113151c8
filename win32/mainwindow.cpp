#include "mainwindow.h"

#include "Unit1.h"
#include "application.h"
#include "utf16.h"

#include <commctrl.h>
#include <shellapi.h>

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

} // namespace

MainWindow::MainWindow(TForm1& form)
    : FormWindow(form.Design), Form(form), Button1(Control("Button1")), Button2(Control("Button2")),
      Button3(Control("Button3")), Button4(Control("Button4")), Button5(Control("Button5")),
      Button6(Control("Button6")), Button7(Control("Button7")) {
    for (const TForm1::DropEvent& event : TForm1::OnDragDrop) {
        const HWND button = Control(event.control);
        ::DragAcceptFiles(button, TRUE);
        ::SetWindowSubclass(button, DropTarget, 0, 0);
    }
}

void MainWindow::OnClick(std::string_view control) {
    for (const TForm1::ClickEvent& event : TForm1::OnClick) {
        if (event.control == control) {
            Application->Run([&] { (Form.*event.handler)(); });
        }
    }
}

// One file dropped on a conversion button; anything else is refused.
void MainWindow::Drop(HWND button, HDROP drop) {
    std::string file;
    if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        std::wstring name(::DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(drop, 0, name.data(), UINT(name.size())));
        file = Narrow(name);
    }
    ::DragFinish(drop);
    for (const TForm1::DropEvent& event : TForm1::OnDragDrop) {
        if (!file.empty() && Control(event.control) == button) {
            Application->Run([&] { (Form.*event.handler)(file); });
        }
    }
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DROPFILES:
        Drop(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CLOSE: // the close box, the system menu or Alt+F4, whatever else is open
        Hide();
        ::PostQuitMessage(0);
        return 0;
    default:
        return FormWindow::OnMessage(message, wParam, lParam);
    }
}
