// "Show a program": a program text file as it is, before it is converted: what it looks like, and
// its program with the calculator's symbols, with buttons to convert it either way, to copy the
// shown text and to close the window.
#pragma once

#include "desktop.h"
#include "translate.h"

#include <array>
#include <string>

class TForm7 : public TForm {
  public:
    explicit TForm7(Desktop& desktop);

    static constexpr PanelRef Panel1{0};
    // Convert CAT -> FXI, FXI -> CAT, copy, close.
    static constexpr ButtonRef Button1{1}, Button2{2}, Button3{3}, Button4{4};
    // What the file is, and its program.
    static constexpr MemoRef Memo1{5}, Memo2{6};

    // Shows the window with the program of the file as it is now.
    void ShowProgram(const std::string& file);

    void Button1Click(); // converts the file from CAT text to FXI text, then shows it again
    void Button2Click(); // converts the file from FXI text to CAT text, then shows it again
    void Button3Click(); // puts the shown program on the clipboard
    void Button4Click(); // closes the window

    struct ClickEvent {
        ButtonRef control;
        void (TForm7::*handler)();
    };
    static const std::array<ClickEvent, 4> OnClick;

    // What the text boxes show: "prog.txt — CAT text, UTF-8, 13 lines", and the program.
    const std::string& Description() const { return description_; }
    const std::string& Shown() const { return shown_; }

  private:
    void Convert(Direction direction);

    Desktop& desktop_;
    std::string file_;
    std::string description_;
    std::string shown_;
};

extern TForm7* Form7;
