// The Qt front end, driven through its real widgets on Qt's offscreen platform.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "application.h"
#include "form_windows.h"
#include "infowindow.h"
#include "layout.h"
#include "mainwindow.h"
#include "readable.h"
#include "render.h"
#include "sound.h"
#include "startup.h"
#include "support.h"
#include "tokens.h"
#include "version.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        Window1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window1));
        Window1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window1));
    }
    void TearDown() override {
        for (InfoWindow* form : InfoWindows()) {
            form->hide();
        }
        Window7->hide();
    }
};

// Runs each step, in turn, once a modal window other than the one before is on top; each step
// gets that window. A step that never comes fails the test instead of hanging it.
class ModalScript {
  public:
    explicit ModalScript(std::vector<std::function<void(QWidget*)>> steps)
        : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    ~ModalScript() { EXPECT_EQ(done_, steps_.size()) << "a modal window did not come"; }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != last_ && modal->isVisible() && done_ < steps_.size()) {
            last_ = modal;
            idle_ = 0;
            // Run from an event of its own: a step may open a modal window in turn, and this
            // timer does not fire again until its own handler has returned.
            QTimer::singleShot(0, &timer_, [this, modal, step = done_++] { steps_[step](modal); });
            return;
        }
        // A window that stays up about five seconds after its step, or one that never comes,
        // fails the test instead of hanging it.
        if (modal != nullptr && ++idle_ > 500) {
            ADD_FAILURE() << "a modal window stayed open: " << modal->metaObject()->className();
            idle_ = 0;
            modal->close();
        }
    }

    std::vector<std::function<void(QWidget*)>> steps_;
    std::size_t done_ = 0;
    int idle_ = 0;
    QWidget* last_ = nullptr;
    QTimer timer_;
};

QFileDialog* FileDialogOf(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

// Enters a file name in the file dialog and confirms it with Return.
void ChooseFile(QWidget* modal, const QString& name) {
    QFileDialog* dialog = FileDialogOf(modal);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
    // The dialog takes a file selected in its list (the one chosen last) before a typed name;
    // a user's typing in the focused name box clears that selection, a name set from here may not.
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
        view->clearSelection();
    }
    edit->setFocus();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A click or key as the window system delivers it, so that a window blocked by a modal one
// does not get it.
void ClickThroughWindow(QWidget* control) {
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(window, control->rect().center()));
}
void KeyThroughWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

void Cancel(QWidget* modal) {
    QTest::keyClick(modal, Qt::Key_Escape);
}

std::string TextOf(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The event sounds the application asks for while it exists, recorded instead of played.
class SoundRecorder {
  public:
    SoundRecorder() : sound_(Application->Sound) {
        Application->Sound = [this](const std::string& eventId) { asked_.push_back(eventId); };
    }
    ~SoundRecorder() { Application->Sound = sound_; }
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;
    const std::vector<std::string>& Asked() const { return asked_; }

  private:
    std::function<void(const std::string&)> sound_;
    std::vector<std::string> asked_;
};

// What a number of successful conversions ask for: the desktop's "complete" sound each.
std::vector<std::string> Completes(int conversions) {
    return std::vector<std::string>(std::size_t(conversions), "complete");
}

TEST_F(Windows, OnlyTheMainWindowIsShownAtStart) {
    EXPECT_EQ(Window1->windowTitle(), QStringLiteral("Varnel v2"));
    for (InfoWindow* form : InfoWindows()) {
        EXPECT_FALSE(form->isVisible()) << form->windowTitle().toStdString();
    }
    const std::pair<InfoWindow*, const char*> captions[] = {
        {Window2, "Help on Using this program"},
        {Window3, "Help on Lists and Matrices"},
        {Window4, "Limitations"},
        {Window5, "Source Code"},
        {Window6, "Ascii Code Information"},
    };
    for (const auto& [form, caption] : captions) {
        EXPECT_EQ(form->windowTitle(), QString::fromLatin1(caption));
    }
}

// A size laid out at 120 pixels per inch, on the screen.
int Scaled(int designPixels) {
    return ::Scaled(designPixels, ScreenPixelsPerInch());
}

TEST_F(Windows, DesignSizesAreScaledToTheScreen) {
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    EXPECT_EQ(Scaled(120), dpi);
    EXPECT_EQ(Window1->pos(), QPoint(Scaled(241), Scaled(104)));
    EXPECT_EQ(Window1->size(), QSize(Scaled(261), Scaled(286)));
    EXPECT_EQ(Window1->Button1->geometry(),
              QRect(Scaled(40), Scaled(200), Scaled(177), Scaled(25)));
    EXPECT_EQ(Window1->Button7->geometry(),
              QRect(Scaled(40), Scaled(136), Scaled(177), Scaled(25)));
    EXPECT_EQ(Window1->font().pixelSize(), Scaled(13));

    Application->ShowWindow(*Form2);
    EXPECT_EQ(Window2->size(), QSize(Scaled(464), Scaled(300)));
    EXPECT_EQ(Window2->Panel1->geometry(),
              QRect(0, Window2->height() - Scaled(41), Window2->width(), Scaled(41)));
    EXPECT_EQ(Window2->Button1->geometry(), QRect(Scaled(194), Scaled(8), Scaled(75), Scaled(25)));
    EXPECT_EQ(Window2->Memo1->geometry(),
              QRect(0, 0, Window2->width(), Window2->height() - Scaled(41)));
    EXPECT_EQ(Window6->Memo1->font().family(), QStringLiteral("Courier New"));
}

TEST_F(Windows, TabFollowsTheButtonsInTheirOrder) {
    const std::vector<QWidget*> order = {Window1->Button1, Window1->Button2, Window1->Button3,
                                         Window1->Button4, Window1->Button5, Window1->Button6,
                                         Window1->Button7};
    EXPECT_EQ(QApplication::focusWidget(), order[0]);
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), order.back());
}

TEST_F(Windows, ModelessWindowsComeToTheFrontAndKeepTheirPlace) {
    QTest::mouseClick(Window1->Button2, Qt::LeftButton);
    QTest::mouseClick(Window1->Button5, Qt::LeftButton);
    QTest::mouseClick(Window1->Button6, Qt::LeftButton);
    QTest::mouseClick(Window1->Button7, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window5));
    EXPECT_TRUE(Window2->isVisible() && Window4->isVisible() && Window6->isVisible());
    EXPECT_TRUE(Window1->isVisible());

    // Shown again while visible: the same window, brought to the front.
    QTest::mouseClick(Window1->Button2, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window2));
    EXPECT_EQ(QApplication::topLevelWidgets().count(Window2), 1);

    // Closed with its button and shown again: the text is where it was.
    QScrollBar* bar = Window5->Memo1->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    ASSERT_GT(place, 0);
    QTest::mouseClick(Window5->Button1, Qt::LeftButton);
    EXPECT_FALSE(Window5->isVisible());
    QTest::keyClick(Window1->Button7, Qt::Key_Space);
    EXPECT_TRUE(Window5->isVisible());
    EXPECT_EQ(bar->value(), place);
}

