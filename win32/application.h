// The application object of the Win32 front end: it makes the windows from their designs, runs
// the message loop, and is the desktop that the handlers of forms/ ask for dialogs and windows.
#pragma once

#include "formapplication.h"
#include "infowindow.h"
#include "mainwindow.h"
#include "programwindow.h"
#include "window.h"

#include <string>
#include <windows.h>

class TApplication : public FormApplication<FormWindow, MainWindow, InfoWindow, ProgramWindow> {
  public:
    TApplication();
    ~TApplication();

    const std::string& Title() const { return title_; }

    // Runs the message loop until the main window is closed; the program's exit code.
    int MessageLoop();
    // Handles the messages waiting, as the message loop does; false once the loop should end.
    bool ProcessMessages();

    // The desktop.
    bool Execute(TOpenDialog& dialog) override;
    void ShowError(const std::string& text) override;
    bool Ask(const std::string& question) override;
    void ShowWindow(TForm& form) override;
    void ShowModal(TForm& form) override;
    void CloseWindow(TForm& form) override;
    void SetText(TForm& form, MemoRef memo, const std::string& text) override;
    void Beep() override;
    std::u16string ClipboardText() override;
    void SetClipboardText(const std::u16string& text) override;

    // The sound of Beep: the system's default sound. A test may put a counter in its place.
    std::function<void()> Sound = [] { ::MessageBeep(MB_OK); };

  private:
    void Dispatch(MSG& message);

    std::string title_;
};

extern TApplication* Application;
