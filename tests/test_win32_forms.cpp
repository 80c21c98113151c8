// The Win32 windows, driven in-process through their real controls: messages posted to them go
// through the program's own message loop and dialog navigation, modal windows are handled from a
// timer as they come, and texts are read back from the controls.
#include "application.h"
#include "form_windows.h"
#include "forms.h"
#include "infowindow.h"
#include "mainwindow.h"
#include "process_win32.h"
#include "readable.h"
#include "startup.h"
#include "support.h"
#include "utf16.h"

#include <algorithm>
#include <commctrl.h>
#include <cstdlib>
#include <dlgs.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <oleacc.h>
#include <shlobj.h>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace {

// Handles the messages of the program until done says so, five seconds at most.
bool WaitFor(const std::function<bool()>& done) {
    for (int waited = 0; waited < 5000; waited += 5) {
        Application->ProcessMessages();
        if (done()) {
            return true;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
}

void ProcessMessages() {
    Application->ProcessMessages();
}

bool Visible(const FormWindow* window) {
    return ::IsWindowVisible(window->Handle()) != FALSE;
}

// Keys with Shift, Ctrl or Alt held, as the thread's keyboard state tells the controls.
// Counts the application's beeps while it exists, in place of their sound.
class BeepCounter {
  public:
    BeepCounter() : sound_(Application->Sound) {
        Application->Sound = [this] { ++count_; };
    }
    ~BeepCounter() { Application->Sound = sound_; }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int count() const { return count_; }

  private:
    std::function<void()> sound_;
    int count_ = 0;
};

class Held {
  public:
    explicit Held(std::initializer_list<BYTE> keys) : keys_(keys) { Set(0x80); }
    ~Held() { Set(0); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    void Set(BYTE value) {
        BYTE state[256];
        ::GetKeyboardState(state);
        for (const BYTE key : keys_) {
            state[key] = value;
        }
        ::SetKeyboardState(state);
    }
    std::vector<BYTE> keys_;
};

// A key pressed and released on the focused control, posted as the keyboard would post it, for
// whichever message loop runs next.
void PostKey(UINT key) {
    const HWND focus = ::GetFocus();
    ::PostMessageW(focus, WM_KEYDOWN, key, 1);
    ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}
// Alt with a letter.
void PostAlt(wchar_t letter) {
    ::PostMessageW(::GetFocus(), WM_SYSCHAR, letter, 0x20000001);
}
// The same, handled at once by the program's message loop.
void Press(UINT key, std::initializer_list<BYTE> held = {}) {
    const Held modifiers(held);
    PostKey(key);
    ProcessMessages();
}
void PressAlt(wchar_t letter) {
    PostAlt(letter);
    ProcessMessages();
}
// A character typed into the focused control: 'x', or Ctrl+A as 1.
void Type(wchar_t character) {
    ::PostMessageW(::GetFocus(), WM_CHAR, character, 1);
    ProcessMessages();
}

std::string Text(HWND control) {
    return TextOf(control);
}

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        Window1->Show();
        ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window1->Handle(); }));
    }
    void TearDown() override {
        for (InfoWindow* window : InfoWindows()) {
            window->Hide();
        }
        Window7->Hide();
        ProcessMessages();
    }
};

// Runs each step, in turn, once a modal window other than the one before is on top; each step
// gets that window. A modal window is one that takes input while the main window does not. A step
// that never comes fails the test instead of hanging it.
class ModalScript {
  public:
    using Step = std::function<void(HWND)>;
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        current = this;
        timer_ = ::SetTimer(nullptr, 0, 10, Tick);
    }
    ~ModalScript() {
        ::KillTimer(nullptr, timer_);
        current = nullptr;
        EXPECT_EQ(done_, steps_.size()) << "a modal window did not come";
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

  private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (current != nullptr && !current->busy_) {
            current->busy_ = true;
            current->Poll();
            current->busy_ = false;
        }
    }

    static BOOL CALLBACK Candidate(HWND window, LPARAM found) {
        const FormWindow* form = FormWindow::Of(window);
        if (::IsWindowVisible(window) && ::IsWindowEnabled(window) &&
            (form == nullptr || form == Window3)) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }

    static HWND Modal() {
        if (::IsWindowEnabled(Window1->Handle())) {
            return nullptr;
        }
        const HWND active = ::GetActiveWindow();
        if (active != nullptr && ::IsWindowEnabled(active) && FormWindow::Of(active) == nullptr) {
            return active;
        }
        HWND found = nullptr;
        ::EnumThreadWindows(::GetCurrentThreadId(), Candidate, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    void Poll() {
        const HWND modal = Modal();
        if (modal != nullptr && modal != last_ && done_ < steps_.size()) {
            last_ = modal;
            idle_ = 0;
            steps_[done_++](modal);
            return;
        }
        // A window that stays up about five seconds after its step, or one that never comes,
        // fails the test instead of hanging it.
        if (modal != nullptr && ++idle_ > 500) {
            ADD_FAILURE() << "a modal window stayed open: " << Text(modal);
            idle_ = 0;
            ::PostMessageW(modal, WM_CLOSE, 0, 0);
        }
    }

    static inline ModalScript* current = nullptr;
    std::vector<Step> steps_;
    std::size_t done_ = 0;
    int idle_ = 0;
    bool busy_ = false;
    HWND last_ = nullptr;
    UINT_PTR timer_ = 0;
};

// A click of a button, as the mouse would make it.
void Click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
}
// The same posted, for a step that is to return before what the click opens.
void PostClick(HWND button) {
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

// The file dialog's file name box.
HWND FileNameBox(HWND dialog) {
    const HWND combo = ::GetDlgItem(dialog, cmb13);
    return combo != nullptr ? combo : ::GetDlgItem(dialog, edt1);
}

// Enters a file name in the file dialog and confirms it.
void ChooseFile(HWND dialog, const std::string& name) {
    ::SetWindowTextW(FileNameBox(dialog), Widen(name).c_str());
    PostClick(::GetDlgItem(dialog, IDOK));
}

void Cancel(HWND modal) {
    const HWND button = ::GetDlgItem(modal, IDCANCEL);
    if (button != nullptr) {
        PostClick(button);
    } else {
        ::PostMessageW(modal, WM_CLOSE, 0, 0);
    }
}

std::vector<std::string> FilterNames(HWND dialog) {
    const HWND combo = ::GetDlgItem(dialog, cmb1);
    std::vector<std::string> names;
    const int count = int(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring name(std::size_t(::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        name.resize(std::size_t(::SendMessageW(combo, CB_GETLBTEXT, i, LPARAM(name.data()))));
        names.push_back(Narrow(name));
    }
    return names;
}

int ChosenFilter(HWND dialog) {
    return int(::SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0));
}

void ChooseFilter(HWND dialog, int index) {
    const HWND combo = ::GetDlgItem(dialog, cmb1);
    ::SendMessageW(combo, CB_SETCURSEL, index, 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), LPARAM(combo));
}

// A name in a scratch folder, as Windows writes it.
std::string In(const TempDir& dir, const std::string& name) {
    return dir.path() + "\\" + name;
}

LOGFONTW FontOf(HWND control) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    return font;
}

