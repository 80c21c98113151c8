#include "mainwindow.h"

#include "Unit1.h"
#include "application.h"
#include "render.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

namespace {

// The local files that a drag carries and offers to copy; none where it carries anything else.
std::vector<std::string> DroppedFiles(const QDropEvent* drag) {
    const QMimeData* data = drag->mimeData();
    const QList<QUrl> urls = data != nullptr ? data->urls() : QList<QUrl>{};
    if ((drag->possibleActions() & Qt::CopyAction) == 0) {
        return {};
    }
    std::vector<std::string> files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            return {};
        }
        files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return files;
}

// A menu whose greyed items can be reached with the arrow keys, as on Windows, so that a screen
// reader names them and says that they cannot be chosen now.
class ReachableItemsStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The main window is a frame to screen readers, as every application's main window is, not the
// filler that a plain widget is taken for.
QAccessibleInterface* MainWindowAccessible(const QString& /*className*/, QObject* object) {
    if (auto* window = dynamic_cast<MainWindow*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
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
    auto* style = new ReachableItemsStyle();
    style->setParent(PopupMenu1);
    PopupMenu1->setStyle(style);
    for (std::size_t i = 0; i < TForm1::PopupMenu1.size(); ++i) {
        const TForm1::MenuItem& design = TForm1::PopupMenu1[i];
        QAction* item = PopupMenu1->addAction(DesignText(design.caption));
        item->setObjectName(DesignText(design.name));
        item->setData(QVariant::fromValue(i));
        if (design.ctrlKey != 0) {
            // Shown in the menu; the main window takes the key itself (keyPressEvent).
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(design.ctrlKey)));
            item->setShortcutContext(Qt::WidgetShortcut);
        }
    }
    static const bool accessible = [] {
        QAccessible::installFactory(MainWindowAccessible);
        return true;
    }();
    static_cast<void>(accessible);
}

// A file is taken only as a copy: after a move the program it came from would remove the file
// that has just been converted in place. The button shows itself pressed while it would take it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool takes = !DroppedFiles(drag).empty();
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
    const std::vector<std::string> files = DroppedFiles(drop);
    for (const TForm1::DropEvent& entry : TForm1::OnDragDrop) {
        if (!files.empty() && watched == (*controls_)[entry.control]) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Converted once the drop is over, so that its question or error box does not
            // keep the program the files came from waiting.
            QTimer::singleShot(0, this, [&form = Form, files, handler = entry.handler] {
                Application->Run([&form, &files, handler] { (form.*handler)(files); });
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

// The items that cannot be chosen now are greyed, and each shows its caption of the moment; the one
// chosen runs once the menu is closed.
void MainWindow::ShowMenu(const QPoint& at) {
    const QList<QAction*> items = PopupMenu1->actions();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TForm1::MenuItem& item = TForm1::PopupMenu1[std::size_t(i)];
        items[i]->setText(DesignText(Form.Caption(item)));
        items[i]->setEnabled(Form.Enabled(item));
    }
    if (const QAction* chosen = PopupMenu1->exec(at)) {
        Choose(TForm1::PopupMenu1[chosen->data().value<std::size_t>()]);
    }
}

void MainWindow::Choose(const TForm1::MenuItem& item) {
    if (Form.Enabled(item)) {
        Application->Run([&form = Form, handler = item.handler] { (form.*handler)(); });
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

// The keys that the buttons pass on. The Menu key and Shift+F10 open the menu at the focused
// control; Ctrl with an item's key chooses that item, where it can be chosen now; Return and
// Enter, of the keypad too, press the focused button, as Space does.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
    auto* button = qobject_cast<QPushButton*>(focus);
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        event->accept();
        ShowMenu(focus->mapToGlobal(focus->rect().center()));
    } else if (const TForm1::MenuItem* item =
                   modifiers == Qt::ControlModifier && key >= Qt::Key_A && key <= Qt::Key_Z
                       ? TForm1::ItemOfCtrlKey(char(key))
                       : nullptr) {
        event->accept();
        Choose(*item);
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
               button != nullptr) {
        event->accept();
        button->animateClick();
    } else {
        QWidget::keyPressEvent(event);
    }
}

// The main window's close box, system menu or Alt+F4 end the program, whatever else is open.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}
