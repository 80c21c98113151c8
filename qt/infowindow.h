// An information window in Qt: the design of a TInfoForm with its fixed text.
#pragma once

#include "window.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;
class TInfoForm;

class InfoWindow : public HiddenOnClose {
  public:
    explicit InfoWindow(TInfoForm& form);

    TInfoForm& Form;
    QFrame* Panel1;
    QPushButton* Button1;
    QPlainTextEdit* Memo1;

  protected:
    void showEvent(QShowEvent* event) override;
};
