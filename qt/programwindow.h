// The window that shows a program, in Qt: the design of TForm7. Closing it hides it.
#pragma once

#include "window.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;
class TForm7;

class ProgramWindow : public HiddenOnClose {
  public:
    explicit ProgramWindow(TForm7& form);

    TForm7& Form;
    QFrame* Panel1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QPlainTextEdit *Memo1, *Memo2;
};
