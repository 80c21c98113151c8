// Qt widgets made from the windows' designs, scaled from 120 pixels per inch to the screen.
#pragma once

#include "design.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A text of a design (UTF-8) as Qt shows it.
QString DesignText(std::string_view text);

// A size laid out at 120 pixels per inch, in pixels of the screen's logical resolution.
int Scaled(int designPixels);
QFont DesignFont(const FontDesign& font);

// The controls of one window, made from its design: caption, place, size, font and background
// of the window, each control in its parent, and the tab order. Controls aligned to the bottom
// or to the rest of the window follow it when it is resized.
class RenderedForm : public QObject {
  public:
    RenderedForm(QWidget* window, const FormDesign& design);

    // The control of that name, as the kind of widget it was made as. A name that the design
    // lacks, or another kind of widget, throws std::logic_error.
    template <typename Widget> Widget* Get(std::string_view name) const {
        auto* widget = qobject_cast<Widget*>(Control(name));
        if (widget == nullptr) {
            throw std::logic_error(std::string(name) + " is not a " +
                                   Widget::staticMetaObject.className());
        }
        return widget;
    }
    QWidget* Control(std::string_view name) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* Make(const ControlDesign& control);
    void SetTabOrder();
    void Arrange();

    QWidget* window_;
    const FormDesign& design_;
    std::vector<std::pair<const ControlDesign*, QWidget*>> controls_;
};