TEST_F(Windows, AltWithTheUnderlinedLetterPressesTheButton) {
    Application->ShowWindow(*Form2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window2));
    KeyThroughWindow(Window2, Qt::Key_O, Qt::AltModifier);
    // The button shows itself pressed for a moment before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([] { return !Window2->isVisible(); }, 2000));

    // The "Limitations" button has no such key.
    Application->ShowWindow(*Form4);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window4));
    KeyThroughWindow(Window4, Qt::Key_O, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_TRUE(Window4->isVisible());
    QTest::keyClick(Window4->Button1, Qt::Key_Space);
    EXPECT_FALSE(Window4->isVisible());
}

TEST_F(Windows, TextCanBeSelectedAndCopiedButNotChanged) {
    for (InfoWindow* form : InfoWindows()) {
        Application->ShowWindow(form->Form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        const QString text = form->Memo1->toPlainText();
        ASSERT_FALSE(text.isEmpty());
        form->Memo1->setFocus();
        QTest::keyClicks(form->Memo1, QStringLiteral("typed"));
        QTest::keyClick(form->Memo1, Qt::Key_Delete);
        QTest::keyClick(form->Memo1, Qt::Key_Backspace);
        QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(form->Memo1->toPlainText(), text);
        QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->Memo1, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        // A drag with the mouse selects too.
        QWidget* page = form->Memo1->viewport();
        QWindow* window = form->windowHandle();
        const QPoint from = page->mapTo(form, QPoint(2, 5));
        const QPoint to = page->mapTo(form, QPoint(page->width() / 2, page->height() / 2));
        QTest::keyClick(form->Memo1, Qt::Key_Right);
        ASSERT_FALSE(form->Memo1->textCursor().hasSelection());
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QTest::mouseMove(window, to);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        EXPECT_TRUE(form->Memo1->textCursor().hasSelection());
        EXPECT_EQ(form->Memo1->toPlainText(), text);
        EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_EQ(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        form->hide();
    }
}

TEST_F(Windows, ListsAndMatricesHelpBlocksTheMainWindowUntilClosed) {
    int result = -1;
    const ModalScript script({[&](QWidget* modal) {
        EXPECT_EQ(modal, Window3);
        ClickThroughWindow(Window1->Button2); // blocked
        EXPECT_FALSE(Window2->isVisible());
        KeyThroughWindow(Window3, Qt::Key_O, Qt::AltModifier);
    }});
    QTest::mouseClick(Window1->Button4, Qt::LeftButton);
    result = Window3->result();
    EXPECT_FALSE(Window3->isVisible());
    EXPECT_EQ(result, QDialog::Rejected);
    QTest::mouseClick(Window1->Button2, Qt::LeftButton);
    EXPECT_TRUE(Window2->isVisible());
}

TEST_F(Windows, ConvertsTheChosenFileBothWaysAndRemembersIt) {
    const TempDir dir;
    const std::string name = dir / "prog.txt";
    WriteBytes(name, B({'2', 135, 'A', 183, 13, 10}));
    const SoundRecorder sounds;
    {
        const ModalScript script({[&](QWidget* modal) {
            EXPECT_TRUE(FileDialogOf(modal)->windowTitle().size() > 0); // the standard title
            ChooseFile(modal, Q(name));
        }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(sounds.Asked(), Completes(1));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // a success shows nothing

    // The other button's dialog starts on the file chosen last; confirming it converts back.
    {
        const ModalScript script({[&](QWidget* modal) {
            EXPECT_EQ(FileDialogOf(modal)->selectedFiles(), QStringList{Q(name)});
            QTest::keyClick(modal, Qt::Key_Return);
        }});
        QTest::keyClick(Window1->Button3, Qt::Key_Space);
    }
    EXPECT_EQ(ReadBytes(name), B({'2', 135, 'A', 183, 13, 10}));
    EXPECT_EQ(sounds.Asked(), Completes(2));
}

TEST_F(Windows, CancellingTheDialogChangesNothingAndDoesNotBeep) {
    const TempDir dir;
    WriteBytes(dir / "prog.txt", B({135, 183, 13, 10}));
    const SoundRecorder sounds;
    for (QPushButton* button : {Window1->Button1, Window1->Button3}) {
        const ModalScript script({Cancel});
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(ReadBytes(dir / "prog.txt"), B({135, 183, 13, 10}));
    EXPECT_EQ(sounds.Asked(), std::vector<std::string>{});
}

TEST_F(Windows, TheCompletionOfATypedNameGoesWithTheDialog) {
    const TempDir dir;
    WriteBytes(dir / "program.txt", B({135}));
    WriteBytes(dir / "programs.txt", B({135}));
    QWidget* popup = nullptr;
    {
        const ModalScript script({[&](QWidget* modal) {
            auto* dialog = FileDialogOf(modal);
            dialog->setDirectory(Q(dir.path()));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(edit->completer(), nullptr);
            popup = edit->completer()->popup();
            edit->setFocus();
            // Typed as a user types, the name brings up its completions.
            QTest::keyClicks(edit, QStringLiteral("program.txt"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 3000));
            QTest::keyClick(edit, Qt::Key_Return);
        }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(ReadBytes(dir / "program.txt"), B({222}));
    ASSERT_NE(popup, nullptr);
    QTest::qWait(300); // the file list of the folder is read in the background
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(Windows, DialogOffersTextFilesThenAllFilesWithDefaultExtension) {
    const TempDir dir;
    WriteBytes(dir / "noext", B({135}));
    WriteBytes(dir / "typed.txt", B({135}));
    QStringList filters;
    {
        const ModalScript script({[&](QWidget* modal) {
            QFileDialog* dialog = FileDialogOf(modal);
            filters = dialog->nameFilters();
            EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Text Files (*.txt)"));
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
            // A name typed without extension is taken with the default one.
            ChooseFile(modal, Q(dir / "typed"));
        }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Text Files (*.txt)"),
                                    QStringLiteral("All Files (*.*)")}));
    EXPECT_EQ(ReadBytes(dir / "typed.txt"), B({222}));

    // "All Files (*.*)" shows files without a point too, and the choice of filter is kept.
    {
        const ModalScript script({[&](QWidget* modal) {
            auto* combo = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(combo, nullptr);
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
            auto* model = modal->findChild<QFileSystemModel*>();
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->nameFilters(), QStringList{QStringLiteral("*")});
            ChooseFile(modal, Q(dir / "noext"));
        }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(ReadBytes(dir / "noext"), B({222}));
    {
        const ModalScript script({[&](QWidget* modal) {
            EXPECT_EQ(FileDialogOf(modal)->selectedNameFilter(), QStringLiteral("All Files (*.*)"));
            Cancel(modal);
        }});
        QTest::mouseClick(Window1->Button3, Qt::LeftButton);
    }
}

TEST_F(Windows, TheDialogRefusesAFileThatDoesNotExist) {
    const TempDir dir;
    const SoundRecorder sounds;
    QString refusal;
    {
        const ModalScript script({
            [&](QWidget* modal) { ChooseFile(modal, Q(dir / "missing.txt")); },
            [&](QWidget* box) { // the dialog's own warning; the dialog stays open
                refusal = box->windowTitle();
                QTest::keyClick(box, Qt::Key_Return);
            },
            Cancel,
        });
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_FALSE(refusal.isNull());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    EXPECT_EQ(sounds.Asked(), std::vector<std::string>{});
}

// The step that checks the error box, with its text and its width, and closes it; boxes counts
// them.
std::function<void(QWidget*)> ErrorBox(const QString& text, int& boxes) {
    return [&boxes, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ++boxes;
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->windowTitle(), Application->Title());
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        // Wide enough for a title bar to show the caption in bold, centred, with three buttons
        // of the bar's height on one side.
        QFont bold = box->font();
        bold.setBold(true);
        const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 6 * bar);
        QTest::keyClick(box, Qt::Key_Return);
    };
}

TEST_F(Windows, AFailedConversionShowsOneErrorBoxAndTheProgramGoesOn) {
    const TempDir dir;
    WriteBytes(dir / "locked.txt", B({135}), 0444);
    WriteBytes(dir / "free.txt", B({135}));
    const SoundRecorder sounds;
    int boxes = 0;
    {
        const ModalScript script({
            [&](QWidget* modal) { ChooseFile(modal, Q(dir / "locked.txt")); },
            ErrorBox(QStringLiteral("File access denied."), boxes),
        });
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(ReadBytes(dir / "locked.txt"), B({135}));
    EXPECT_EQ(sounds.Asked(), std::vector<std::string>{});

    {
        const ModalScript script({[&](QWidget* modal) { ChooseFile(modal, Q(dir / "free.txt")); }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(ReadBytes(dir / "free.txt"), B({222}));
    EXPECT_EQ(sounds.Asked(), Completes(1));
}

TEST_F(Windows, ReturnInATextBoxLeavesItsWindowOpenAndEscapeClosesIt) {
    for (InfoWindow* form : InfoWindows()) {
        Application->ShowWindow(form->Form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        form->Memo1->setFocus();
        KeyThroughWindow(form, Qt::Key_Return);
        KeyThroughWindow(form, Qt::Key_Enter);
    }
    QTest::qWait(300); // a default button would click after showing itself pressed
    for (InfoWindow* form : InfoWindows()) {
        EXPECT_TRUE(form->isVisible()) << form->windowTitle().toStdString();
        Application->ShowWindow(form->Form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        KeyThroughWindow(form, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible()) << form->windowTitle().toStdString();
    }
}

// Answers the question the conversion asks, after checking how it asks it.
std::function<void(QWidget*)> Answer(const std::string& file, const char* looks,
                                     std::function<void(QMessageBox*)> answer) {
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), Q("The file \"" + file + "\" " + looks + ". Convert it anyway?"));
        EXPECT_EQ(box->windowTitle(), Application->Title());
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
        EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("&No"));
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        answer(box);
    };
}

// The question box: the application title as caption, Yes and No with No the default; Alt+Y
// answers Yes, Return and Escape answer No. What each answer does to a file is the handlers'.
TEST_F(Windows, TheQuestionHasYesAndNoWithNoForReturnAndEscape) {
    const struct {
        const char* how;
        std::function<void(QMessageBox*)> answer;
        bool yes;
    } cases[] = {
        {"Alt+Y", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Y, Qt::AltModifier); }, true},
        {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        bool yes = !c.yes;
        {
            const ModalScript script({Answer("prog.txt", "looks like FXI text already", c.answer)});
            yes = Application->Ask(
                "The file \"prog.txt\" looks like FXI text already. Convert it anyway?");
        }
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Through the dialog and the question, No leaves the file as it was, with no sound and no box
// after it.
TEST_F(Windows, TextThatLooksConvertedAlreadyIsLeftAloneOnNo) {
    const TempDir dir;
    const std::string name = dir / "prog.txt";
    const Bytes fxi = B({'2', 222, 'A', 13, 10}); // a line end without a newline symbol
    WriteBytes(name, fxi);
    const SoundRecorder sounds;
    {
        const ModalScript script({[&](QWidget* modal) { ChooseFile(modal, Q(name)); },
                                  Answer(name, "looks like FXI text already", [](QMessageBox* box) {
                                      QTest::keyClick(box, Qt::Key_Escape);
                                  })});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(ReadBytes(name), fxi);
    EXPECT_EQ(sounds.Asked(), Completes(0));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.txt"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A drag of files from a file manager onto a control, entered and dropped, offering to copy or
// to move them as a file manager does (proposing the move). The action the drop was taken with,
// or IgnoreAction.
Qt::DropAction Drop(QWidget* control, const QList<QUrl>& urls,
                    Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = control->rect().center();
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
    enter.ignore();
    QApplication::sendEvent(control, &enter);
    if (!enter.isAccepted()) {
        return Qt::IgnoreAction;
    }
    QDropEvent drop(at, offered, &data, Qt::LeftButton, {});
    drop.ignore();
    QApplication::sendEvent(control, &drop);
    QTest::qWait(50); // the conversion runs once the drop is over
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

TEST_F(Windows, AFileDroppedOnAConversionButtonIsConvertedThatWay) {
    const TempDir dir;
    const std::string name = dir / "prog.txt";
    WriteBytes(name, B({'2', 135, 'A', 183, 13, 10}));
    const SoundRecorder sounds;
    EXPECT_EQ(Drop(Window1->Button1, {QUrl::fromLocalFile(Q(name))}), Qt::CopyAction);
    EXPECT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(Drop(Window1->Button3, {QUrl::fromLocalFile(Q(name))}), Qt::CopyAction);
    EXPECT_EQ(ReadBytes(name), B({'2', 135, 'A', 183, 13, 10}));
    EXPECT_EQ(sounds.Asked(), Completes(2));

    // Only local files are taken, only as a copy, and only by the conversion buttons.
    EXPECT_EQ(Drop(Window1->Button1, {QUrl(QStringLiteral("https://example.org/prog.txt"))}),
              Qt::IgnoreAction);
    EXPECT_EQ(Drop(Window1->Button1, {QUrl::fromLocalFile(Q(name)),
                                      QUrl(QStringLiteral("https://example.org/prog.txt"))}),
              Qt::IgnoreAction);
    EXPECT_EQ(Drop(Window1->Button1, {QUrl::fromLocalFile(Q(name))}, Qt::MoveAction),
              Qt::IgnoreAction);
    EXPECT_EQ(Drop(Window1->Button2, {QUrl::fromLocalFile(Q(name))}), Qt::IgnoreAction);
    EXPECT_EQ(sounds.Asked(), Completes(2));
}

TEST_F(Windows, AConversionButtonShowsThatItTakesTheFileDraggedOverIt) {
    const TempDir dir;
    WriteBytes(dir / "prog.txt", B({135}));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(Q(dir / "prog.txt"))});
    QMimeData text;
    text.setText(QStringLiteral("prog.txt"));
    const QPoint at = Window1->Button3->rect().center();
    for (const auto& [data, takes] : {std::pair{&file, true}, std::pair{&text, false}}) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(Window1->Button3, &enter);
        EXPECT_EQ(Window1->Button3->isDown(), takes);
        QDragMoveEvent move(at + QPoint(1, 0), Qt::CopyAction | Qt::MoveAction, data,
                            Qt::LeftButton, {});
        QApplication::sendEvent(Window1->Button3, &move);
        EXPECT_EQ(Window1->Button3->isDown(), takes);
        EXPECT_EQ(move.isAccepted(), takes);
        if (takes) {
            EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        }
        QDragLeaveEvent leave;
        QApplication::sendEvent(Window1->Button3, &leave);
        EXPECT_FALSE(Window1->Button3->isDown());
    }
    EXPECT_EQ(ReadBytes(dir / "prog.txt"), B({135}));
}

TEST_F(Windows, TheFileNamedOnTheCommandLineIsOfferedFirst) {
    const TempDir dir;
    WriteBytes(dir / "given.cat", B({135}));
    const QString before = QDir::currentPath();
    QDir::setCurrent(Q(dir.path()));
    OfferCommandLineFile({QStringLiteral("varnel"), QStringLiteral("given.cat")});
    QDir::setCurrent(before);
    {
        const ModalScript script({[&](QWidget* modal) {
            QFileDialog* dialog = FileDialogOf(modal);
            EXPECT_EQ(dialog->selectedFiles(), QStringList{Q(dir / "given.cat")});
            // Not a text file: offered under the filter that shows it.
            EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("All Files (*.*)"));
            QTest::keyClick(modal, Qt::Key_Return);
        }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(ReadBytes(dir / "given.cat"), B({222}));
}

// As in the Windows program: a failure at start-up ends in the error box and the program ends
// with EXIT_FAILURE.
TEST_F(Windows, AFailureAtStartUpEndsInTheErrorBox) {
    int boxes = 0;
    int code = EXIT_SUCCESS;
    {
        const ModalScript script({ErrorBox(QStringLiteral("Cannot make the window."), boxes)});
        code = RunStartUp(*Application,
                          []() -> int { throw std::runtime_error("Cannot make the window"); });
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(code, EXIT_FAILURE);
}

// A control looked up as another kind of widget than its design makes it, or past the design's
// end, is refused at once instead of crashing later.
TEST(Controls, ALookUpOfAnotherKindOrPastTheEndThrows) {
    QWidget window;
    const RenderedForm controls(&window, Form1->Design);
    EXPECT_EQ(controls[TForm1::Button7]->objectName(), QStringLiteral("Button7"));
    EXPECT_THROW(controls[ButtonRef{7}], std::logic_error);
    EXPECT_THROW(controls[MemoRef{0}], std::logic_error);
}

TEST_F(Windows, TheWindowsCarryTheProgramIcon) {
    // Set once the main window is on screen.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 2000));
    EXPECT_FALSE(QApplication::windowIcon().pixmap(QSize(32, 32)).isNull());
    EXPECT_FALSE(Window1->windowIcon().pixmap(QSize(32, 32)).isNull());
}

struct Finished {
    int code;
    QString out, err;
};

// The program itself, started the way a terminal starts it, with the environment changed.
Finished RunProgram(const QStringList& arguments, const std::map<QString, QString>& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        if (value.isNull()) {
            env.remove(name);
        } else {
            env.insert(name, value);
        }
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VARNEL_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

const std::map<QString, QString> NoDisplay = {{QStringLiteral("DISPLAY"), QString()},
                                              {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                              {QStringLiteral("QT_QPA_PLATFORM"), QString()}};

TEST(Terminal, HelpAndVersionAnswerWithoutADisplay) {
    const Finished help = RunProgram({QStringLiteral("--help")}, NoDisplay);
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("[file]"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
    // Worded as the Windows program's help.
    EXPECT_TRUE(help.out.contains(
        QStringLiteral("\nConverts calculator program text between CAT and FXI text.\n")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("  The file the file dialog offers first.\n")));
    const Finished version = RunProgram({QStringLiteral("--version")}, NoDisplay);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, QStringLiteral("varnel " VARNEL_VERSION "\nLicense " VARNEL_LICENSE
                                          ": " VARNEL_LICENSE_TERMS "\n"));
}

TEST(Terminal, WithoutADisplayTheProgramSaysSoAndEnds) {
    // A display whose socket would lie under /dev/null: no server can ever answer there.
    std::map<QString, QString> deadDisplay = NoDisplay;
    deadDisplay[QStringLiteral("DISPLAY")] = QStringLiteral("/dev/null/X0:0");
    for (const auto& environment : {NoDisplay, deadDisplay}) {
        const Finished run = RunProgram({}, environment);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("varnel: no display")))
            << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
    }
    // A wrong option is a usage error, named before the display is looked for; Qt's own options
    // are not wrong options.
    const Finished bogus = RunProgram({QStringLiteral("--bogus")}, NoDisplay);
    EXPECT_EQ(bogus.code, 1);
    EXPECT_EQ(bogus.err, QStringLiteral("varnel: Unknown option 'bogus'.\n"));
    const Finished platform =
        RunProgram({QStringLiteral("-platform"), QStringLiteral("xcb")}, NoDisplay);
    EXPECT_EQ(platform.code, 1);
    EXPECT_TRUE(platform.err.startsWith(QStringLiteral("varnel: no display")))
        << platform.err.toStdString();
}

// The text an information window shows, read while it is shown.
QString ShownText(InfoWindow* window) {
    Application->ShowWindow(window->Form);
    const QString text = window->Memo1->toPlainText();
    window->hide();
    return text;
}

// A wrong argument is said on the terminal and ends the program, which unwinds: the test goes on.
TEST(Terminal, AWrongArgumentIsSaidAndEndsTheProgram) {
    EXPECT_EQ(OfferCommandLineFile({QStringLiteral("varnel"), QStringLiteral("--bogus")}),
              EXIT_FAILURE);
    // Nothing else is said, also where the session names no folder for runtime files.
    const std::map<QString, QString> offscreen = {
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QString()}};
    const std::pair<QStringList, QString> cases[] = {
        {{QStringLiteral("a.txt"), QStringLiteral("b.txt")},
         QStringLiteral("varnel: only one file can be given\n")},
        {{QStringLiteral("--bogus")}, QStringLiteral("varnel: Unknown option 'bogus'.\n")},
    };
    for (const auto& [arguments, said] : cases) {
        const Finished run = RunProgram(arguments, offscreen);
        EXPECT_EQ(run.code, EXIT_FAILURE);
        EXPECT_EQ(run.err.toStdString(), said.toStdString());
        EXPECT_EQ(run.out, QString());
    }
    // Options run together are answered too.
    const Finished version = RunProgram({QStringLiteral("-hv")}, offscreen);
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("varnel " VARNEL_VERSION "\n")));
}

TEST(TextBoxes, HoldTheirWindowsWholeText) {
    for (InfoWindow* window : InfoWindows()) {
        EXPECT_EQ(ShownText(window).toStdString(), window->Form.Text())
            << window->objectName().toStdString();
    }
}

TEST(SourceCode, ShowsEveryFileOfTheListTheProgramWasBuiltWith) {
    const QString shown = ShownText(Window5);
    const QStringList list = QStringLiteral(VARNEL_SHOWN_SOURCES).split(u',');
    ASSERT_GT(list.size(), 1);
    for (const QString& name : list) {
        QFile file(QStringLiteral(VARNEL_SOURCE_DIR "/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(file.readAll()))) << name.toStdString();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("void TForm1::Button1Click()")));
}

TEST(HelpTexts, HoldTheirQuotedLines) {
    const std::pair<InfoWindow*, std::vector<const char*>> cases[] = {
        {Window2,
         {"Varnel    version 2  ( for Windows 95 )", "for Casio Graphic Calculator Programs"}},
        {Window3,
         {"Varnel        ( for Windows 95 )", "for Casio Graphic Calculator Programs",
          "e.g. {1,2,0,0.1,3,4}->List 1", "[[1,2,0,0][0,0,4,3]]->Mat A    etc..",
          "(Dim is on menu: optn f1 f3) ", "9->Dim List 1        ; a list with 9 entries",
          "{3,4}->Dim Mat A     ; a 3 x 4 matrix",
          "Seq(0,X,1,9,1)->List 1  ; a list with 9 entries", "Seq(0,X,1,M,1)->List 1",
          "List->Mat(List 1)        ;List->Mat( is on menu: optn f1 f2", "Mat Ans->Mat A",
          "For 1->J To (N-1)        ; you could use any variable in place of J",
          "Augment(Mat A,Mat Ans)   ; Augment( is on menu: optn f2 f5", "Next", "0Identity N"}},
    };
    for (const auto& [form, quoted] : cases) {
        const QStringList lines = ShownText(form).split(u'\n');
        for (const char* line : quoted) {
            EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
        }
    }
    // The six lines that dimension a matrix stand together, in order.
    const QStringList lines = ShownText(Window3).split(u'\n');
    const auto at = lines.indexOf(QStringLiteral("Seq(0,X,1,M,1)->List 1"));
    EXPECT_EQ(lines.mid(at, 6).last(), QStringLiteral("Next"));
}

// Acts on the context menu once, as soon as it is open.
class OnMenu {
  public:
    OnMenu() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    virtual ~OnMenu() { EXPECT_TRUE(done_) << "the menu did not come"; }
    OnMenu(const OnMenu&) = delete;
    OnMenu& operator=(const OnMenu&) = delete;

  protected:
    virtual void Act(QMenu* menu) = 0;

  private:
    void Poll() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || done_) {
            return;
        }
        done_ = true;
        timer_.stop();
        Act(menu);
    }

    bool done_ = false;
    QTimer timer_;
};

// Picks an item of the context menu once it is open, as a person would: a click on it, or Down
// to it and Return; without a caption it closes the menu with Escape.
class MenuChoice : public OnMenu {
  public:
    // With enabled, says whether the item could be chosen; one that cannot is not, and Escape
    // closes the menu.
    MenuChoice(QString caption, bool keyboard, bool* enabled = nullptr)
        : caption_(std::move(caption)), keyboard_(keyboard), enabled_(enabled) {}

  private:
    void Act(QMenu* menu) override {
        if (caption_.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        const QList<QAction*> items = menu->actions();
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const QAction* a) { return a->text() == caption_; });
        if (item != items.end() && enabled_ != nullptr) {
            *enabled_ = (*item)->isEnabled();
        }
        if (item == items.end()) {
            ADD_FAILURE() << "no item " << caption_.toStdString();
            menu->close();
        } else if (!(*item)->isEnabled()) {
            QTest::keyClick(menu, Qt::Key_Escape);
        } else if (keyboard_) {
            for (auto at = items.begin(); at <= item; ++at) {
                QTest::keyClick(menu, Qt::Key_Down);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(*item).center());
        }
    }

    QString caption_;
    bool keyboard_;
    bool* enabled_;
};

void RightClickThroughWindow(QWidget* window, QPoint at) {
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
}

// Both items of the context menu convert the clipboard, the menu opened by a right click on a
// button or beside them, by the Menu key or by Shift+F10; Escape closes it and changes nothing.
TEST_F(Windows, TheContextMenuConvertsTheClipboardBothWays) {
    // As the editors hand them over under Wine, in Windows-1252: 135 is U+2021, 183 U+00B7 and
    // 222 U+00DE.
    const QString cat = QStringLiteral(u"2\u2021A\u00B7\r\n");
    const QString fxi = QStringLiteral(u"2\u00DEA\r\n");
    const QString toFxi = QStringLiteral("Convert the clipboard: &CAT text -> FXI text");
    const QString toCat = QStringLiteral("Convert the clipboard: &FXI text -> CAT text");
    const QPoint onButton = Window1->Button4->mapTo(Window1, Window1->Button4->rect().center());
    const struct {
        const char* how;
        std::function<void()> open;
        QString item;
        bool keyboard;
        QString before, after;
    } cases[] = {
        {"right click on a button", [&] { RightClickThroughWindow(Window1, onButton); }, toFxi,
         false, cat, fxi},
        {"right click beside the buttons",
         [] {
             RightClickThroughWindow(Window1, {8, 180});
         },
         toCat, false, fxi, cat},
        {"Menu key", [] { KeyThroughWindow(Window1, Qt::Key_Menu); }, toFxi, true, cat, fxi},
        {"Shift+F10", [] { KeyThroughWindow(Window1, Qt::Key_F10, Qt::ShiftModifier); }, toCat,
         true, fxi, cat},
        {"Escape", [] { KeyThroughWindow(Window1, Qt::Key_Menu); }, QString(), true, cat, cat},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    const SoundRecorder sounds;
    int conversions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        clipboard->setText(c.before);
        {
            const MenuChoice choice(c.item, c.keyboard);
            c.open();
        }
        EXPECT_EQ(clipboard->text(), c.after);
        conversions += c.after != c.before;
        EXPECT_EQ(sounds.Asked(), Completes(conversions));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no error box
    }
    // The conversion buttons say what they do and where the menu is.
    for (QPushButton* button : {Window1->Button1, Window1->Button3}) {
        EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Convert a text file from ") +
                                                 button->accessibleName()))
            << button->toolTip().toStdString();
        EXPECT_TRUE(button->toolTip().endsWith(QStringLiteral(
            "right click to convert the clipboard, or to undo the last conversion")));
    }
}

// The menu's last item undoes the last conversion, greyed until there is one: the file's old text
// comes back from the trash, where the converted text goes in turn, and the old text's entry
// there goes.
TEST_F(Windows, TheContextMenuUndoesTheLastConversionOfAFile) {
    const TempDir dir;
    const TestUser user(dir);
    const std::string name = dir / "prog.txt";
    const std::string trash = dir / "data/Trash";
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    WriteBytes(name, cat);
    const QString undo = QStringLiteral("&Undo the last conversion");
    const auto choose = [&] {
        bool enabled = false;
        {
            const MenuChoice choice(undo, false, &enabled);
            RightClickThroughWindow(Window1, {8, 180});
        }
        return enabled;
    };
    // Whatever an earlier test of this run left to undo is undone first, once.
    if (choose()) {
        EXPECT_FALSE(choose());
    }
    const SoundRecorder sounds;
    {
        const ModalScript script({[&](QWidget* modal) { ChooseFile(modal, Q(name)); }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    ASSERT_EQ(ReadBytes(name), fxi);
    EXPECT_EQ(ReadBytes(trash + "/files/prog.txt"), cat);
    EXPECT_EQ(TextOf(ReadBytes(trash + "/info/prog.txt.trashinfo"))
                  .rfind("[Trash Info]\nPath=" + dir / "prog.txt" + "\nDeletionDate=", 0),
              0U);
    EXPECT_TRUE(choose());
    EXPECT_EQ(ReadBytes(name), cat);
    EXPECT_EQ(sounds.Asked(), Completes(2));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(Exists(trash + "/files/prog.txt"));
    EXPECT_FALSE(Exists(trash + "/info/prog.txt.trashinfo"));
    EXPECT_EQ(ReadBytes(trash + "/files/prog.2.txt"), fxi);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"data", "home", "prog.txt"}));
    EXPECT_FALSE(choose());
}

// "Show a program…" shows the chosen file's program with its symbols in a window of its own, in
// a read-only text box whose font has them; its buttons convert the file, after which it shows
// the file as it is, copy the shown text and close the window.
TEST_F(Windows, TheContextMenuShowsAProgramWhichItsWindowConverts) {
    const TempDir dir;
    const TestUser user(dir);
    const std::string name = dir / "prog.txt";
    WriteBytes(name, B({'2', 135, 'A', 183, 13, 10, 165, '2', 183, 13, 10}));
    {
        const ModalScript script({[&](QWidget* modal) { ChooseFile(modal, Q(name)); }});
        const MenuChoice choice(QStringLiteral(u"&Show a program\u2026"), false);
        RightClickThroughWindow(Window1, {8, 180});
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window7));
    EXPECT_EQ(Window7->windowTitle(), QStringLiteral("Show a program"));
    EXPECT_EQ(Window7->Memo1->toPlainText(),
              QStringLiteral(u"prog.txt \u2014 CAT text, code page 1252, 2 lines"));
    EXPECT_EQ(Window7->Memo2->toPlainText(), QStringLiteral(u"2\u2192A\n\u221A2\n"));
    EXPECT_TRUE(Window7->Memo2->isReadOnly());
    EXPECT_TRUE(Window7->Memo2->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Every symbol's readable form, of either text.
    const QFontMetrics metrics(Window7->Memo2->font());
    for (const Direction direction : {Direction::CatToFxi, Direction::FxiToCat}) {
        for (int code = 0; code < 256; ++code) {
            const char32_t form = ReadableForm(direction, std::uint8_t(code));
            EXPECT_TRUE(form == 0 || metrics.inFontUcs4(form)) << std::hex << unsigned(form);
        }
    }
    EXPECT_EQ(ReadBytes(name), B({'2', 135, 'A', 183, 13, 10, 165, '2', 183, 13, 10}));

    const SoundRecorder sounds;
    ClickThroughWindow(Window7->Button1);
    EXPECT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10, 134, '2', 13, 10}));
    EXPECT_EQ(sounds.Asked(), Completes(1));
    EXPECT_EQ(Window7->Memo1->toPlainText(),
              QStringLiteral(u"prog.txt \u2014 FXI text, code page 1252, 2 lines"));
    EXPECT_EQ(Window7->Memo2->toPlainText(), QStringLiteral(u"2\u2192A\n\u221A2\n"));
    ClickThroughWindow(Window7->Button3);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(u"2\u2192A\r\n\u221A2\r\n"));
    ClickThroughWindow(Window7->Button4);
    EXPECT_FALSE(Window7->isVisible());
    EXPECT_TRUE(Window1->isVisible());
}

// A program of CAT text in a file of dir, shown in the program window, which is active.
class ShownProgram {
  public:
    explicit ShownProgram(const TempDir& dir) : user_(dir), name_(dir / "prog.txt") {
        WriteBytes(name_, Cat);
        Application->Run([this] { Form7->ShowProgram(name_); });
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window7));
    }
    bool IsCat() const { return ReadBytes(name_) == Cat; }
    bool IsFxi() const { return ReadBytes(name_) == B({'2', 222, 'A', 13, 10}); }
    // The program as the window shows it, with its symbols.
    static bool Copied() {
        return QGuiApplication::clipboard()->text() == QStringLiteral(u"2\u2192A\r\n");
    }

  private:
    const Bytes Cat = B({'2', 135, 'A', 183, 13, 10});
    const TestUser user_;
    const std::string name_;
    const SoundRecorder sounds_;
};

// Alt with a button's underlined letter presses it: A and F convert the shown file as the buttons
// of the main window do (C being Copy's), C copies the program and L closes the window.
TEST_F(Windows, TheProgramWindowsButtonsHaveAccessKeysOfTheirOwn) {
    const TempDir dir;
    const ShownProgram program(dir);
    QGuiApplication::clipboard()->clear();
    const struct {
        Qt::Key key;
        std::function<bool()> done;
    } cases[] = {
        {Qt::Key_A, [&] { return program.IsFxi(); }},
        {Qt::Key_F, [&] { return program.IsCat(); }},
        {Qt::Key_C, [] { return ShownProgram::Copied(); }},
        {Qt::Key_L, [] { return !Window7->isVisible(); }},
    };
    for (const auto& c : cases) {
        KeyThroughWindow(Window7, c.key, Qt::AltModifier);
        // The button shows itself pressed for a moment before it clicks.
        EXPECT_TRUE(QTest::qWaitFor(c.done, 2000)) << QKeySequence(c.key).toString().toStdString();
    }
    EXPECT_EQ(Window7->Button1->text(), QStringLiteral("C&AT text -> FXI text"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// As in the other windows: Tab goes through the buttons and on to both text boxes; Return and
// Enter, the keypad's too, press the focused button and leave a text box's window open; Escape
// closes the window.
TEST_F(Windows, TheProgramWindowTakesTheKeysOfTheOtherWindows) {
    const TempDir dir;
    const ShownProgram program(dir);
    const std::vector<QWidget*> order = {Window7->Button1, Window7->Button2, Window7->Button3,
                                         Window7->Button4, Window7->Memo1,   Window7->Memo2};
    order[0]->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << i;
    }

    QGuiApplication::clipboard()->clear();
    const struct {
        const char* how;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPushButton* button;
        std::function<bool()> done;
    } cases[] = {
        {"Return", Qt::Key_Return, {}, Window7->Button1, [&] { return program.IsFxi(); }},
        {"Enter", Qt::Key_Enter, {}, Window7->Button2, [&] { return program.IsCat(); }},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Window7->Button3,
         [] { return ShownProgram::Copied(); }},
        {"Return on Close",
         Qt::Key_Return,
         {},
         Window7->Button4,
         [] { return !Window7->isVisible(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.button->setFocus(Qt::TabFocusReason);
        KeyThroughWindow(Window7, c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor(c.done, 2000));
    }

    Application->ShowWindow(*Form7);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window7));
    for (QPlainTextEdit* memo : {Window7->Memo1, Window7->Memo2}) {
        memo->setFocus(Qt::TabFocusReason);
        KeyThroughWindow(Window7, Qt::Key_Return);
        KeyThroughWindow(Window7, Qt::Key_Enter);
    }
    QTest::qWait(300); // a default button would click after showing itself pressed
    EXPECT_TRUE(Window7->isVisible());
    EXPECT_TRUE(program.IsCat());
    KeyThroughWindow(Window7, Qt::Key_Escape);
    EXPECT_FALSE(Window7->isVisible());
}

// The clipboard's program, replaced by its readable text from the context menu.
TEST_F(Windows, TheContextMenuCopiesTheClipboardsProgramAsReadableText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral(u"2\u2021A\u00B7\r\n\u00A52\u00B7\r\n"));
    const SoundRecorder sounds;
    {
        const MenuChoice choice(QStringLiteral("Copy the clipboard's program as &readable text"),
                                true);
        KeyThroughWindow(Window1, Qt::Key_Menu);
    }
    EXPECT_EQ(clipboard->text(), QStringLiteral(u"2\u2192A\r\n\u221A2\r\n"));
    EXPECT_EQ(sounds.Asked(), Completes(1));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Where no sound can be played, the event rings the bell and nothing is said on the terminal.
TEST(Sound, WithoutASoundDeviceNothingIsSaid) {
    qputenv("CANBERRA_DRIVER", "alsa");
    qputenv("ALSA_CONFIG_PATH", "/dev/null"); // no device at all
    const TempDir dir;
    const std::string said = dir / "said";
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    PlayEventSound("complete");
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(file);
    ::close(saved);
    const Bytes text = ReadBytes(said);
    EXPECT_EQ(std::string(text.begin(), text.end()), "");
}

// Return and Enter, the keypad's too, press the focused button of the main window, as Space does.
TEST_F(Windows, ReturnAndEnterPressTheFocusedButton) {
    const struct {
        const char* how;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPushButton* button;
        InfoWindow* shown;
    } cases[] = {
        {"Return", Qt::Key_Return, {}, Window1->Button2, Window2},
        {"Enter", Qt::Key_Enter, {}, Window1->Button5, Window4},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, Window1->Button6, Window6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Window1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window1));
        c.button->setFocus(Qt::TabFocusReason);
        KeyThroughWindow(Window1, c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.shown->isVisible(); }, 2000));
    }
}

// Once the context menu is open, presses keys in it in turn; after each, while the menu is still
// open, seen gets the menu. A menu the keys leave open is closed.
class InMenu : public OnMenu {
  public:
    explicit InMenu(std::vector<Qt::Key> keys, std::function<void(QMenu*)> seen = {})
        : keys_(std::move(keys)), seen_(std::move(seen)) {}

  private:
    void Act(QMenu* menu) override {
        for (const Qt::Key key : keys_) {
            QTest::keyClick(menu, key);
            if (seen_ && menu->isVisible()) {
                seen_(menu);
            }
        }
        if (menu->isVisible()) { // the keys chose nothing
            menu->close();
        }
    }

    std::vector<Qt::Key> keys_;
    std::function<void(QMenu*)> seen_;
};

// The clipboard's text once the menu is opened from the keyboard and keys are pressed in it.
QString AfterMenuKeys(std::vector<Qt::Key> keys) {
    {
        const InMenu menu(std::move(keys));
        KeyThroughWindow(Window1, Qt::Key_Menu);
    }
    return QGuiApplication::clipboard()->text();
}

// In the open menu the underlined letter chooses its item: C and F convert the clipboard as the
// buttons of those letters convert a file, U undoes; Ctrl+Z undoes from the main window itself.
// Alt with C or F presses the conversion button.
TEST_F(Windows, AccessKeysAndCtrlZReachTheConversionsAndTheUndo) {
    const QString cat = QStringLiteral(u"2\u2021A\u00B7\r\n");
    const QString fxi = QStringLiteral(u"2\u00DEA\r\n");
    QClipboard* clipboard = QGuiApplication::clipboard();
    const SoundRecorder sounds;
    clipboard->setText(cat);
    EXPECT_EQ(AfterMenuKeys({Qt::Key_C}), fxi);
    KeyThroughWindow(Window1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), cat);
    KeyThroughWindow(Window1, Qt::Key_Z, Qt::ControlModifier); // nothing left to undo
    EXPECT_EQ(clipboard->text(), cat);
    clipboard->setText(fxi);
    EXPECT_EQ(AfterMenuKeys({Qt::Key_F}), cat);
    EXPECT_EQ(AfterMenuKeys({Qt::Key_U}), fxi);
    EXPECT_EQ(sounds.Asked(), Completes(4));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    for (const Qt::Key key : {Qt::Key_F, Qt::Key_C}) {
        Window1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window1));
        bool opened = false;
        const ModalScript script({[&](QWidget* modal) {
            opened = FileDialogOf(modal) != nullptr;
            Cancel(modal);
        }});
        KeyThroughWindow(Window1, key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 3000)) << key;
    }
}