RECT ClientRectIn(HWND control, HWND window) {
    RECT rect;
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The program's resources, which the tests carry too: the icon, and the manifest that brings the
// common controls 6 and the awareness of each monitor's resolution.
TEST(Resources, IconAndManifestTakeEffect) {
    EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
    // The program's activation context sends comctl32.dll to the assembly of version 6.
    ACTCTX_SECTION_KEYED_DATA redirection{};
    redirection.cbSize = sizeof redirection;
    EXPECT_TRUE(::FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                           L"comctl32.dll", &redirection));
    EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST_F(Windows, OnlyTheMainWindowIsShownAtStart) {
    EXPECT_EQ(Text(Window1->Handle()), "Varnel v2");
    const std::pair<InfoWindow*, const char*> captions[] = {
        {Window2, "Help on Using this program"},
        {Window3, "Help on Lists and Matrices"},
        {Window4, "Limitations"},
        {Window5, "Source Code"},
        {Window6, "Ascii Code Information"},
    };
    for (const auto& [window, caption] : captions) {
        EXPECT_EQ(Text(window->Handle()), caption);
        EXPECT_FALSE(Visible(window)) << caption;
    }
    EXPECT_EQ(Text(Window1->Button1), "&CAT text -> FXI text");
    EXPECT_EQ(Text(Window1->Button7), "View Source Code");
}

// One taskbar button: the information windows belong to the main window.
TEST(FormWindows, TheInformationWindowsAreOwnedByTheMainWindow) {
    EXPECT_EQ(::GetWindow(Window1->Handle(), GW_OWNER), nullptr);
    for (InfoWindow* window : InfoWindows()) {
        EXPECT_EQ(::GetWindow(window->Handle(), GW_OWNER), Window1->Handle())
            << Text(window->Handle());
    }
}

// A window that cannot be made whole goes with its object: nothing is left that would send
// messages to freed memory.
class Unfinished : public FormWindow {
  public:
    using FormWindow::FormWindow;

  protected:
    void OnClick(std::size_t /*control*/) override {}
};

TEST(FormWindows, AWindowWhoseControlsCannotBeMadeIsDestroyed) {
    const FormDesign design{.name = "Form9",
                            .caption = "Unfinished window",
                            .left = 10,
                            .top = 10,
                            .width = 200,
                            .height = 100,
                            .font = WindowFont,
                            .controls = {{.kind = ControlKind::Button,
                                          .name = "Button1",
                                          .caption = "OK",
                                          .left = 8,
                                          .top = 8,
                                          .width = 75,
                                          .height = 25,
                                          .tabOrder = 0,
                                          .parent = PanelRef{9}}}};
    // Its button's panel is missing.
    EXPECT_THROW({ const Unfinished window(design); }, std::logic_error);
    EXPECT_EQ(::FindWindowW(nullptr, L"Unfinished window"), nullptr);
}

// A device context of a control with the control's font, for as long as it lives.
class ControlFont {
  public:
    explicit ControlFont(HWND control)
        : control_(control), dc_(::GetDC(control)),
          before_(::SelectObject(
              dc_, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)))) {}
    ~ControlFont() {
        ::SelectObject(dc_, before_);
        ::ReleaseDC(control_, dc_);
    }
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

    // The face the font is drawn in: the design's, or the one the system stands in for it.
    std::wstring Face() const {
        wchar_t face[LF_FACESIZE] = {};
        ::GetTextFaceW(dc_, LF_FACESIZE, face);
        return face;
    }
    bool Has(char32_t character) const {
        const auto c = wchar_t(character);
        WORD glyph = 0;
        return ::GetGlyphIndicesW(dc_, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
               glyph != 0xFFFF;
    }
    HDC Dc() const { return dc_; }

  private:
    HWND control_;
    HDC dc_;
    HGDIOBJ before_;
};

// The text boxes in the fixed-pitch font keep their columns also where the system stands in
// another font for it.
TEST(TextBoxes, InTheFixedPitchFontEveryCharacterIsAsWide) {
    for (InfoWindow* window : {Window3, Window5, Window6}) {
        const ControlFont font(window->Memo1);
        SIZE narrow{};
        SIZE wide{};
        ::GetTextExtentPoint32W(font.Dc(), L"iiii", 4, &narrow);
        ::GetTextExtentPoint32W(font.Dc(), L"WWWW", 4, &wide);
        EXPECT_EQ(narrow.cx, wide.cx) << Text(window->Handle());
    }
}

TEST_F(Windows, DesignSizesAreScaledToTheMonitorsResolution) {
    for (FormWindow* window : std::vector<FormWindow*>{Window1, Window3}) {
        const FormDesign& design = window == Window1 ? Form1->Design : Form3->Design;
        const UINT dpi = window->Dpi();
        SCOPED_TRACE(std::string(design.name) + " at " + std::to_string(dpi));
        EXPECT_EQ(dpi, ::GetDpiForWindow(window->Handle()));
        RECT outer;
        ::GetWindowRect(window->Handle(), &outer);
        EXPECT_EQ(outer.left, Scaled(design.left, dpi));
        EXPECT_EQ(outer.top, Scaled(design.top, dpi));
        RECT inside;
        ::GetClientRect(window->Handle(), &inside);
        EXPECT_EQ(inside.right, Scaled(design.ClientWidth(), dpi));
        EXPECT_EQ(inside.bottom, Scaled(design.ClientHeight(), dpi));
    }
    const UINT dpi = Window1->Dpi();
    const RECT button = ClientRectIn(Window1->Button3, Window1->Handle());
    EXPECT_EQ(button.left, Scaled(40, dpi));
    EXPECT_EQ(button.top, Scaled(240, dpi));
    EXPECT_EQ(button.right - button.left, Scaled(177, dpi));
    EXPECT_EQ(button.bottom - button.top, Scaled(25, dpi));

    // The panel along the bottom, the text box in the rest.
    RECT inside;
    ::GetClientRect(Window3->Handle(), &inside);
    const RECT panel = ClientRectIn(Window3->Panel1, Window3->Handle());
    const RECT memo = ClientRectIn(Window3->Memo1, Window3->Handle());
    EXPECT_EQ(panel.bottom, inside.bottom);
    EXPECT_EQ(panel.right - panel.left, inside.right);
    EXPECT_EQ(panel.bottom - panel.top, Scaled(41, Window3->Dpi()));
    EXPECT_EQ(memo.top, 0);
    EXPECT_EQ(memo.bottom, panel.top);

    const std::pair<HWND, const wchar_t*> fonts[] = {
        {Window1->Button1, L"MS Sans Serif"}, {Window2->Memo1, L"MS Sans Serif"},
        {Window3->Memo1, L"Courier New"},     {Window3->Button1, L"MS Sans Serif"},
        {Window5->Memo1, L"Courier New"},     {Window6->Memo1, L"Courier New"},
    };
    for (const auto& [control, family] : fonts) {
        const LOGFONTW font = FontOf(control);
        EXPECT_STREQ(font.lfFaceName, family);
        EXPECT_EQ(font.lfHeight, -Scaled(13, dpi));
    }
}

// Moved to a monitor of another resolution, a window takes the size the system suggests and lays
// its controls out again for that resolution.
TEST_F(Windows, OnAMonitorOfAnotherResolutionTheControlsAreLaidOutAgain) {
    const UINT before = Window2->Dpi();
    RECT place;
    ::GetWindowRect(Window2->Handle(), &place);
    const auto moveTo = [&](UINT dpi, const RECT& rect) {
        ::SendMessageW(Window2->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&rect));
    };
    const UINT dpi = 2 * before;
    const RECT suggested{place.left, place.top, place.left + 2 * (place.right - place.left),
                         place.top + 2 * (place.bottom - place.top)};
    moveTo(dpi, suggested);
    EXPECT_EQ(Window2->Dpi(), dpi);
    RECT now;
    ::GetWindowRect(Window2->Handle(), &now);
    EXPECT_EQ(now.right - now.left, suggested.right - suggested.left);
    const RECT button = ClientRectIn(Window2->Button1, Window2->Panel1);
    EXPECT_EQ(button.left, Scaled(194, dpi));
    EXPECT_EQ(button.right - button.left, Scaled(75, dpi));
    const RECT panel = ClientRectIn(Window2->Panel1, Window2->Handle());
    EXPECT_EQ(panel.bottom - panel.top, Scaled(41, dpi));
    EXPECT_EQ(FontOf(Window2->Memo1).lfHeight, -Scaled(13, dpi));
    EXPECT_EQ(FontOf(Window2->Button1).lfHeight, -Scaled(13, dpi));

    moveTo(before, place);
    EXPECT_EQ(FontOf(Window2->Button1).lfHeight, -Scaled(13, before));
}

TEST_F(Windows, TabAndShiftTabFollowTheTabOrder) {
    ::SetFocus(Window1->Button1);
    const std::vector<HWND> order = {Window1->Button2, Window1->Button3, Window1->Button4,
                                     Window1->Button5, Window1->Button6, Window1->Button7,
                                     Window1->Button1};
    for (const HWND next : order) {
        Press(VK_TAB);
        EXPECT_EQ(::GetFocus(), next) << Text(next);
    }
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(::GetFocus(), Window1->Button7);

    // In an information window: the panel's button first, then the text box, and around.
    Application->ShowWindow(*Form4);
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window4->Handle(); }));
    EXPECT_EQ(::GetFocus(), Window4->Button1);
    Press(VK_TAB);
    EXPECT_EQ(::GetFocus(), Window4->Memo1);
    Press(VK_TAB);
    EXPECT_EQ(::GetFocus(), Window4->Button1);
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(::GetFocus(), Window4->Memo1);
}

