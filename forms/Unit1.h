// The main window: two conversion buttons and five buttons that show the information windows.
#pragma once

#include <QWidget>

class QPushButton;
class TOpenDialog;

class TForm1 : public QWidget {
  public:
    TForm1();

    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    TOpenDialog* OpenDialog1;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

  protected:
    void closeEvent(QCloseEvent* event) override;
};

extern TForm1* Form1;