// What a screen reader is told: the main window is a frame; the conversion buttons are named in
// words, their captions unchanged; the information windows' text boxes are named after their
// windows, the program window's for what they hold; the greyed undo item can be reached and says
// that it cannot be chosen; the focused button shows its focus ring from the start.
TEST_F(Windows, ScreenReadersAreToldWhatEachControlIs) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Varnel v2"));
    const std::pair<QPushButton*, const char*> buttons[] = {
        {Window1->Button1, "CAT text to FXI text"},
        {Window1->Button3, "FXI text to CAT text"},
        {Window1->Button2, "Help on using this program"},
        {Window7->Button1, "CAT text to FXI text"},
        {Window7->Button2, "FXI text to CAT text"},
        {Window7->Button3, "Copy"},
    };
    for (const auto& [button, name] : buttons) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), QAccessible::Button);
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromLatin1(name));
    }
    EXPECT_EQ(Window1->Button1->text(), QStringLiteral("&CAT text -> FXI text"));
    EXPECT_EQ(Window1->Button3->text(), QStringLiteral("&FXI text -> CAT text"));
    std::vector<std::pair<QPlainTextEdit*, QString>> memos = {
        {Window7->Memo1, QStringLiteral("File")},
        {Window7->Memo2, QStringLiteral("Program")},
    };
    for (InfoWindow* info : InfoWindows()) {
        memos.emplace_back(info->Memo1, info->windowTitle());
    }
    for (const auto& [box, name] : memos) {
        QAccessibleInterface* memo = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->text(QAccessible::Name), name);
        EXPECT_TRUE(memo->state().readOnly);
    }

    // Nothing to undo: Down goes through all the items, the greyed one too.
    if (Form1->CanUndo()) {
        Application->Run([] { Form1->MenuItem3Click(); });
    }
    std::vector<QString> reached;
    bool unavailable = false;
    {
        const InMenu menu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                           Qt::Key_Return, Qt::Key_Escape},
                          [&](QMenu* open) {
                              QAction* active = open->activeAction();
                              reached.push_back(active != nullptr ? active->objectName() : "");
                              QAccessibleInterface* items =
                                  QAccessible::queryAccessibleInterface(open);
                              QAccessibleInterface* item = items->child(4);
                              unavailable = item->state().disabled &&
                                            item->text(QAccessible::Name) ==
                                                QStringLiteral("Undo the last conversion");
                          });
        KeyThroughWindow(Window1, Qt::Key_Menu);
    }
    EXPECT_EQ(reached,
              (std::vector<QString>{QStringLiteral("MenuItem1"), QStringLiteral("MenuItem2"),
                                    QStringLiteral("MenuItem5"), QStringLiteral("MenuItem4"),
                                    QStringLiteral("MenuItem3"), QStringLiteral("MenuItem3")}));
    EXPECT_TRUE(unavailable);

    // A window shown for the first time draws its focused button's ring.
    const std::pair<const FormDesign*, ButtonRef> first[] = {
        {&Form1->Design, TForm1::Button1},
        {&Form7->Design, TForm7::Button1},
    };
    for (const auto& [design, button] : first) {
        QWidget fresh;
        const RenderedForm controls(&fresh, *design);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        QStyleOptionButton option;
        option.initFrom(controls[button]);
        EXPECT_TRUE(option.state & QStyle::State_HasFocus) << design->name;
        EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange) << design->name;
    }
}

