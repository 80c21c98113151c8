// The main window in Win32: the buttons of TForm1's design, connected to its handlers. The files
// dropped on a conversion button are converted in that button's direction. A right click anywhere
// on the window, the Menu key or Shift+F10 opens its context menu, and Ctrl with an item's key
// chooses that item. Closing the window ends the program.
#pragma once

#include "Unit1.h"
#include "window.h"

#include <memory>
#include <string>
#include <type_traits>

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
    std::wstring MenuCaption(const TForm1::MenuItem& item) const;
    // Runs the item's handler, where it can be chosen now.
    void Choose(const TForm1::MenuItem& item);

    struct MenuDeleter {
        void operator()(HMENU menu) const { ::DestroyMenu(menu); }
    };
    std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter> popupMenu1_;
};
