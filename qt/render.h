// Qt widgets made from the windows' designs, placed where their layout at the screen's pixels per
// inch puts them.
#pragma once

#include "design.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <string_view>
#include <vector>

class QFrame;
class QPlainTextEdit;
class QPushButton;

// A text of a design (UTF-8) as Qt shows it.
QString DesignText(std::string_view text);

// The logical pixels per inch of the screen.
int ScreenPixelsPerInch();

// The widget that each kind of control is made as.
template <ControlKind Kind> struct WidgetOf;
template <> struct WidgetOf<ControlKind::Button> { using Type = QPushButton; };
template <> struct WidgetOf<ControlKind::Panel> { using Type = QFrame; };
template <> struct WidgetOf<ControlKind::Memo> { using Type = QPlainTextEdit; };

// The controls of one window, made from its design: caption, place, size, font and background
// of the window, each control in its parent, and the tab order. Controls aligned to the bottom
// or to the rest of the window follow it when it is resized.
class RenderedForm : public QObject {
  public:
    RenderedForm(QWidget* window, const FormDesign& design);

    // The control that ref names, as the kind of widget it was made as.
    template <ControlKind Kind>
    typename WidgetOf<Kind>::Type* operator[](ControlRef<Kind> ref) const {
        design_.Control(ref); // throws for a control of another kind
        return static_cast<typename WidgetOf<Kind>::Type*>(widgets_[ref.index]);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* Make(const ControlDesign& control);
    void Arrange();

    QWidget* window_;
    const FormDesign& design_;
    int pixelsPerInch_;
    std::vector<QWidget*> widgets_; // in the design's order
};
