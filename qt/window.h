// What the windows beside the main window share in Qt: closing one hides it, and Return and Enter
// press a button only where it has the focus.
#pragma once

#include <QDialog>

class HiddenOnClose : public QDialog {
  public:
    HiddenOnClose();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
