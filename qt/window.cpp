#include "window.h"

#include <QKeyEvent>

// Only the main window ends the program.
HiddenOnClose::HiddenOnClose() {
    setAttribute(Qt::WA_QuitOnClose, false);
}

// The focused button takes Return and Enter itself; elsewhere, in a text box, they do not close
// the window, as a dialog's default button would.
void HiddenOnClose::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