TEST_F(Windows, SpaceAndReturnPressTheFocusedButton) {
    ::SetFocus(Window1->Button2);
    Press(VK_SPACE);
    EXPECT_TRUE(WaitFor([] { return Visible(Window2); }));

    Window1->Show();
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window1->Handle(); }));
    ::SetFocus(Window1->Button5);
    Press(VK_RETURN);
    EXPECT_TRUE(WaitFor([] { return Visible(Window4); }));
    EXPECT_EQ(::GetActiveWindow(), Window4->Handle());

    // The keypad's Enter, the same key with the extended bit.
    Window1->Show();
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window1->Handle(); }));
    ::SetFocus(Window1->Button6);
    ::PostMessageW(Window1->Button6, WM_KEYDOWN, VK_RETURN, 0x01000001);
    ::PostMessageW(Window1->Button6, WM_KEYUP, VK_RETURN, 0xC1000001);
    ProcessMessages();
    EXPECT_TRUE(WaitFor([] { return Visible(Window6); }));
}

TEST_F(Windows, TheFocusedControlIsKeptWhileAnotherWindowIsActive) {
    ::SetFocus(Window1->Button6);
    Application->ShowWindow(*Form2);
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window2->Handle(); }));
    Press(VK_TAB);
    EXPECT_EQ(::GetFocus(), Window2->Memo1);

    Window1->Show();
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window1->Handle(); }));
    EXPECT_EQ(::GetFocus(), Window1->Button6);
    Window2->Show();
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window2->Handle(); }));
    EXPECT_EQ(::GetFocus(), Window2->Memo1);
}

int CopiesOf(const std::string& caption) {
    struct Count {
        std::wstring caption;
        int copies = 0;
    } count{Widen(caption)};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) {
            auto* c = reinterpret_cast<Count*>(data);
            wchar_t text[256];
            ::GetWindowTextW(window, text, 256);
            c->copies += ::IsWindowVisible(window) && c->caption == text ? 1 : 0;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.copies;
}

TEST_F(Windows, ModelessWindowsComeToTheFrontAndKeepTheirPlace) {
    Click(Window1->Button7);
    Click(Window1->Button6);
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window6->Handle(); }));
    // Clicking the button of a window already shown brings it to the front, no second copy.
    Click(Window1->Button7);
    EXPECT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window5->Handle(); }));
    EXPECT_EQ(CopiesOf("Source Code"), 1);
    EXPECT_TRUE(Visible(Window6));

    // Scrolled, closed by its button and shown again, the text is where it was.
    ::SendMessageW(Window5->Memo1, EM_LINESCROLL, 3, 40);
    const LRESULT line = ::SendMessageW(Window5->Memo1, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_GT(line, 0);
    Click(Window5->Button1);
    EXPECT_FALSE(Visible(Window5));
    Click(Window1->Button7);
    EXPECT_TRUE(Visible(Window5));
    EXPECT_EQ(::SendMessageW(Window5->Memo1, EM_GETFIRSTVISIBLELINE, 0, 0), line);
}

TEST_F(Windows, AltWithTheUnderlinedLetterPressesTheButton) {
    for (InfoWindow* window : {Window2, Window6}) {
        window->Show();
        ASSERT_TRUE(WaitFor([&] { return ::GetActiveWindow() == window->Handle(); }));
        ::SetFocus(window->Memo1);
        PressAlt(L'o');
        EXPECT_TRUE(WaitFor([&] { return !Visible(window); })) << Text(window->Handle());
    }
    // "OK" without an underlined letter has no such key.
    Window4->Show();
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window4->Handle(); }));
    PressAlt(L'o');
    ProcessMessages();
    EXPECT_TRUE(Visible(Window4));
}

std::string Clipboard() {
    std::string text;
    if (::OpenClipboard(nullptr)) {
        if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            text = Narrow(static_cast<const wchar_t*>(::GlobalLock(data)));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
    }
    return text;
}

void SetClipboard(const std::string& text) {
    const std::wstring wide = Widen(text);
    const HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    std::copy(wide.c_str(), wide.c_str() + wide.size() + 1,
              static_cast<wchar_t*>(::GlobalLock(data)));
    ::GlobalUnlock(data);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::SetClipboardData(CF_UNICODETEXT, data);
    ::CloseClipboard();
}

TEST_F(Windows, TextCanBeSelectedAndCopiedButNotChanged) {
    Window4->Show();
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window4->Handle(); }));
    ::SetFocus(Window4->Memo1);
    const std::string before = Text(Window4->Memo1);

    Type(1); // Ctrl+A
    DWORD start = 1;
    DWORD end = 0;
    ::SendMessageW(Window4->Memo1, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 0U);
    EXPECT_EQ(end, DWORD(::GetWindowTextLengthW(Window4->Memo1)));
    SetClipboard("pasted");
    Type(3); // Ctrl+C
    EXPECT_EQ(Clipboard(), before);

    // Typing, deleting, pasting, cutting and Return change nothing, and Return does not close.
    SetClipboard("pasted");
    Type(L'x');
    Type(L'\b');
    Press(VK_DELETE);
    Type(0x16); // Ctrl+V
    Type(0x18); // Ctrl+X
    Press(VK_RETURN);
    Type(L'\r');
    EXPECT_EQ(Text(Window4->Memo1), before);
    EXPECT_TRUE(Visible(Window4));
    EXPECT_EQ(Clipboard(), "pasted");
}

std::string WithCrLf(const std::string& text) {
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return crlf;
}

TEST(TextBoxes, HoldTheirWindowsWholeText) {
    for (InfoWindow* window : InfoWindows()) {
        EXPECT_EQ(Text(window->Memo1), WithCrLf(window->Form.Text())) << Text(window->Handle());
    }
}

// The program shows the sources that run here, the Windows file layer among them.
TEST(SourceCode, ShowsTheWindowsFileLayer) {
    const std::string shown = Text(Window5->Memo1);
    for (const char* name : {"files/fileio_win32.cpp", "files/utf16_win32.cpp", "files/convert.cpp",
                             "text/tokens.h", "forms/Unit1.cpp"}) {
        EXPECT_NE(shown.find(std::string("---- ") + name + " ----"), std::string::npos) << name;
    }
    EXPECT_EQ(shown.find("fileio_posix.cpp"), std::string::npos);
    EXPECT_NE(shown.find("void TForm1::Button1Click()"), std::string::npos);
}

TEST_F(Windows, ListsAndMatricesHelpBlocksTheMainWindowUntilClosed) {
    Application->ShowWindow(*Form2);
    bool blocked = false;
    {
        const ModalScript script({[&](HWND modal) {
            EXPECT_EQ(modal, Window3->Handle());
            blocked =
                !::IsWindowEnabled(Window1->Handle()) && !::IsWindowEnabled(Window2->Handle());
            ::SetFocus(Window3->Memo1);
            PostAlt(L'o');
        }});
        Click(Window1->Button4);
    }
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(Visible(Window3));
    EXPECT_TRUE(::IsWindowEnabled(Window1->Handle()));
    EXPECT_TRUE(::IsWindowEnabled(Window2->Handle()));

    // Its close box and Escape end it as well.
    for (const auto& close :
         std::vector<ModalScript::Step>{[](HWND modal) { ::PostMessageW(modal, WM_CLOSE, 0, 0); },
                                        [](HWND) {
                                            ::SetFocus(Window3->Button1);
                                            PostKey(VK_ESCAPE);
                                        }}) {
        const ModalScript script({close});
        Click(Window1->Button4);
    }
    EXPECT_FALSE(Visible(Window3));
}

