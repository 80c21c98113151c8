// The window that shows a program, in Win32: the design of TForm7. Closing it hides it; Escape
// closes it too.
#pragma once

#include "window.h"

class TForm7;

class ProgramWindow : public HiddenOnClose {
  public:
    explicit ProgramWindow(TForm7& form);

    TForm7& Form;
    HWND Panel1;
    HWND Button1, Button2, Button3, Button4;
    HWND Memo1, Memo2;

  protected:
    void OnClick(std::size_t control) override;
};
