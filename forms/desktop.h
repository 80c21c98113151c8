// What the windows' handlers ask of the desktop they run on. Each front end (Qt, Win32) renders
// the designs of the windows and implements this interface; the handlers are written once
// against it.
#pragma once

#include "design.h"

#include <functional>
#include <string>
#include <string_view>

class TOpenDialog;

// The design-side object of one window: its design and its handlers. A front end makes one
// window for each and keeps both until the program ends.
class TForm {
  public:
    explicit TForm(const FormDesign& design) : Design(design) {}
    virtual ~TForm() = default;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const FormDesign& Design;
};

// The captions of the question's buttons.
inline constexpr std::string_view YesCaption = "&Yes";
inline constexpr std::string_view NoCaption = "&No";

class Desktop {
  public:
    // Runs the file-open dialog, offering dialog.FileName and dialog.FilterIndex. True when the
    // user confirmed an existing file, or several where the dialog's options allow, which are then
    // taken with dialog.Chosen, the filter chosen in dialog.FilterIndex; false, with all unchanged,
    // when the user cancelled.
    virtual bool Execute(TOpenDialog& dialog) = 0;

    // The error box: the text, the application title as caption, the stop icon and one OK
    // button, modal to the whole application.
    virtual void ShowError(const std::string& text) = 0;

    // A question with the buttons YesCaption and NoCaption and the application title as caption; No
    // is the default button and Escape answers No. True for Yes.
    virtual bool Ask(const std::string& question) = 0;

    // Makes the window visible and brings it to the front; never a second copy.
    virtual void ShowWindow(TForm& form) = 0;
    // Shows the window modally: returns once it is closed, and until then no other window of
    // the program takes input.
    virtual void ShowModal(TForm& form) = 0;
    // Hides the window (ending its modal state with the cancel result); it is not destroyed.
    virtual void CloseWindow(TForm& form) = 0;

    // Puts text (UTF-8, lines ended by "\n") in a text box of the form's window in place of what
    // it held.
    virtual void SetText(TForm& form, MemoRef memo, const std::string& text) = 0;

    // The front end's sound that marks a successful conversion, once the file is in place.
    virtual void Beep() = 0;

    // The clipboard's text; empty when it holds none.
    virtual std::u16string ClipboardText() = 0;
    // Puts text on the clipboard in place of what it held.
    virtual void SetClipboardText(const std::u16string& text) = 0;

  protected:
    ~Desktop() = default;
};

// Runs an event handler. An exception that escapes it is shown in the error box, with "."
// appended where the message wants it, and the program goes on.
void RunHandler(Desktop& desktop, const std::function<void()>& handler) noexcept;

// Runs the program's start-up and its message loop and returns the program's exit code. A failure
// that escapes, a window that cannot be made say, is shown in the error box as RunHandler shows
// it, and the program ends with EXIT_FAILURE.
int RunStartUp(Desktop& desktop, const std::function<int()>& startUp) noexcept;

// The application title, the caption of the error box and the question box: the name of the
// program file without its folder and without everything from its first point on, its first
// character in upper case and the rest in lower case ("varnel" and "VARNEL.EXE" are "Varnel").
std::string ApplicationTitle(std::string_view programFile);
