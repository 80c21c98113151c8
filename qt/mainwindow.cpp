#include "mainwindow.h"

#include "Unit1.h"
#include "application.h"
#include "render.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace {

// The one local file that a drag carries and offers to copy, or an empty string.
QString DroppedFile(const QDropEvent* drag) {
    const QMimeData* data = drag->mimeData();
    const QList<QUrl> urls = data != nullptr ? data->urls() : QList<QUrl>{};
    const bool copies = (drag->possibleActions() & Qt::CopyAction) != 0;
    return copies && urls.size() == 1 && urls.front().isLocalFile() ? urls.front().toLocalFile()
                                                                    : QString();
}

} // namespace

MainWindow::MainWindow(TForm1& form) : Form(form), controls_(new RenderedForm(this, form.Design)) {
    Button1 = (*controls_)[TForm1::Button1];
    Button2 = (*controls_)[TForm1::Button2];
    Button3 = (*controls_)[TForm1::Button3];
    Button4 = (*controls_)[TForm1::Button4];
    Button5 = (*controls_)[TForm1::Button5];
    Button6 = (*controls_)[TForm1::Button6];
    Button7 = (*controls_)[TForm1::Button7];
    for (const TForm1::ClickEvent& event : TForm1::OnClick) {
        QPushButton* button = (*controls_)[event.control];
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [&form, handler = event.handler] {
            Application->Run([&form, handler] { (form.*handler)(); });
        });
    }
    for (const TForm1::DropEvent& event : TForm1::OnDragDrop) {
        QPushButton* button = (*controls_)[event.control];
        button->setAcceptDrops(true);
        button->installEventFilter(this);
    }
    for (const TForm1::Hint& hint : TForm1::Hints) {
        (*controls_)[hint.control]->setToolTip(DesignText(hint.text));
    }
    PopupMenu1 = new QMenu(this);
    for (std::size_t i = 0; i < TForm1::PopupMenu1.size(); ++i) {
        QAction* item = PopupMenu1->addAction(DesignText(TForm1::PopupMenu1[i].caption));
        item->setObjectName(DesignText(TForm1::PopupMenu1[i].name));
        item->setData(QVariant::fromValue(i));
    }
}

// A file is taken only as a copy: after a move the program it came from would remove the file
// that has just been converted in place. The button shows itself pressed while it would take it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool takes = !DroppedFile(drag).isEmpty();
        if (takes) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        if (button != nullptr) {
            button->setDown(takes);
        }
        return true;
    }
    if (event->type() == QEvent::DragLeave && button != nullptr) {
        button->setDown(false);
        return true;
    }
    if (event->type() != QEvent::Drop) {
        return QWidget::eventFilter(watched, event);
    }
    if (button != nullptr) {
        button->setDown(false);
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const std::string file = QFile::encodeName(DroppedFile(drop)).toStdString();
    for (const TForm1::DropEvent& entry : TForm1::OnDragDrop) {
        if (!file.empty() && watched == (*controls_)[entry.control]) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Converted once the drop is over, so that its question or error box does not
            // keep the program the file came from waiting.
            QTimer::singleShot(0, this, [&form = Form, file, handler = entry.handler] {
                Application->Run([&form, &file, handler] { (form.*handler)(file); });
            });
        }
    }
    return true;
}

// Once the window is first drawn, the program icon follows.
void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!drawn_) {
        drawn_ = true;
        QTimer::singleShot(0, this, [] { Application->SetIcon(); });
    }
}

// The items that cannot be chosen now are greyed; the one chosen runs once the menu is closed.
void MainWindow::ShowMenu(const QPoint& at) {
    const QList<QAction*> items = PopupMenu1->actions();
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setEnabled(Form.Enabled(TForm1::PopupMenu1[std::size_t(i)]));
    }
    if (const QAction* chosen = PopupMenu1->exec(at)) {
        const auto handler = TForm1::PopupMenu1[chosen->data().value<std::size_t>()].handler;
        Application->Run([&form = Form, handler] { (form.*handler)(); });
    }
}

// A right click. The keyboard's requests are taken as keys (below), alike on every platform: X11
// sends a context menu event for the Menu key besides the key itself, others the key alone.
void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    event->accept();
    ShowMenu(event->globalPos());
}

// The Menu key and Shift+F10 open the menu at the focused control; the buttons pass them on.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Menu &&
        !(event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const QWidget* at = focusWidget() != nullptr ? focusWidget() : this;
    ShowMenu(at->mapToGlobal(at->rect().center()));
}

// The main window's close box, system menu or Alt+F4 end the program, whatever else is open.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}
