/*
 * Turns a window's design into live Qt widgets and keeps them in place. Construction lays the
 * design out once for the window's own place, size and tab order, makes the widgets, then
 * positions them; each later resize of the window lays the design out again for its new inside.
 * Index i means the same control in the design, the widgets and the layout, so the three orders
 * must stay alike.
 */
#include "render.h"

#include "layout.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

QString DesignText(std::string_view text) {
    // The length goes along because a string_view need not end in a NUL.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int ScreenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
}

namespace {

QFont DesignFont(const FontDesign& font, int pixelsPerInch) {
    QFont qfont(DesignText(font.family));
    if (!font.standIn.empty()) {
        qfont.setFamilies({DesignText(font.family), DesignText(font.standIn)});
    }
    // Set in pixels because the height is already scaled; Qt would scale a point size by the
    // screen's resolution itself.
    qfont.setPixelSize(Scaled(font.height, pixelsPerInch));
    return qfont;
}

} // namespace

// The form keeps a reference to the design, which must outlive it, and as the window's child is
// deleted with it.
RenderedForm::RenderedForm(QWidget* window, const FormDesign& design)
    : QObject(window), window_(window), design_(design), pixelsPerInch_(ScreenPixelsPerInch()) {
    const FormLayout layout = LayOut(design, pixelsPerInch_);
    window->setWindowTitle(DesignText(design.caption));
    // Qt places a window by its frame but sizes it by its inside.
    window->move(layout.left, layout.top);
    window->resize(layout.width, layout.height);
    window->setBackgroundRole(QPalette::Button);
    window->setFont(DesignFont(design.font, pixelsPerInch_));
    for (const ControlDesign& control : design.controls) {
        // A panel must come before its controls in the design: Make finds the parent among the
        // widgets already made.
        widgets_.push_back(Make(control));
    }
    // Tab goes through the controls that take the focus; panels only hold them.
    QWidget* previous = nullptr;
    for (const std::size_t i : layout.tabOrder) {
        if (design.controls[i].kind == ControlKind::Panel) {
            continue;
        }
        if (previous != nullptr) {
            // Links neighbours pairwise: an order of 2, 0, 1 gives 2 to 0, then 0 to 1.
            QWidget::setTabOrder(previous, widgets_[i]);
        } else {
            widgets_[i]->setFocus();
        }
        previous = widgets_[i];
    }
    window->installEventFilter(this);
    // The resize above came before the filter, so the first placing is asked for here.
    Arrange();
}

QWidget* RenderedForm::Make(const ControlDesign& control) {
    QWidget* parent = control.parent ? (*this)[*control.parent] : window_;
    QWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::Button:
        widget = new QPushButton(DesignText(control.caption), parent);
        break;
    case ControlKind::Panel: {
        auto* panel = new QFrame(parent);
        panel->setFrameShape(QFrame::StyledPanel);
        widget = panel;
        break;
    }
    case ControlKind::Memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setTabChangesFocus(true);
        if (control.readOnly) {
            memo->setReadOnly(true);
            // Must follow setReadOnly, which sets these flags anew without selection by keyboard.
            memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
        if (control.scrollBars) {
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        widget = memo;
        break;
    }
    }
    widget->setObjectName(DesignText(control.name));
    if (!control.accessibleName.empty()) {
        widget->setAccessibleName(DesignText(control.accessibleName));
    }
    // Without a family of its own, the control inherits its parent's font.
    if (!control.font.family.empty()) {
        widget->setFont(DesignFont(control.font, pixelsPerInch_));
    }
    return widget;
}

// Every control where the layout for the window's present inside puts it.
void RenderedForm::Arrange() {
    const FormLayout layout = LayOut(design_, pixelsPerInch_, window_->width(), window_->height());
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        const Rect& place = layout.controls[i];
        widgets_[i]->setGeometry(place.left, place.top, place.width, place.height);
    }
}

// The focused control shows its focus ring whenever the window is shown, not only once a key has
// moved the focus: showing a window takes it away.
bool RenderedForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        Arrange();
    }
    if (watched == window_ && event->type() == QEvent::Show) {
        window_->setAttribute(Qt::WA_KeyboardFocusChange);
    }
    // The base returns false, so the window still handles the event itself.
    return QObject::eventFilter(watched, event);
}
