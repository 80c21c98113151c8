// An information window in Qt: the design of a TInfoForm with its fixed text.
#pragma once

#include <QDialog>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class TInfoForm;

class InfoWindow : public QDialog {
  public:
    explicit InfoWindow(TInfoForm& form);

    TInfoForm& Form;
    QFrame* Panel1;
    QPushButton* Button1;
    QPlainTextEdit* Memo1;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
