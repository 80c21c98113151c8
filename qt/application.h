// The application object of the Qt front end: it makes the windows from their designs, runs the
// message loop, and is the desktop that the handlers of forms/ ask for dialogs and windows.
#pragma once

#include "formapplication.h"
#include "infowindow.h"
#include "mainwindow.h"
#include "programwindow.h"
#include "sound.h"

#include <QApplication>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

class FileDialog;

class TApplication : public QApplication,
                     public FormApplication<QWidget, MainWindow, InfoWindow, ProgramWindow> {
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    QString Title() const { return title_; }

    // Gives every window the program icon. Loading and drawing it (an SVG) takes a while, so the
    // main window sets it once it is on screen.
    void SetIcon();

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

    // The event sound of Beep, by its name in the desktop's sound theme.
    static constexpr const char* SuccessSound = "complete";
    // Plays an event sound; a test may put a recorder in its place.
    std::function<void(const std::string& eventId)> Sound = PlayEventSound;

  private:
    QString title_;
    std::map<const TOpenDialog*, FileDialog*> dialogs_;
};

extern TApplication* Application;