TEST_F(Windows, ConvertsTheChosenFileBothWaysAndRemembersIt) {
    const TempDir dir;
    // The name reaches the conversion whole, in UTF-8.
    const std::string name = In(dir, "Grüße π.txt");
    WriteBytes(name, B({'2', 135, 'A', 183, 13, 10}));
    const BeepCounter beeps;
    {
        const ModalScript script({[&](HWND dialog) { ChooseFile(dialog, name); }});
        Click(Window1->Button1);
    }
    EXPECT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10}));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(::IsWindowEnabled(Window1->Handle())); // a success shows nothing

    // The other button's dialog starts on the file chosen last; confirming it converts back.
    std::string offered;
    {
        const ModalScript script({[&](HWND dialog) {
            offered = Text(FileNameBox(dialog));
            PostClick(::GetDlgItem(dialog, IDOK));
        }});
        ::SetFocus(Window1->Button3);
        Press(VK_SPACE);
    }
    EXPECT_NE(name.find(offered), std::string::npos) << offered;
    EXPECT_FALSE(offered.empty());
    EXPECT_EQ(ReadBytes(name), B({'2', 135, 'A', 183, 13, 10}));
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(Windows, CancellingTheDialogChangesNothingAndDoesNotBeep) {
    const TempDir dir;
    WriteBytes(In(dir, "prog.txt"), B({135, 183, 13, 10}));
    const BeepCounter beeps;
    for (const HWND button : {Window1->Button1, Window1->Button3}) {
        const ModalScript script({Cancel});
        Click(button);
    }
    EXPECT_EQ(ReadBytes(In(dir, "prog.txt")), B({135, 183, 13, 10}));
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(Windows, DialogOffersTextFilesThenAllFilesAndKeepsTheChoice) {
    const TempDir dir;
    WriteBytes(In(dir, "noext"), B({135}));
    WriteBytes(In(dir, "typed.txt"), B({135}));
    std::vector<std::string> filters;
    int chosen = -1;
    {
        const ModalScript script({[&](HWND dialog) {
            filters = FilterNames(dialog);
            chosen = ChosenFilter(dialog);
            ChooseFile(dialog, In(dir, "typed.txt"));
        }});
        Click(Window1->Button1);
    }
    EXPECT_EQ(filters, (std::vector<std::string>{"Text Files (*.txt)", "All Files (*.*)"}));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(ReadBytes(In(dir, "typed.txt")), B({222}));

    // "All Files (*.*)" takes files without a point too, and the choice of filter is kept.
    {
        const ModalScript script({[&](HWND dialog) {
            ChooseFilter(dialog, 1);
            ChooseFile(dialog, In(dir, "noext"));
        }});
        Click(Window1->Button1);
    }
    EXPECT_EQ(ReadBytes(In(dir, "noext")), B({222}));
    EXPECT_EQ(Form1->OpenDialog1.FilterIndex, 2);
    {
        const ModalScript script({[&](HWND dialog) {
            chosen = ChosenFilter(dialog);
            Cancel(dialog);
        }});
        Click(Window1->Button3);
    }
    EXPECT_EQ(chosen, 1);
}

// The text and icon of a message box.
constexpr int MessageText = 0xFFFF;
constexpr int MessageIcon = 1088;
std::string MessageOf(HWND box) {
    return Text(::GetDlgItem(box, MessageText));
}

TEST_F(Windows, TheDialogRefusesAFileThatDoesNotExist) {
    const TempDir dir;
    const BeepCounter beeps;
    std::string refusal;
    {
        const ModalScript script({
            [&](HWND dialog) { ChooseFile(dialog, In(dir, "missing.txt")); },
            [&](HWND box) { // the dialog's own warning; the dialog stays open
                refusal = MessageOf(box);
                PostClick(::GetDlgItem(box, IDOK));
            },
            Cancel,
        });
        Click(Window1->Button1);
    }
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(Windows, AFailedConversionShowsOneErrorBoxAndTheProgramGoesOn) {
    const TempDir dir;
    const std::string held = In(dir, "held.txt");
    WriteBytes(held, B({135}));
    WriteBytes(In(dir, "free.txt"), B({135}));
    const BeepCounter beeps;
    Application->ShowWindow(*Form2);
    int boxes = 0;
    {
        // Another program has the file open and lets nobody else open it.
        const HANDLE holder =
            ::CreateFileW(Widen(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        const ModalScript script({
            [&](HWND dialog) { ChooseFile(dialog, held); },
            [&](HWND box) {
                ++boxes;
                EXPECT_EQ(MessageOf(box), "I/O error 32.");
                EXPECT_EQ(Text(box), Application->Title());
                EXPECT_EQ(reinterpret_cast<HICON>(
                              ::SendDlgItemMessageW(box, MessageIcon, STM_GETICON, 0, 0)),
                          ::LoadIconW(nullptr, IDI_ERROR));
                EXPECT_NE(::GetDlgItem(box, IDOK), nullptr);
                EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(box, IDCANCEL)));
                // Modal to the whole program, and owned by its main window.
                EXPECT_EQ(::GetWindow(box, GW_OWNER), Window1->Handle());
                EXPECT_FALSE(::IsWindowEnabled(Window1->Handle()));
                EXPECT_FALSE(::IsWindowEnabled(Window2->Handle()));
                PostClick(::GetDlgItem(box, IDOK));
            },
        });
        Click(Window1->Button1);
        ::CloseHandle(holder);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(ReadBytes(held), B({135}));
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(::IsWindowEnabled(Window2->Handle()));

    {
        const ModalScript script({[&](HWND dialog) { ChooseFile(dialog, In(dir, "free.txt")); }});
        Click(Window1->Button1);
    }
    EXPECT_EQ(ReadBytes(In(dir, "free.txt")), B({222}));
    EXPECT_EQ(beeps.count(), 1);
}

// As in the Linux program: a failure at start-up ends in the error box and the program ends with
// EXIT_FAILURE.
TEST_F(Windows, AFailureAtStartUpEndsInTheErrorBox) {
    int boxes = 0;
    int code = EXIT_SUCCESS;
    {
        const ModalScript script({[&](HWND box) {
            ++boxes;
            EXPECT_EQ(MessageOf(box), "Cannot make the window.");
            EXPECT_EQ(Text(box), Application->Title());
            EXPECT_EQ(
                reinterpret_cast<HICON>(::SendDlgItemMessageW(box, MessageIcon, STM_GETICON, 0, 0)),
                ::LoadIconW(nullptr, IDI_ERROR));
            PostClick(::GetDlgItem(box, IDOK));
        }});
        code = RunStartUp(*Application,
                          []() -> int { throw std::runtime_error("Cannot make the window"); });
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(code, EXIT_FAILURE);
}

// A control looked up as another kind than its design makes it, or past the design's end, is
// refused at once instead of crashing later.
TEST_F(Windows, ALookUpOfAnotherKindOrPastTheEndThrows) {
    EXPECT_EQ(Window1->Control(TForm1::Button7), Window1->Button7);
    EXPECT_THROW(Window1->Control(ButtonRef{7}), std::logic_error);
    EXPECT_THROW(Window1->Control(MemoRef{0}), std::logic_error);
}

// The buttons of the question box, by their texts.
HWND ButtonOf(HWND box, const std::string& caption) {
    struct Search {
        std::wstring caption;
        HWND found = nullptr;
    } search{Widen(caption)};
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t text[64];
            ::GetWindowTextW(child, text, 64);
            if (s->caption == text) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(Windows, TheQuestionHasYesAndNoWithNoForReturnAndEscape) {
    struct Case {
        const char* what;
        ModalScript::Step answer;
        bool yes;
    };
    const Case cases[] = {
        {"Escape", [](HWND) { PostKey(VK_ESCAPE); }, false},
        {"Return", [](HWND) { PostKey(VK_RETURN); }, false},
        {"Alt+Y", [](HWND) { PostAlt(L'y'); }, true},
        {"Yes", [](HWND box) { PostClick(ButtonOf(box, "&Yes")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        bool answer = !c.yes;
        {
            const ModalScript script({[&](HWND box) {
                asked = true;
                EXPECT_EQ(Text(box), Application->Title());
                EXPECT_NE(ButtonOf(box, "&Yes"), nullptr);
                EXPECT_NE(ButtonOf(box, "&No"), nullptr);
                EXPECT_FALSE(::IsWindowEnabled(Window1->Handle()));
                // Owned by the main window and centred over it.
                EXPECT_EQ(::GetWindow(box, GW_OWNER), Window1->Handle());
                RECT over;
                RECT rect;
                ::GetWindowRect(Window1->Handle(), &over);
                ::GetWindowRect(box, &rect);
                EXPECT_LE(std::abs((rect.left + rect.right) - (over.left + over.right)), 1);
                EXPECT_LE(std::abs((rect.top + rect.bottom) - (over.top + over.bottom)), 1);
                c.answer(box);
            }});
            answer = Application->Ask("Convert it anyway?");
        }
        EXPECT_TRUE(asked);
        EXPECT_EQ(answer, c.yes);
    }
}

TEST_F(Windows, TextThatLooksConvertedAlreadyIsLeftAloneOnNo) {
    const TempDir dir;
    const std::string name = In(dir, "fxi.txt");
    const Bytes fxi = B({'2', 222, 'A', 13, 10, 'B', 13, 10});
    WriteBytes(name, fxi);
    const BeepCounter beeps;
    std::string question;
    {
        const ModalScript script({
            [&](HWND dialog) { ChooseFile(dialog, name); },
            [&](HWND box) {
                question = Text(::GetFocus()) + "|" + Text(box);
                PostKey(VK_ESCAPE);
            },
        });
        Click(Window1->Button1);
    }
    EXPECT_EQ(ReadBytes(name), fxi);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_EQ(question, "&No|" + Application->Title());
}

// Files dragged from another program and dropped on a window.
void Drop(HWND target, const std::vector<std::string>& files) {
    std::wstring names;
    for (const std::string& file : files) {
        names += Widen(file) + L'\0';
    }
    const std::size_t size = sizeof(DROPFILES) + (names.size() + 1) * sizeof(wchar_t);
    const HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(data));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(data);
    ::PostMessageW(target, WM_DROPFILES, WPARAM(data), 0);
}
void Drop(HWND target, const std::string& file) {
    Drop(target, std::vector<std::string>{file});
}

TEST_F(Windows, AFileDroppedOnAConversionButtonIsConvertedThatWay) {
    const TempDir dir;
    const std::string name = In(dir, "dropped ø.txt");
    WriteBytes(name, B({'2', 135, 'A', 183, 13, 10}));
    const BeepCounter beeps;
    Drop(Window1->Button1, name);
    EXPECT_TRUE(WaitFor([&] { return beeps.count() == 1; }));
    EXPECT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10}));
    Drop(Window1->Button3, name);
    EXPECT_TRUE(WaitFor([&] { return beeps.count() == 2; }));
    EXPECT_EQ(ReadBytes(name), B({'2', 135, 'A', 183, 13, 10}));
    // The dialog offers it next.
    EXPECT_EQ(Form1->OpenDialog1.FileName, name);
    // Any other button takes no files.
    EXPECT_EQ(::GetWindowLongW(Window1->Button2, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

// Picks an item of the context menu once it is open, from the keyboard as a person would: Down to
// it and Return; item 0 closes the menu with Escape. Keeps the captions it found, and which of the
// items could be chosen.
// With a letter, that letter alone is typed in the menu instead. With a negative item, Down is
// pressed that many times, the item then highlighted is kept, and Escape closes the menu.
class MenuChoice {
  public:
    explicit MenuChoice(int item, wchar_t letter = 0) : item_(item), letter_(letter) {
        current = this;
        timer_ = ::SetTimer(nullptr, 0, 10, Tick);
    }
    ~MenuChoice() {
        ::KillTimer(nullptr, timer_);
        current = nullptr;
        EXPECT_TRUE(done_) << "the menu did not come";
    }
    MenuChoice(const MenuChoice&) = delete;
    MenuChoice& operator=(const MenuChoice&) = delete;

    std::vector<std::string> captions;
    std::vector<bool> enabled;
    int highlighted = -1;

  private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        const HWND menu = ::FindWindowW(L"#32768", nullptr);
        if (current == nullptr || menu == nullptr || !::IsWindowVisible(menu)) {
            return;
        }
        const auto items = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
        const auto key = [menu](UINT code) {
            ::PostMessageW(menu, WM_KEYDOWN, code, 1);
            ::PostMessageW(menu, WM_KEYUP, code, 0xC0000001);
        };
        if (current->done_) {
            if (current->item_ < 0 && current->highlighted < 0) {
                for (int i = 0; i < ::GetMenuItemCount(items); ++i) {
                    if ((::GetMenuState(items, UINT(i), MF_BYPOSITION) & MF_HILITE) != 0) {
                        current->highlighted = i;
                    }
                }
                key(VK_ESCAPE);
            }
            return;
        }
        current->done_ = true;
        for (int i = 0; i < ::GetMenuItemCount(items); ++i) {
            wchar_t caption[128] = {};
            ::GetMenuStringW(items, UINT(i), caption, 128, MF_BYPOSITION);
            current->captions.push_back(Narrow(caption));
            current->enabled.push_back(
                (::GetMenuState(items, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) == 0);
        }
        if (current->letter_ != 0) {
            ::PostMessageW(menu, WM_CHAR, current->letter_, 1);
            return;
        }
        for (int i = 0; i < std::abs(current->item_); ++i) {
            key(VK_DOWN);
        }
        if (current->item_ >= 0) {
            key(current->item_ > 0 ? VK_RETURN : VK_ESCAPE);
        }
    }

    static inline MenuChoice* current = nullptr;
    int item_;
    wchar_t letter_;
    bool done_ = false;
    UINT_PTR timer_ = 0;
};

// A right click where the mouse is over a control.
void RightClick(HWND control, POINT at) {
    ::PostMessageW(control, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    ::PostMessageW(control, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    ProcessMessages();
}

std::string ToolTipOf(HWND control) {
    wchar_t text[512] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Window1->Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    ::SendMessageW(Window1->ToolTips, TTM_GETTEXTW, std::size(text), LPARAM(&tool));
    return Narrow(text);
}

// Both items of the context menu convert the clipboard, the menu opened by a right click on a
// button or beside them, by the Menu key or by Shift+F10; Escape closes it and changes nothing.
TEST_F(Windows, TheContextMenuConvertsTheClipboardBothWays) {
    // The program text as the editors hand it over in Windows-1252: 135 is U+2021, 183 U+00B7
    // and 222 U+00DE.
    const std::string cat = "2\u2021A\u00B7\r\n";
    const std::string fxi = "2\u00DEA\r\n";
    ::SetFocus(Window1->Button5);
    const struct {
        const char* how;
        std::function<void()> open;
        int item; // 1, 2 or none
        std::string before, after;
    } cases[] = {
        {"right click on a button",
         [] {
             RightClick(Window1->Button5, {10, 10});
         },
         1, cat, fxi},
        {"right click beside the buttons",
         [] {
             RightClick(Window1->Handle(), {8, 180});
         },
         2, fxi, cat},
        {"Menu key", [] { Press(VK_APPS); }, 1, cat, fxi},
        {"Shift+F10",
         [] {
             const Held shift({VK_SHIFT});
             ::PostMessageW(::GetFocus(), WM_SYSKEYDOWN, VK_F10, 1);
             ::PostMessageW(::GetFocus(), WM_SYSKEYUP, VK_F10, 0xC0000001);
             ProcessMessages();
         },
         2, fxi, cat},
        {"Escape", [] { Press(VK_APPS); }, 0, cat, cat},
    };
    const BeepCounter beeps;
    int conversions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SetClipboard(c.before);
        {
            MenuChoice choice(c.item);
            c.open();
            EXPECT_EQ(choice.captions,
                      (std::vector<std::string>{"Convert the clipboard: &CAT text -> FXI text",
                                                "Convert the clipboard: &FXI text -> CAT text",
                                                "Copy the clipboard's program as &readable text",
                                                "&Show a program\u2026",
                                                "&Undo the last conversion\tCtrl+Z"}));
        }
        EXPECT_EQ(Clipboard(), c.after);
        conversions += c.after != c.before;
        EXPECT_EQ(beeps.count(), conversions);
        EXPECT_TRUE(::IsWindowEnabled(Window1->Handle())); // no error box
        EXPECT_EQ(::GetFocus(), Window1->Button5);
    }
    // The conversion buttons say what they do and where the menu is.
    for (const HWND button : {Window1->Button1, Window1->Button3}) {
        std::string what = Text(button).substr(1); // without its "&"
        what.replace(what.find(" -> "), 4, " to ");
        EXPECT_EQ(ToolTipOf(button).find("Convert a text file from " + what), 0U);
        EXPECT_TRUE(ToolTipOf(button).ends_with(
            "right click to convert the clipboard, or to undo the last conversion"));
    }
}

// "Show a program…" shows the chosen file's program with its symbols in a window of its own, in
// a read-only text box in a font that has them; its buttons convert the file, after which it
// shows the file as it is, copy the shown text and close the window.
TEST_F(Windows, TheContextMenuShowsAProgramWhichItsWindowConverts) {
    const TempDir dir;
    const std::string name = In(dir, "prog.txt");
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10, 165, '2', 183, 13, 10});
    WriteBytes(name, cat);
    {
        const ModalScript script({[&](HWND dialog) { ChooseFile(dialog, name); }});
        MenuChoice choice(4);
        Press(VK_APPS);
    }
    ASSERT_TRUE(WaitFor([] { return Visible(Window7); }));
    EXPECT_EQ(TextOf(Window7->Handle()), "Show a program");
    EXPECT_EQ(Text(Window7->Memo1), "prog.txt \u2014 CAT text, code page 1252, 2 lines");
    EXPECT_EQ(Text(Window7->Memo2), "2\u2192A\r\n\u221A2\r\n");
    EXPECT_NE(::GetWindowLongW(Window7->Memo2, GWL_STYLE) & ES_READONLY, 0);
    // Segoe UI, whose linked fonts draw the symbols it lacks; where it is missing, a font that has
    // every symbol's readable form, of either text.
    const ControlFont font(Window7->Memo2);
    if (font.Face() != L"Segoe UI") {
        for (const Direction direction : {Direction::CatToFxi, Direction::FxiToCat}) {
            for (int code = 0; code < 256; ++code) {
                const char32_t form = ReadableForm(direction, std::uint8_t(code));
                EXPECT_TRUE(form == 0 || font.Has(form))
                    << Narrow(font.Face()) << " " << std::hex << unsigned(form);
            }
        }
    }
    EXPECT_EQ(ReadBytes(name), cat);

    const BeepCounter beeps;
    Click(Window7->Button1);
    EXPECT_TRUE(WaitFor([&] { return beeps.count() == 1; }));
    EXPECT_EQ(ReadBytes(name), B({'2', 222, 'A', 13, 10, 134, '2', 13, 10}));
    EXPECT_EQ(Text(Window7->Memo1), "prog.txt \u2014 FXI text, code page 1252, 2 lines");
    Click(Window7->Button3);
    EXPECT_EQ(Clipboard(), "2\u2192A\r\n\u221A2\r\n");
    Click(Window7->Button4);
    EXPECT_TRUE(WaitFor([] { return !Visible(Window7); }));
    EXPECT_TRUE(::IsWindowEnabled(Window1->Handle())); // no error box
}

// A program of CAT text in a file of dir, shown in the program window, which is active.
class ShownProgram {
  public:
    explicit ShownProgram(const TempDir& dir) : name_(In(dir, "prog.txt")) {
        WriteBytes(name_, Cat);
        Application->Run([this] { Form7->ShowProgram(name_); });
        EXPECT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window7->Handle(); }));
    }
    bool IsCat() const { return ReadBytes(name_) == Cat; }
    bool IsFxi() const { return ReadBytes(name_) == B({'2', 222, 'A', 13, 10}); }
    // The program as the window shows it, with its symbols.
    static bool Copied() { return Clipboard() == "2\u2192A\r\n"; }

  private:
    const Bytes Cat = B({'2', 135, 'A', 183, 13, 10});
    const std::string name_;
    const BeepCounter beeps_;
};

// Alt with a button's underlined letter presses it: A and F convert the shown file as the buttons
// of the main window do (C being Copy's), C copies the program and L closes the window.
TEST_F(Windows, TheProgramWindowsButtonsHaveAccessKeysOfTheirOwn) {
    const TempDir dir;
    const ShownProgram program(dir);
    SetClipboard("before");
    const struct {
        wchar_t letter;
        std::function<bool()> done;
    } cases[] = {
        {L'a', [&] { return program.IsFxi(); }},
        {L'f', [&] { return program.IsCat(); }},
        {L'c', [] { return ShownProgram::Copied(); }},
        {L'l', [] { return !Visible(Window7); }},
    };
    for (const auto& c : cases) {
        ::SetFocus(Window7->Memo2);
        PressAlt(c.letter);
        EXPECT_TRUE(WaitFor(c.done)) << char(c.letter);
    }
    EXPECT_EQ(Text(Window7->Button1), "C&AT text -> FXI text");
    EXPECT_TRUE(::IsWindowEnabled(Window1->Handle())); // no error box
}

// As in the other windows: Tab goes through the buttons and on to both text boxes; Return, the
// keypad's Enter and Space press the focused button, Return in a text box leaves the window open;
// Escape closes it.
TEST_F(Windows, TheProgramWindowTakesTheKeysOfTheOtherWindows) {
    const TempDir dir;
    const ShownProgram program(dir);
    ::SetFocus(Window7->Button1);
    for (const HWND next : {Window7->Button2, Window7->Button3, Window7->Button4, Window7->Memo1,
                            Window7->Memo2, Window7->Button1}) {
        Press(VK_TAB);
        EXPECT_EQ(::GetFocus(), next) << Text(next);
    }

    SetClipboard("before");
    const struct {
        const char* how;
        UINT key;
        LPARAM extended; // the keypad's Enter: Return with the extended bit
        HWND button;
        std::function<bool()> done;
    } cases[] = {
        {"Return", VK_RETURN, 0, Window7->Button1, [&] { return program.IsFxi(); }},
        {"keypad Enter", VK_RETURN, 0x01000000, Window7->Button2, [&] { return program.IsCat(); }},
        {"Space", VK_SPACE, 0, Window7->Button3, [] { return ShownProgram::Copied(); }},
        {"Return on Close", VK_RETURN, 0, Window7->Button4, [] { return !Visible(Window7); }},
    };
    for (const auto& c : cases) {
        ::SetFocus(c.button);
        ::PostMessageW(c.button, WM_KEYDOWN, c.key, 1 | c.extended);
        ::PostMessageW(c.button, WM_KEYUP, c.key, 0xC0000001 | c.extended);
        EXPECT_TRUE(WaitFor(c.done)) << c.how;
    }

    Window7->Show();
    ASSERT_TRUE(WaitFor([] { return ::GetActiveWindow() == Window7->Handle(); }));
    for (const HWND memo : {Window7->Memo1, Window7->Memo2}) {
        ::SetFocus(memo);
        Press(VK_RETURN);
    }
    ProcessMessages();
    EXPECT_TRUE(Visible(Window7));
    EXPECT_TRUE(program.IsCat());
    Press(VK_ESCAPE);
    EXPECT_TRUE(WaitFor([] { return !Visible(Window7); }));
}

// The clipboard's program, replaced by its readable text from the context menu.
TEST_F(Windows, TheContextMenuCopiesTheClipboardsProgramAsReadableText) {
    SetClipboard("2\u2021A\u00B7\r\n\u00A52\u00B7\r\n");
    const BeepCounter beeps;
    {
        MenuChoice choice(3);
        Press(VK_APPS);
    }
    EXPECT_TRUE(WaitFor([&] { return beeps.count() == 1; }));
    EXPECT_EQ(Clipboard(), "2\u2192A\r\n\u221A2\r\n");
    EXPECT_TRUE(::IsWindowEnabled(Window1->Handle())); // no error box
}

// Another program holds the clipboard open until released, from a thread of its own.
class ClipboardHolder {
  public:
    ClipboardHolder() : released_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        const HANDLE opened = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, opened] {
            EXPECT_TRUE(::OpenClipboard(nullptr));
            ::SetEvent(opened);
            ::WaitForSingleObject(released_, INFINITE);
            ::CloseClipboard();
        });
        ::WaitForSingleObject(opened, INFINITE);
        ::CloseHandle(opened);
    }
    ~ClipboardHolder() {
        if (timer_ != nullptr) {
            ::DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
        }
        Release();
        thread_.join();
        ::CloseHandle(released_);
    }
    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

    void Release() { ::SetEvent(released_); }
    // Releases it after a while, as another program does.
    void ReleaseAfter(DWORD milliseconds) {
        ::CreateTimerQueueTimer(&timer_, nullptr, Released, this, milliseconds, 0,
                                WT_EXECUTEONLYONCE);
    }

  private:
    static void CALLBACK Released(void* self, BOOLEAN) {
        static_cast<ClipboardHolder*>(self)->Release();
    }

    HANDLE released_;
    HANDLE timer_ = nullptr;
    std::thread thread_;
};

