// How a window looks, as data that every front end renders the same way: its caption, place,
// font and controls, laid out at 120 pixels per inch (layout.h scales them to a screen).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The resolution the designs are laid out at.
inline constexpr int DesignPixelsPerInch = 120;

// The window frame at design time: the outer sizes of the windows include it.
inline constexpr int DesignFrameWidth = 4;
inline constexpr int DesignCaptionHeight = 23;

struct FontDesign {
    std::string_view family; // empty: the window's font
    int height = 0;          // character height in pixels
    // Where family is not installed, the family drawn in its place; empty: the system's choice.
    std::string_view standIn{};
};

// The window font of every window and the fixed-pitch font of some text boxes.
inline constexpr FontDesign WindowFont{"MS Sans Serif", 13};
inline constexpr FontDesign FixedPitchFont{"Courier New", 13};

enum class ControlKind {
    Button, // a push button; "&" in its caption marks the letter that Alt presses it with
    Panel,  // a plain raised panel holding other controls
    Memo,   // a multi-line text box
};

// Where a control sits when its parent changes size.
enum class Align {
    None,   // at its design place and size
    Top,    // along the parent's top edge, the parent's full width, its design height
    Bottom, // along the parent's bottom edge, the parent's full width, its design height
    Client, // the room the other controls leave
};

// A control of a design by its place in the design's list, and of the kind it is designed as. The
// windows name their controls with these (TForm1::Button1), so that a wrong name does not compile.
template <ControlKind Kind> struct ControlRef { std::size_t index; };
using ButtonRef = ControlRef<ControlKind::Button>;
using PanelRef = ControlRef<ControlKind::Panel>;
using MemoRef = ControlRef<ControlKind::Memo>;

struct ControlDesign {
    ControlKind kind;
    std::string_view name; // "Button1", "Panel1", "Memo1"
    std::string_view caption{};
    int left, top, width, height;     // within the parent's inside
    int tabOrder;                     // among the controls of the same parent, from 0
    std::optional<PanelRef> parent{}; // none: the window itself
    Align align = Align::None;
    FontDesign font{};       // family empty: the window's font
    bool readOnly = false;   // a text box that can be scrolled, selected and copied, not changed
    bool scrollBars = false; // a text box with both scroll bars, its lines never wrapped
    // What a screen reader calls the control; empty: its caption, without the "&".
    std::string_view accessibleName{};
};

struct FormDesign {
    std::string_view name; // "Form1"
    std::string_view caption{};
    int left, top, width, height; // outer place and size
    FontDesign font;
    std::vector<ControlDesign> controls{}; // parents before the controls they hold

    // The inside of the window at design time, without its frame and caption.
    int ClientWidth() const { return width - 2 * DesignFrameWidth; }
    int ClientHeight() const { return height - 2 * DesignFrameWidth - DesignCaptionHeight; }

    // The control that ref names; one of another kind, or none, throws std::logic_error.
    template <ControlKind Kind> const ControlDesign& Control(ControlRef<Kind> ref) const {
        return Control(ref.index, Kind);
    }
    const ControlDesign& Control(std::size_t index, ControlKind kind) const;
};

// The panel Panel1 along the bottom of a window whose inside is designed as clientWidth x
// clientHeight, 41 high, first in tab order, which holds the window's buttons.
ControlDesign BottomPanel(int clientWidth, int clientHeight);