// Several files chosen at once in the dialog are converted as one group: each that can be is
// converted, with one beep, and one error box lists those that failed and why. The undo then puts
// back every file of the group.
TEST_F(Windows, SeveralFilesChosenAreConvertedTogetherAndTheFailuresListedInOneBox) {
    const TempDir dir;
    const TempDir users;
    const TestUser user(users);
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    WriteBytes(dir / "a.txt", cat);
    WriteBytes(dir / "locked.txt", cat, 0444);
    WriteBytes(dir / "b.txt", cat);
    const SoundRecorder sounds;
    int boxes = 0;
    {
        const ModalScript script({
            [&](QWidget* modal) { // all three selected in the list, then Open
                QFileDialog* dialog = FileDialogOf(modal);
                dialog->setDirectory(Q(dir.path()));
                auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
                ASSERT_NE(list, nullptr);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return list->model()->rowCount(list->rootIndex()) == 3; }, 3000));
                list->setFocus();
                QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(modal, Qt::Key_Return);
            },
            ErrorBox(Q("1 of 3 files was not converted:\n" + dir / "locked.txt" +
                       ": File access denied."),
                     boxes),
        });
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(ReadBytes(dir / "a.txt"), fxi);
    EXPECT_EQ(ReadBytes(dir / "b.txt"), fxi);
    EXPECT_EQ(ReadBytes(dir / "locked.txt"), cat);
    EXPECT_EQ(sounds.Asked(), Completes(1));
    EXPECT_EQ(Form1->OpenDialog1.FileName, dir / "a.txt");

    KeyThroughWindow(Window1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(dir / "a.txt"), cat);
    EXPECT_EQ(ReadBytes(dir / "b.txt"), cat);
    EXPECT_EQ(sounds.Asked(), Completes(2));
}

