// An information window in Win32: the design of a TInfoForm with its fixed text. Closing it hides
// it; Escape closes it too.
#pragma once

#include "window.h"

class TInfoForm;

class InfoWindow : public HiddenOnClose {
  public:
    explicit InfoWindow(TInfoForm& form);

    TInfoForm& Form;
    HWND Panel1;
    HWND Button1;
    HWND Memo1;

  protected:
    void OnClick(std::size_t control) override;
};
