// The main window: two conversion buttons and five buttons that show the information windows.
#pragma once

#include "desktop.h"
#include "guard.h"
#include "opendialog.h"
#include "undo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class FileConversion;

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

    // The files dropped on a conversion button are converted in that button's direction.
    void Button1DragDrop(const std::vector<std::string>& files);
    void Button3DragDrop(const std::vector<std::string>& files);

    // Which handler each control's click and drop run, for the front ends to connect.
    struct ClickEvent {
        ButtonRef control;
        void (TForm1::*handler)();
    };
    struct DropEvent {
        ButtonRef control;
        void (TForm1::*handler)(const std::vector<std::string>& files);
    };
    static const std::array<ClickEvent, 7> OnClick;
    static const std::array<DropEvent, 2> OnDragDrop;

    // The window's context menu, opened by a right click anywhere on it, the Menu key or
    // Shift+F10: its items (top to bottom: 1, 2, 5, 4, 3), and the handler each runs.
    void MenuItem1Click(); // convert the clipboard from CAT text to FXI text
    void MenuItem2Click(); // convert the clipboard from FXI text to CAT text
    void MenuItem3Click(); // undo the last conversion, of files or of the clipboard
    void MenuItem4Click(); // choose a file, show its program in Form7
    void MenuItem5Click(); // replace the clipboard's program by its readable text
    // Whether there is a conversion to undo.
    bool CanUndo() const;
    // Where the last conversion cannot be undone, as its file system has no trash, says so.
    const char* UndoUnavailable() const;
    struct MenuItem {
        std::string_view name;
        std::string caption; // "&" marks the letter that chooses it in the open menu
        void (TForm1::*handler)();
        bool (TForm1::*enabled)() const = nullptr; // none: always enabled
        // A caption shown in this one's place while it returns one; none: the caption always.
        const char* (TForm1::*instead)() const = nullptr;
        char ctrlKey = 0; // with Ctrl, chooses the item from the main window: 'Z'; 0: none
    };
    static const std::array<MenuItem, 5> PopupMenu1;
    // Whether the item can be chosen now, and the caption it shows now.
    bool Enabled(const MenuItem& item) const;
    std::string Caption(const MenuItem& item) const;
    // The item that Ctrl with key chooses, if any; key is an upper-case letter.
    static const MenuItem* ItemOfCtrlKey(char key);

    // The file named on the program's command line (given, as given, and its full name) is offered
    // first by the file dialog. One that does not exist is not offered: "NAME: File not found".
    void OfferGivenFile(const std::string& given, const std::string& full);

    // The tool tips of the controls that have one.
    struct Hint {
        ButtonRef control;
        std::string text;
    };
    static const std::array<Hint, 2> Hints;

    // Converts the file as a group of one (ConvertFilesOf); a success beeps and can be undone.
    void ConvertFileOf(Direction direction, const std::string& file);

  private:
    // The file converted into its temporary file, once the user has answered the questions a
    // file asks before it is replaced (text that does not look like direction's input, text taken
    // for UTF-8 that holds a character without a byte); none after a No.
    std::unique_ptr<FileConversion> Opened(Direction direction, const std::string& file);
    // Converts the files as one group, as the commands do; a file that fails leaves the others
    // converted, and one named twice is converted once. One beep once any is in place; the
    // conversion can be undone.
    void ConvertFilesOf(Direction direction, const std::vector<std::string>& files);
    void ConvertClipboard(Direction direction);

    Desktop& desktop_;
    // The last conversion's files, whose file system had no trash to take their old text.
    struct NotUndoable {};
    // What undoes the last conversion: that of files, or the clipboard's old text.
    std::variant<std::monostate, std::vector<ConversionUndo>, std::u16string, NotUndoable> undo_;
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
