// What the five information windows share: fixed text in a read-only text box above a bottom
// panel with one button that closes the window.
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QPlainTextEdit;
class QPushButton;

struct InfoFormLayout {
    const char* caption;
    int left, top, width, height; // outer size, at design resolution
    bool fixedPitchText;          // the text box in "Courier New"
    const char* buttonCaption;
    int buttonLeft;
};

class TInfoForm : public QDialog {
  public:
    QFrame* Panel1;
    QPushButton* Button1;
    QPlainTextEdit* Memo1;

    // Makes the window visible and brings it to the front; never a second copy.
    void ShowWindow();
    // Shows the window modally; returns when it is closed, with the cancel result.
    int ShowModal();

    void Button1Click();

  protected:
    TInfoForm(const InfoFormLayout& layout, const QString& text);
};