// The clipboard that another program holds open for a moment is waited for; one that it keeps
// open is left alone with an error box.
// The menu's last item undoes the last conversion of a file where the Recycle Bin took the file it
// replaced (Wine's is the trash of the desktop's user, the tests' own): the old text comes back,
// and the item is greyed again. Where there is no Recycle Bin, the file was removed as the
// commands remove it, and there is nothing to undo.
// The names of the files in the trash of the desktop's user that Wine's Recycle Bin is, where
// the tests set it: those that begin with start.
std::vector<std::string> TrashedNames(const std::string& start) {
    std::vector<std::string> names;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data == nullptr || *data != '/') {
        return names;
    }
    std::wstring pattern = L"Z:" + Widen(data) + L"/Trash/files/" + Widen(start) + L"*";
    std::replace(pattern.begin(), pattern.end(), L'/', L'\\');
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(Narrow(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

TEST_F(Windows, TheContextMenuUndoesTheLastConversionOfAFile) {
    const std::size_t waiting = TrashedNames("varnel-").size();
    const std::size_t progs = TrashedNames("prog").size();
    const TempDir dir;
    const std::string name = In(dir, "prog.txt");
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    WriteBytes(name, cat);
    const BeepCounter beeps;
    Drop(Window1->Button1, name);
    EXPECT_TRUE(WaitFor([&] { return beeps.count() == 1; }));
    ASSERT_EQ(ReadBytes(name), fxi);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.txt"});
    const auto undoable = [] {
        MenuChoice choice(0);
        Press(VK_APPS);
        return choice.enabled.size() == TForm1::PopupMenu1.size() && choice.enabled.back();
    };
    if (!undoable()) {
        std::cout << "No Recycle Bin here: the replaced file was removed\n";
        return;
    }
    // In the bin under its own name, not the name it waited under.
    EXPECT_EQ(TrashedNames("varnel-").size(), waiting);
    if (std::getenv("XDG_DATA_HOME") != nullptr) {
        EXPECT_EQ(TrashedNames("prog").size(), progs + 1);
    }
    {
        MenuChoice choice(int(TForm1::PopupMenu1.size()));
        Press(VK_APPS);
    }
    EXPECT_TRUE(WaitFor([&] { return beeps.count() == 2; }));
    EXPECT_EQ(ReadBytes(name), cat);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.txt"});
    EXPECT_TRUE(::IsWindowEnabled(Window1->Handle())); // no error box
    EXPECT_FALSE(undoable());
}

TEST_F(Windows, AClipboardHeldOpenElsewhereIsWaitedForBriefly) {
    const std::string cat = "2\u2021A\u00B7\r\n";
    SetClipboard(cat);
    const BeepCounter beeps;
    {
        ClipboardHolder holder;
        holder.ReleaseAfter(150);
        const ModalScript noErrorBox({});
        const MenuChoice choice(1);
        Press(VK_APPS);
    }
    EXPECT_EQ(Clipboard(), "2\u00DEA\r\n");
    EXPECT_EQ(beeps.count(), 1);

    SetClipboard(cat);
    std::string error;
    {
        ClipboardHolder holder;
        const ModalScript script({[&](HWND box) {
            error = MessageOf(box);
            holder.Release();
            PostClick(::GetDlgItem(box, IDOK));
        }});
        const MenuChoice choice(1);
        Press(VK_APPS);
        WaitFor([&] { return !error.empty() && ::IsWindowEnabled(Window1->Handle()); });
    }
    EXPECT_EQ(error, "Another program holds the clipboard open; nothing was converted.");
    EXPECT_EQ(Clipboard(), cat);
    EXPECT_EQ(beeps.count(), 1);
}

TEST_F(Windows, ClosingTheMainWindowEndsTheProgramWhateverIsOpen) {
    Application->ShowWindow(*Form2);
    Application->ShowWindow(*Form6);
    ::PostMessageW(Window1->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    const UINT_PTR timeout =
        ::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(99); });
    EXPECT_EQ(Application->MessageLoop(), 0);
    ::KillTimer(nullptr, timeout);
    EXPECT_FALSE(Visible(Window1));
}

// The text of a window of another process.
std::string TextOfOther(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), LPARAM(text), SMTO_ABORTIFHUNG, 5000,
                          &length);
    return Narrow(text);
}

