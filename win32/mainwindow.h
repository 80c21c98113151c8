// The main window in Win32: the buttons of TForm1's design, connected to its handlers. A file
// dropped on a conversion button is converted in that button's direction. A right click anywhere
// on the window, the Menu key or Shift+F10 opens its context menu. Closing the window ends the
// program.
#pragma once

#include "window.h"

#include <memory>
#include <type_traits>

class TForm1;

class MainWindow : public FormWindow {
  public:
    explicit MainWindow(TForm1& form);

    TForm1& Form;
    HWND Button1;
    HWND Button2;
    HWND Button3;
    HWND Button4;
    HWND Button5;
    HWND Button6;
    HWND Button7;
    HWND ToolTips; // of the conversion buttons

  protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClick(std::size_t control) override;

  private:
    void Drop(HWND button, HDROP drop);
    bool ShowMenu(LPARAM at);

    struct MenuDeleter {
        void operator()(HMENU menu) const { ::DestroyMenu(menu); }
    };
    std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter> popupMenu1_;
};
