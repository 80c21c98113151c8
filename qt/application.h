// The application object of the Qt front end: it makes the windows from their designs, runs the
// message loop, and is the desktop that the handlers of forms/ ask for dialogs and windows.
#pragma once

#include "desktop.h"
#include "formset.h"
#include "sound.h"

#include <QApplication>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FileDialog;
class TForm1;
class TInfoForm;

// The window that renders each kind of design.
std::unique_ptr<QWidget> MakeWindow(TForm1& form);
std::unique_ptr<QWidget> MakeWindow(TInfoForm& form);

class TApplication : public QApplication, public Desktop {
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    QString Title() const { return title_; }

    // Gives every window the program icon. Loading and drawing it (an SVG) takes a while, so the
    // main window sets it once it is on screen.
    void SetIcon();

    // Creates a window and its design-side object, both living until the program ends; the
    // first one is the main window.
    template <typename Form> void CreateForm(Form*& reference) {
        forms_.Create(reference, *this, [](Form& form) { return MakeWindow(form); });
    }

    // The window made for a design-side object.
    QWidget* Window(const TForm& form) const;

    // Runs an event handler; an exception it raises is shown in the error box, the one place
    // where an exception stops, so that none crosses Qt's event loop.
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

    // The event sound of Beep, by its name in the desktop's sound theme.
    static constexpr const char* SuccessSound = "complete";
    // Plays an event sound; a test may put a recorder in its place.
    std::function<void(const std::string& eventId)> Sound = PlayEventSound;

  private:
    QString title_;
    FormSet<QWidget> forms_;
    std::map<const TOpenDialog*, FileDialog*> dialogs_;
};

extern TApplication* Application;