TEST_F(Windows, SeveralFilesDroppedAreConvertedTogetherAndTheFailuresListedInOneBox) {
    const TempDir dir;
    const TestUser user(dir);
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    WriteBytes(dir / "a.txt", fxi);
    WriteBytes(dir / "b.txt", fxi);
    const SoundRecorder sounds;
    int boxes = 0;
    {
        const ModalScript script(
            {ErrorBox(Q("2 of 4 files were not converted:\n" + dir / "gone.txt" +
                        ": File not found.\n" + dir / "gone2.txt" + ": File not found."),
                      boxes)});
        EXPECT_EQ(Drop(Window1->Button3, {QUrl::fromLocalFile(Q(dir / "a.txt")),
                                          QUrl::fromLocalFile(Q(dir / "gone.txt")),
                                          QUrl::fromLocalFile(Q(dir / "gone2.txt")),
                                          QUrl::fromLocalFile(Q(dir / "b.txt"))}),
                  Qt::CopyAction);
        EXPECT_TRUE(QTest::qWaitFor([&] { return boxes == 1; }, 3000));
    }
    EXPECT_EQ(ReadBytes(dir / "a.txt"), cat);
    EXPECT_EQ(ReadBytes(dir / "b.txt"), cat);
    EXPECT_EQ(sounds.Asked(), Completes(1));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "b.txt", "data", "home"}));
}

