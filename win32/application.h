// The application object of the Win32 front end: it makes the windows from their designs, runs
// the message loop, and is the desktop that the handlers of forms/ ask for dialogs and windows.
#pragma once

#include "desktop.h"
#include "formset.h"
#include "window.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

class TForm1;
class TInfoForm;

// The window that renders each kind of design.
std::unique_ptr<FormWindow> MakeWindow(TForm1& form);
std::unique_ptr<FormWindow> MakeWindow(TInfoForm& form);

class TApplication : public Desktop {
  public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const std::string& Title() const { return title_; }

    // Creates a window and its design-side object, both living until the program ends; the
    // first one is the main window.
    template <typename Form> void CreateForm(Form*& reference) {
        forms_.Create(reference, *this, [](Form& form) { return MakeWindow(form); });
    }

    // The window made for a design-side object.
    FormWindow* Window(const TForm& form) const;
    // The window of the first form, the main window.
    FormWindow* MainForm() const;

    // Runs the message loop until the main window is closed; the program's exit code.
    int MessageLoop();
    // Handles the messages waiting, as the message loop does; false once the loop should end.
    bool ProcessMessages();

    // Runs an event handler; an exception it raises is shown in the error box, the one place
    // where an exception stops, so that none crosses a window procedure.
    void Run(const std::function<void()>& handler);

    // The desktop.
    bool Execute(TOpenDialog& dialog) override;
    void ShowError(const std::string& text) override;
    bool Ask(const std::string& question) override;
    void ShowWindow(TForm& form) override;
    void ShowModal(TForm& form) override;
    void CloseWindow(TForm& form) override;
    void Beep() override;
    std::u16string ClipboardText() override;
    void SetClipboardText(const std::u16string& text) override;

    // The sound of Beep: the system's default sound. A test may put a counter in its place.
    std::function<void()> Sound = [] { ::MessageBeep(MB_OK); };

  private:
    void Dispatch(MSG& message);

    std::string title_;
    FormSet<FormWindow> forms_;
};

extern TApplication* Application;