// What varnel.exe started with one argument shows, and how it ends once that is closed: a main
// window that shows after the box is closed again.
struct Answer {
    std::string caption;
    std::string text;
    bool formWindow = false;  // it showed a window of the program's own before the box went
    bool windowAfter = false; // it showed one once the box was closed
    DWORD status = STILL_ACTIVE;
};

Answer AnswerTo(const std::string& arg) {
    std::wstring line = L"\"" + Widen(BuiltProgram(VARNEL_EXE)) + L"\" " + Widen(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        ADD_FAILURE() << "varnel.exe did not start";
        return {};
    }
    struct Search {
        DWORD process;
        HWND box = nullptr;
        HWND form = nullptr;
    } search{process.dwProcessId};
    const auto look = [&search] {
        search.box = nullptr;
        ::EnumWindows(
            [](HWND window, LPARAM data) {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                ::GetClassNameW(window, name, 64);
                if (owner == s->process && ::IsWindowVisible(window)) {
                    if (std::wstring(name) == L"VarnelForm") {
                        s->form = window;
                    }
                    if (std::wstring(name) == L"#32770") {
                        s->box = window;
                    }
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
    };
    for (int waited = 0; search.box == nullptr && waited < 10000; waited += 20) {
        look();
        ::Sleep(20);
    }
    Answer answer;
    answer.formWindow = search.form != nullptr;
    if (search.box != nullptr) {
        answer.caption = TextOfOther(search.box);
        answer.text = TextOfOther(::GetDlgItem(search.box, MessageText));
        ::PostMessageW(::GetDlgItem(search.box, IDOK), BM_CLICK, 0, 0);
    }
    // Until the program ends, or its main window shows, which is closed then.
    while (search.form == nullptr && ::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        look();
    }
    if (search.form != nullptr && !answer.formWindow) {
        answer.windowAfter = true;
        ::PostMessageW(search.form, WM_CLOSE, 0, 0);
    }
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 99);
    }
    ::GetExitCodeProcess(process.hProcess, &answer.status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return answer;
}

// A window program has no console: help and version come in a message box, and no window opens.
TEST(CommandLine, HelpAndVersionAreAnsweredInAMessageBox) {
    struct Case {
        const char* arg;
        const char* begins;
        const char* holds;
    };
    const Case cases[] = {{"--help", "Usage: varnel [options] [file]\n", "--version"},
                          {"/?", "Usage: varnel [options] [file]\n", "/?, -h, --help"},
                          {"--version", "varnel ", "License MIT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const Answer answer = AnswerTo(c.arg);
        EXPECT_EQ(answer.caption, "Varnel"); // the program file's name, as a title is written
        EXPECT_EQ(answer.text.rfind(c.begins, 0), 0U) << answer.text;
        EXPECT_NE(answer.text.find(c.holds), std::string::npos) << answer.text;
        EXPECT_FALSE(answer.formWindow);
        EXPECT_EQ(answer.status, 0U);
    }
    // Worded as the Linux program's help.
    const std::string help = AnswerTo("-h").text;
    EXPECT_NE(help.find("\nConverts calculator program text between CAT and FXI text.\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\tThe file the file dialog offers first."), std::string::npos) << help;
}

// A file named on the command line that does not exist is said in the error box; then the main
// window shows.
TEST(CommandLine, AFileThatDoesNotExistIsReportedBeforeTheWindowShows) {
    const Answer answer = AnswerTo("nosuch.txt");
    EXPECT_EQ(answer.caption, "Varnel");
    EXPECT_EQ(answer.text, "nosuch.txt: File not found.");
    EXPECT_FALSE(answer.formWindow);
    EXPECT_TRUE(answer.windowAfter);
    EXPECT_EQ(answer.status, 0U);
}

// In the open menu the underlined letter chooses its item: C and F convert the clipboard as the
// buttons of those letters convert a file, U undoes; Ctrl+Z undoes from the main window itself.
// Alt with C or F presses the conversion button.
TEST_F(Windows, AccessKeysAndCtrlZReachTheConversionsAndTheUndo) {
    const std::string cat = "2\u2021A\u00B7\r\n";
    const std::string fxi = "2\u00DEA\r\n";
    const BeepCounter beeps;
    const auto afterLetter = [](wchar_t letter) {
        {
            const MenuChoice choice(0, letter);
            Press(VK_APPS);
        }
        return Clipboard();
    };
    ::SetFocus(Window1->Button2);
    SetClipboard(cat);
    EXPECT_EQ(afterLetter(L'c'), fxi);
    Press('Z', {VK_CONTROL});
    EXPECT_EQ(Clipboard(), cat);
    Press('Z', {VK_CONTROL}); // nothing left to undo
    EXPECT_EQ(Clipboard(), cat);
    SetClipboard(fxi);
    EXPECT_EQ(afterLetter(L'f'), cat);
    EXPECT_EQ(afterLetter(L'u'), fxi);
    EXPECT_EQ(beeps.count(), 4);
    EXPECT_TRUE(::IsWindowEnabled(Window1->Handle())); // no error box

    for (const wchar_t letter : {L'c', L'f'}) {
        bool opened = false;
        {
            const ModalScript script({[&](HWND dialog) {
                opened = FileNameBox(dialog) != nullptr;
                Cancel(dialog);
            }});
            ::SetFocus(Window1->Button2);
            PressAlt(letter);
        }
        EXPECT_TRUE(opened) << char(letter);
    }
}

// COM, which hands accessible objects over, for as long as it lives.
struct ComApartment {
    ComApartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComApartment() { ::CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The accessible object of a window, as a screen reader asks for it.
struct Accessible {
    Accessible(HWND window, LONG id) {
        const HRESULT result = ::AccessibleObjectFromWindow(
            window, DWORD(id), __uuidof(IAccessible), reinterpret_cast<void**>(&object));
        EXPECT_EQ(result, S_OK) << std::hex << result;
    }
    ~Accessible() {
        if (object != nullptr) {
            object->Release();
        }
    }
    Accessible(const Accessible&) = delete;
    Accessible& operator=(const Accessible&) = delete;

    std::string Name() const {
        BSTR name = nullptr;
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        std::string text = "(none)";
        if (object != nullptr && object->get_accName(self, &name) == S_OK) {
            text = Narrow(name != nullptr ? name : L"");
        }
        ::SysFreeString(name);
        return text;
    }

    IAccessible* object = nullptr;
};

// What a screen reader is told: the main window is named by its caption; the conversion buttons
// are named in words, their captions unchanged; the information windows' text boxes are
// named after their windows, the program window's for what they hold; the greyed undo item can be
// reached. (That the focus ring shows from the start cannot be seen here: Wine never hides it.)
TEST_F(Windows, ScreenReadersAreToldWhatEachControlIs) {
    const ComApartment com;
    const std::pair<HWND, const char*> named[] = {
        {Window1->Handle(), "Varnel v2"},
        {Window1->Button1, "CAT text to FXI text"},
        {Window1->Button3, "FXI text to CAT text"},
        {Window1->Button2, "Help on using this program"},
        {Window2->Memo1, "Help on Using this program"},
        {Window4->Memo1, "Limitations"},
        {Window6->Memo1, "Ascii Code Information"},
        {Window7->Button1, "CAT text to FXI text"},
        {Window7->Button3, "Copy"},
        {Window7->Memo1, "File"},
        {Window7->Memo2, "Program"},
    };
    for (const auto& [control, name] : named) {
        EXPECT_EQ(Accessible(control, OBJID_CLIENT).Name(), name);
    }
    EXPECT_EQ(Text(Window1->Button3), "&FXI text -> CAT text");

    // Nothing to undo: Down goes through all the items, the greyed one too.
    if (Form1->CanUndo()) {
        Application->Run([] { Form1->MenuItem3Click(); });
    }
    {
        MenuChoice choice(-5);
        Press(VK_APPS);
        EXPECT_TRUE(WaitFor([&] { return choice.highlighted >= 0; }));
        EXPECT_EQ(choice.highlighted, 4);
        EXPECT_EQ(choice.enabled, (std::vector<bool>{true, true, true, true, false}));
    }
}

// Several files chosen at once in the dialog, or dropped together, are converted as one group: each
// that can be is converted, with one beep, and one error box lists those that failed and why. The
// undo, where the Recycle Bin took the old texts, puts back every file of the group.
TEST_F(Windows, SeveralFilesAreConvertedTogetherAndTheFailuresListedInOneBox) {
    const TempDir dir;
    const Bytes cat = B({'2', 135, 'A', 183, 13, 10});
    const Bytes fxi = B({'2', 222, 'A', 13, 10});
    const std::string held = In(dir, "held.txt");
    WriteBytes(In(dir, "a.txt"), cat);
    WriteBytes(held, cat);
    WriteBytes(In(dir, "b.txt"), cat);
    const BeepCounter beeps;
    std::string listed;
    {
        const HANDLE holder =
            ::CreateFileW(Widen(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        Form1->OpenDialog1.Offer(In(dir, "a.txt")); // the dialog starts in dir
        bool several = false;
        const ModalScript script({
            [&](HWND dialog) {
                // Its list of files lets several be selected.
                const HWND list =
                    ::FindWindowExW(::FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr),
                                    nullptr, WC_LISTVIEWW, nullptr);
                several =
                    list != nullptr && (::GetWindowLongW(list, GWL_STYLE) & LVS_SINGLESEL) == 0;
                ChooseFile(dialog, "\"a.txt\" \"held.txt\" \"b.txt\"");
            },
            [&](HWND box) {
                listed = MessageOf(box);
                PostClick(::GetDlgItem(box, IDOK));
            },
        });
        Click(Window1->Button1);
        ::CloseHandle(holder);
        EXPECT_TRUE(several);
    }
    EXPECT_EQ(listed, "1 of 3 files was not converted:\n" + held + ": I/O error 32.");
    EXPECT_EQ(ReadBytes(In(dir, "a.txt")), fxi);
    EXPECT_EQ(ReadBytes(In(dir, "b.txt")), fxi);
    EXPECT_EQ(ReadBytes(held), cat);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(Form1->OpenDialog1.FileName, In(dir, "a.txt"));

    // Dropped: FXI text to CAT text, a file that is gone among them.
    {
        const ModalScript script({[&](HWND box) {
            listed = MessageOf(box);
            PostClick(::GetDlgItem(box, IDOK));
        }});
        Drop(Window1->Button3, {In(dir, "a.txt"), In(dir, "gone.txt"), In(dir, "b.txt")});
        EXPECT_TRUE(
            WaitFor([&] { return beeps.count() == 2 && ::IsWindowEnabled(Window1->Handle()); }));
    }
    EXPECT_EQ(listed,
              "1 of 3 files was not converted:\n" + In(dir, "gone.txt") + ": File not found.");
    EXPECT_EQ(ReadBytes(In(dir, "a.txt")), cat);
    EXPECT_EQ(ReadBytes(In(dir, "b.txt")), cat);
    if (!Form1->CanUndo()) {
        std::cout << "No Recycle Bin here: the replaced files were removed\n";
        return;
    }
    Press('Z', {VK_CONTROL});
    EXPECT_EQ(ReadBytes(In(dir, "a.txt")), fxi);
    EXPECT_EQ(ReadBytes(In(dir, "b.txt")), fxi);
    EXPECT_EQ(beeps.count(), 3);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) { // no windows needed
        return RUN_ALL_TESTS();
    }
    TApplication application;
    application.CreateForms();
    FindWindows();
    return RUN_ALL_TESTS();
}
