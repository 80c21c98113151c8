#include "render.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

QString DesignText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int Scaled(int designPixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
    return (designPixels * dpi + DesignPixelsPerInch / 2) / DesignPixelsPerInch;
}

QFont DesignFont(const FontDesign& font) {
    QFont qfont(DesignText(font.family));
    qfont.setPixelSize(Scaled(font.height));
    return qfont;
}

RenderedForm::RenderedForm(QWidget* window, const FormDesign& design)
    : QObject(window), window_(window), design_(design) {
    window->setWindowTitle(DesignText(design.caption));
    // Qt places a window by its frame but sizes it by its inside.
    window->move(Scaled(design.left), Scaled(design.top));
    window->resize(Scaled(design.ClientWidth()), Scaled(design.ClientHeight()));
    window->setBackgroundRole(QPalette::Button);
    window->setFont(DesignFont(design.font));
    for (const ControlDesign& control : design.controls) {
        controls_.emplace_back(&control, Make(control));
    }
    SetTabOrder();
    window->installEventFilter(this);
    Arrange();
}

QWidget* RenderedForm::Control(std::string_view name) const {
    const ControlDesign* control = &design_.Control(name); // throws for a name it lacks
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [&](const auto& c) { return c.first == control; });
    return found != controls_.end() ? found->second : nullptr;
}

QWidget* RenderedForm::Make(const ControlDesign& control) {
    QWidget* parent = control.parent.empty() ? window_ : Control(control.parent);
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
    widget->setGeometry(Scaled(control.left), Scaled(control.top), Scaled(control.width),
                        Scaled(control.height));
    if (!control.font.family.empty()) {
        widget->setFont(DesignFont(control.font));
    }
    return widget;
}

// Tab goes through the controls of each parent by their tab order, into a panel's controls
// where the panel stands.
void RenderedForm::SetTabOrder() {
    std::vector<QWidget*> order;
    const auto visit = [&](const auto& self, std::string_view parent) -> void {
        std::vector<const ControlDesign*> children;
        for (const auto& [control, widget] : controls_) {
            if (control->parent == parent) {
                children.push_back(control);
            }
        }
        std::stable_sort(children.begin(), children.end(),
                         [](const auto* a, const auto* b) { return a->tabOrder < b->tabOrder; });
        for (const ControlDesign* child : children) {
            if (child->kind == ControlKind::Panel) {
                self(self, child->name);
            } else {
                order.push_back(Control(child->name));
            }
        }
    };
    visit(visit, {});
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    if (!order.empty()) {
        order.front()->setFocus();
    }
}

// The window's own controls aligned to its bottom edge, or to the room the others leave.
void RenderedForm::Arrange() {
    QRect room = window_->rect();
    for (const auto& [control, widget] : controls_) {
        if (control->parent.empty() && control->align == Align::Bottom) {
            const int height = Scaled(control->height);
            widget->setGeometry(room.left(), room.bottom() + 1 - height, room.width(), height);
            room.setBottom(room.bottom() - height);
        }
    }
    for (const auto& [control, widget] : controls_) {
        if (control->parent.empty() && control->align == Align::Client) {
            widget->setGeometry(room);
        }
    }
}

bool RenderedForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        Arrange();
    }
    return QObject::eventFilter(watched, event);
}