// A file named on the command line that does not exist is said in the error box, and not offered.
TEST_F(Windows, AFileOfTheCommandLineThatDoesNotExistIsReported) {
    const TempDir dir;
    const QString before = QDir::currentPath();
    QDir::setCurrent(Q(dir.path()));
    Form1->OpenDialog1.Offer(dir / "offered.txt");
    int boxes = 0;
    {
        const ModalScript script({ErrorBox(QStringLiteral("nosuch.txt: File not found."), boxes)});
        EXPECT_EQ(OfferCommandLineFile({QStringLiteral("varnel"), QStringLiteral("nosuch.txt")}),
                  std::nullopt);
    }
    QDir::setCurrent(before);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Form1->OpenDialog1.FileName, dir / "offered.txt");
    EXPECT_EQ(Application->Title(), QStringLiteral("Window_tests")); // as a title is written
}

// The file list's size, type and date are shown whole, beside the name; the dialog stays in the
// middle of the main window.
TEST_F(Windows, TheDialogsColumnsFitWhatTheyShow) {
    const TempDir dir;
    WriteBytes(dir / "prog.txt", Bytes(134, '2'));
    // In the middle of the screen, where the dialog fits around the window's middle.
    const QPoint place = Window1->pos();
    Window1->move(Window1->pos() + Window1->screen()->availableGeometry().center() -
                  Window1->frameGeometry().center());
    {
        const ModalScript script({[&](QWidget* modal) {
            QFileDialog* dialog = FileDialogOf(modal);
            dialog->setDirectory(Q(dir.path()));
            auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return list->model()->rowCount(list->rootIndex()) == 1; }, 3000));
            QTest::qWait(50);
            EXPECT_TRUE(list->isVisible());
            for (int column = 1; column < list->header()->count(); ++column) {
                EXPECT_GE(list->columnWidth(column),
                          static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column))
                    << column;
                EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column))
                    << column;
            }
            EXPECT_GT(list->columnWidth(0), 0);
            EXPECT_LE((dialog->frameGeometry().center() - Window1->frameGeometry().center())
                          .manhattanLength(),
                      4);
            Cancel(modal);
        }});
        QTest::mouseClick(Window1->Button1, Qt::LeftButton);
    }
    Window1->move(place);
}

