// A top-level Win32 window made from a window's design: its caption, place, size and font, each
// control in its parent, and the tab order, scaled from 120 pixels per inch to the pixels per inch
// of the monitor it is on. It is navigated like a dialog: Tab and Shift+Tab go through the
// controls, Space and Return press the focused button, Alt with an underlined letter presses that
// button, and the focused control is kept while another window is active.
#pragma once

#include "design.h"
#include "layout.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include <windows.h>

// The text of a window or control, as UTF-8.
std::string TextOf(HWND window);
// Text whose lines end with "\n" as a text box takes it: UTF-16, its lines ended by CR LF.
std::wstring WithLineEnds(const std::string& text);

// Moves window to the middle of over, within the work area of over's screen; no over, no move.
void CentreOver(HWND window, HWND over);

class FormWindow {
  public:
    // owner: the window it stays in front of and shares a taskbar button with, or none.
    explicit FormWindow(const FormDesign& design, HWND owner = nullptr);
    virtual ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    HWND Handle() const { return window_.get(); }
    UINT Dpi() const { return dpi_; }

    // The control that ref names.
    template <ControlKind Kind> HWND Control(ControlRef<Kind> ref) const {
        design_.Control(ref); // throws for a control of another kind
        return controls_[ref.index].window;
    }

    // The window of the program that hwnd belongs to, or none.
    static FormWindow* Of(HWND hwnd);

    // Makes the window visible and active, restored if it was minimized.
    void Show();
    void Hide();

  protected:
    // The window's own handling of a message; the default is DefWindowProcW's.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A click of the control at that place in the design.
    virtual void OnClick(std::size_t control) = 0;

  private:
    static ATOM Class();
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Make(const ControlDesign& control);
    void ApplyDpi(UINT dpi);
    void Arrange();

    struct FontDeleter {
        void operator()(HFONT font) const { ::DeleteObject(font); }
    };
    using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
    // Destroys the window, which no longer reaches this object, unless Windows destroyed it.
    struct WindowDeleter {
        void operator()(HWND window) const;
    };
    using Owned = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
    struct Made {
        const ControlDesign* design;
        HWND window;
        Font font; // none: the window's font
    };

    const FormDesign& design_;
    std::vector<Made> controls_;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    Font font_;
    HWND focus_ = nullptr; // the control that gets the focus when the window is activated
    // Last, so that the window goes first, before the fonts its controls use, also when the
    // constructor fails half way.
    Owned window_;
};

// A window that closing (its close box, Alt+F4, Escape) hides rather than destroys.
class HiddenOnClose : public FormWindow {
  public:
    using FormWindow::FormWindow;

  protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
