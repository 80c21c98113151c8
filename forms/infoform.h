// What the five information windows share: fixed text in a read-only text box above a bottom
// panel with one button that closes the window.
#pragma once

#include "desktop.h"

#include <optional>
#include <string>
#include <string_view>

// The place, size and fonts that set one information window apart from the others.
struct InfoFormLayout {
    std::string_view name; // "Form2"
    std::string_view caption;
    int left, top, width, height; // outer place and size
    bool fixedPitchText;          // the text box in "Courier New"
    std::string_view buttonCaption;
    int buttonLeft;
};

// The design of an information window: Panel1 along the bottom, 41 high, holding Button1 of
// 75 x 25 at top 8; Memo1 in the rest, read-only with both scroll bars and named for screen readers
// by the window's caption; Panel1 first in tab order.
FormDesign InfoFormDesign(const InfoFormLayout& layout);

class TInfoForm : public TForm {
  public:
    static constexpr PanelRef Panel1{0};
    static constexpr ButtonRef Button1{1};
    static constexpr MemoRef Memo1{2};

    // The fixed text of the window's text box, lines ended by "\n". Made at its first use, so
    // that a front end may leave it until the window is first shown.
    const std::string& Text() const;

    void Button1Click();

  protected:
    using TextMaker = std::string (*)();
    TInfoForm(Desktop& desktop, const FormDesign& design, TextMaker makeText);

  private:
    Desktop& desktop_;
    TextMaker makeText_;
    mutable std::optional<std::string> text_;
};