// Where the file system has no trash to take the old text, the undo item says in its place that
// the last conversion cannot be undone there, greyed; Ctrl+Z does nothing.
TEST_F(Windows, WhereNoTrashTakesTheOldTextTheUndoItemSaysSo) {
    const TempDir dir;
    const TestUser user(dir);
    WriteBytes(dir / "blocked", B({}));
    const Environment data("XDG_DATA_HOME", dir / "blocked/data"); // a trash that cannot be made
    const std::string name = dir / "prog.txt";
    WriteBytes(name, B({'2', 135, 'A', 183, 13, 10}));
    const SoundRecorder sounds;
    EXPECT_EQ(Drop(Window1->Button1, {QUrl::fromLocalFile(Q(name))}), Qt::CopyAction);
    ASSERT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10}));
    QString caption;
    bool enabled = true;
    {
        const InMenu menu({Qt::Key_Up, Qt::Key_Escape}, [&](QMenu* open) {
            caption = open->actions().back()->text();
            enabled = open->actions().back()->isEnabled();
        });
        KeyThroughWindow(Window1, Qt::Key_Menu);
    }
    EXPECT_EQ(caption,
              QStringLiteral("The last conversion cannot be undone: its file system has no trash"));
    EXPECT_FALSE(enabled);
    KeyThroughWindow(Window1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(sounds.Asked(), Completes(1));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"blocked", "home", "prog.txt"}));
}

TEST_F(Windows, ClosingTheMainWindowEndsTheProgramWhateverIsOpen) {
    Application->ShowWindow(*Form2);
    Application->ShowWindow(*Form6);
    QTimer::singleShot(0, [] { Window1->close(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A home of the run's own: Qt keeps the file dialog's history in the configuration folder.
    const TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                               "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        qputenv(folder, QByteArray::fromStdString(home / folder));
        ::mkdir((home / folder).c_str(), 0700);
    }
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.Sound = [](const std::string&) {}; // the tests make no sound
    application.CreateForms();
    FindWindows();
    return RUN_ALL_TESTS();
}
