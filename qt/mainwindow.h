// The main window in Qt: the buttons of TForm1's design, connected to its handlers. The local files
// dropped on a conversion button are converted in that button's direction. A right click anywhere
// on the window, the Menu key or Shift+F10 opens its context menu.
#pragma once

#include "Unit1.h"

#include <QWidget>

class QMenu;
class QPushButton;
class RenderedForm;

class MainWindow : public QWidget {
  public:
    explicit MainWindow(TForm1& form);

    TForm1& Form;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QMenu* PopupMenu1;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowMenu(const QPoint& at);
    // Runs the item's handler, where it can be chosen now.
    void Choose(const TForm1::MenuItem& item);

    RenderedForm* controls_;
    bool drawn_ = false;
};
