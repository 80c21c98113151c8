// The main window in Win32: the buttons of TForm1's design, connected to its handlers. A file
// dropped on a conversion button is converted in that button's direction. Closing the window
// ends the program.
#pragma once

#include "window.h"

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

  protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClick(std::string_view control) override;

  private:
    void Drop(HWND button, HDROP drop);
};
