// The few pieces the windows need that Qt does not have as such: the application object with its
// title and error box, design sizes laid out at 120 pixels per inch, and a file-open dialog that
// keeps its choices between uses.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

// The size of a window's frame at design time, at 120 pixels per inch: the outer sizes of the
// windows include it.
inline constexpr int DesignFrameWidth = 4;
inline constexpr int DesignCaptionHeight = 23;

// A size laid out at 120 pixels per inch, in pixels of the screen's logical resolution.
int Scaled(int designPixels);
// Places a control, or a window by its outer size, at its design position and size.
void SetDesignGeometry(QWidget* control, int left, int top, int width, int height);
void SetDesignWindowGeometry(QWidget* window, int left, int top, int outerWidth, int outerHeight);
// A font of the given family whose characters are the given design height.
QFont DesignFont(const QString& family, int characterHeight);

// The name of the program file without its folder and without everything from its first point
// on, its first character unchanged and the rest in lower case.
QString ApplicationTitle(const QString& programFile);

class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    QString Title() const { return title_; }

    // Creates a window that lives until the program ends; the first one is the main window.
    template <typename Form> void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        forms_.push_back(std::move(form));
    }

    // Shows the message of an exception that ended an event handler: the one error box.
    void ShowException(std::string_view message);

    // A click handler that runs form->handler and shows any exception it raises in the error box,
    // so that none crosses Qt's event loop.
    template <typename Form> auto Guarded(Form* form, void (Form::*handler)()) {
        return [this, form, handler] {
            try {
                (form->*handler)();
            } catch (const std::exception& e) {
                ShowException(e.what());
            } catch (...) {
                ShowException("Unknown error");
            }
        };
    }

  private:
    QString title_;
    std::vector<std::unique_ptr<QWidget>> forms_;
};

extern TApplication* Application;

// The file-open dialog of the main window. Its filter is written as "Text|*.txt|All|*.*", where
// *.* means every file. The dialog itself is made at its first use and kept, and each confirmed
// choice of file and filter is offered again at the next use.
class TOpenDialog : public QObject {
  public:
    explicit TOpenDialog(QWidget* owner);

    QString Filter;
    QString DefaultExt;
    QString FileName;
    int FilterIndex = 1;

    // Runs the dialog; true when the user confirmed an existing file, now in FileName.
    bool Execute();

    // The dialog window, once it has been made (for tests).
    QFileDialog* Dialog() const;

  private:
    class FileDialog;
    void Make();
    void ApplyPatterns(int index);

    QWidget* owner_;
    FileDialog* dialog_ = nullptr;
    QStringList names_;
    std::vector<QStringList> patterns_;
};
