// The main window: two conversion buttons and five buttons that show the information windows.
#pragma once

#include "desktop.h"
#include "guard.h"
#include "opendialog.h"
#include "undo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class TForm1 : public TForm {
  public:
    explicit TForm1(Desktop& desktop);

    // The buttons of the design, top to bottom.
    static constexpr ButtonRef Button2{0}, Button4{1}, Button5{2}, Button6{3}, Button7{4},
        Button1{5}, Button3{6};

    // The one file-open dialog of both conversion buttons.
    TOpenDialog OpenDialog1;

    void Button1Click(); // choose a file, convert it from CAT text to FXI text
    void Button3Click(); // choose a file, convert it from FXI text to CAT text
    // The information windows; Form3 is shown modally.
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();

    // A file dropped on a conversion button is converted in that button's direction.
    void Button1DragDrop(const std::string& file);
    void Button3DragDrop(const std::string& file);

    // Which handler each control's click and drop run, for the front ends to connect.
    struct ClickEvent {
        ButtonRef control;
        void (TForm1::*handler)();
    };
    struct DropEvent {
        ButtonRef control;
        void (TForm1::*handler)(const std::string& file);
    };
    static const std::array<ClickEvent, 7> OnClick;
    static const std::array<DropEvent, 2> OnDragDrop;

    // The window's context menu, opened by a right click anywhere on it, the Menu key or
    // Shift+F10: its items (top to bottom: 1, 2, 5, 4, 3), and the handler each runs.
    void MenuItem1Click(); // convert the clipboard from CAT text to FXI text
    void MenuItem2Click(); // convert the clipboard from FXI text to CAT text
    void MenuItem3Click(); // undo the last conversion, of a file or of the clipboard
    void MenuItem4Click(); // choose a file, show its program in Form7
    void MenuItem5Click(); // replace the clipboard's program by its readable text
    // Whether there is a conversion to undo.
    bool CanUndo() const;
    struct MenuItem {
        std::string_view name;
        std::string caption;
        void (TForm1::*handler)();
        bool (TForm1::*enabled)() const = nullptr; // none: always enabled
    };
    static const std::array<MenuItem, 5> PopupMenu1;
    // Whether the item can be chosen now.
    bool Enabled(const MenuItem& item) const;

    // The tool tips of the controls that have one.
    struct Hint {
        ButtonRef control;
        std::string text;
    };
    static const std::array<Hint, 2> Hints;

    // Converts the file, asking Confirm; a success beeps and can be undone.
    void ConvertFileOf(Direction direction, const std::string& file);

  private:
    // Asks the user before file is replaced by text that does not look like direction's input; No
    // leaves the file as it was.
    Question Confirm(const std::string& file, Direction direction);
    bool ConvertAsked(Direction direction, const std::string& file);
    void ConvertClipboard(Direction direction);

    Desktop& desktop_;
    // What undoes the last conversion: that of a file, or the clipboard's old text.
    std::variant<std::monostate, ConversionUndo, std::u16string> undo_;
};

// The question asked before a file that does not look like the direction's input is replaced:
// `The file "NAME" looks like FXI text already. Convert it anyway?`
std::string ConfirmQuestion(const std::string& file, const Verdict& verdict, Direction direction);
// The same question of any subject: `The clipboard looks like FXI text already. Convert it
// anyway?`
std::string AnywayQuestion(std::string_view subject, const Verdict& verdict, Direction direction);

class UnconvertibleText;

// The question asked of a file taken for UTF-8 that holds a character without a byte: `The file
// "NAME" holds the character U+06E1, which code page 1252 has no byte for. Convert it as
// single-byte text?`
std::string SingleByteQuestion(const std::string& file, const UnconvertibleText& refusal);

// The question asked where the clipboard's program does not tell its kind, and reads differently
// as either: Yes reads it as CAT text, No as FXI text.
extern const std::string KindQuestion;

extern TForm1* Form1;
