#include "application.h"

#include "Unit1.h"
#include "filedialog.h"
#include "infoform.h"
#include "utf16.h"

#include <commctrl.h>

TApplication* Application = nullptr;

namespace {

std::string ProgramFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (length < name.size()) {
            name.resize(length);
            return Narrow(name);
        }
        name.resize(name.size() * 2);
    }
}

// Disables every enabled window of the program but one while it exists, and enables them again
// when it goes, the window that was active last active again.
class ModalState {
  public:
    explicit ModalState(HWND except) : except_(except), active_(::GetActiveWindow()) {
        ::EnumThreadWindows(::GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this));
        for (const HWND window : disabled_) {
            ::EnableWindow(window, FALSE);
        }
    }
    ~ModalState() {
        for (const HWND window : disabled_) {
            ::EnableWindow(window, TRUE);
        }
        if (active_ != nullptr && ::IsWindowVisible(active_)) {
            ::SetForegroundWindow(active_);
            ::SetActiveWindow(active_);
        }
    }
    ModalState(const ModalState&) = delete;
    ModalState& operator=(const ModalState&) = delete;

  private:
    static BOOL CALLBACK Collect(HWND window, LPARAM self) {
        auto* state = reinterpret_cast<ModalState*>(self);
        if (window != state->except_ && ::IsWindowEnabled(window)) {
            state->disabled_.push_back(window);
        }
        return TRUE;
    }

    HWND except_;
    HWND active_;
    std::vector<HWND> disabled_;
};

// Escape and the close box of the question answer No, also where the task dialog does not honour
// TDF_ALLOW_DIALOG_CANCELLATION for want of a Cancel button (Wine).
LRESULT CALLBACK EscapeMeansNo(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
        ::PostMessageW(box, TDM_CLICK_BUTTON, IDNO, 0);
        return 0;
    }
    return ::DefSubclassProc(box, message, wParam, lParam);
}

HRESULT CALLBACK OnQuestion(HWND box, UINT notification, WPARAM, LPARAM, LONG_PTR) {
    if (notification == TDN_CREATED) {
        ::SetWindowSubclass(box, EscapeMeansNo, 0, 0);
        CentreOver(box, ::GetWindow(box, GW_OWNER));
    }
    return S_OK;
}

// The owner of the boxes, so that they and the program share one taskbar button.
HWND OwnerOfBoxes() {
    const FormWindow* main = Application != nullptr ? Application->MainForm() : nullptr;
    return main != nullptr && ::IsWindowVisible(main->Handle()) ? main->Handle() : nullptr;
}

} // namespace

TApplication::TApplication() : title_(ApplicationTitle(ProgramFile())) {
    Application = this;
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
}

TApplication::~TApplication() {
    DestroyForms();
    Application = nullptr;
}

// Keys for a window of the program go through the dialog navigation first.
void TApplication::Dispatch(MSG& message) {
    if (FormWindow* window = FormWindow::Of(message.hwnd)) {
        if (::IsDialogMessageW(window->Handle(), &message)) {
            return;
        }
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

int TApplication::MessageLoop() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        Dispatch(message);
    }
    return int(message.wParam);
}

bool TApplication::ProcessMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            return false;
        }
        Dispatch(message);
    }
    return true;
}

bool TApplication::Execute(TOpenDialog& dialog) {
    return RunFileDialog(MainForm() != nullptr ? MainForm()->Handle() : nullptr, dialog);
}

// Modal to the whole program, and the window that was active is active again afterwards.
void TApplication::ShowError(const std::string& text) {
    const ModalState modal(nullptr);
    ::MessageBoxW(OwnerOfBoxes(), Widen(text).c_str(), Widen(title_).c_str(),
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// A task dialog, since a message box with Yes and No does not let Escape answer.
bool TApplication::Ask(const std::string& question) {
    const std::wstring title = Widen(title_);
    const std::wstring text = Widen(question);
    const std::wstring yes = Widen(YesCaption);
    const std::wstring no = Widen(NoCaption);
    const TASKDIALOG_BUTTON buttons[] = {{IDYES, yes.c_str()}, {IDNO, no.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = OwnerOfBoxes();
    config.dwFlags =
        TDF_ALLOW_DIALOG_CANCELLATION | TDF_USE_HICON_MAIN | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.hMainIcon = ::LoadIconW(nullptr, IDI_QUESTION);
    config.pszContent = text.c_str();
    config.cButtons = UINT(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = IDNO;
    config.pfCallback = OnQuestion;
    const ModalState modal(nullptr);
    int answer = IDNO;
    if (FAILED(::TaskDialogIndirect(&config, &answer, nullptr, nullptr))) {
        return false;
    }
    return answer == IDYES;
}

void TApplication::ShowWindow(TForm& form) {
    Window(form)->Show();
}

// Runs the messages of the program until the window is closed, every other window disabled.
void TApplication::ShowModal(TForm& form) {
    FormWindow* window = Window(form);
    const ModalState modal(window->Handle());
    window->Show();
    MSG message;
    while (::IsWindowVisible(window->Handle())) {
        if (::GetMessageW(&message, nullptr, 0, 0) <= 0) {
            ::PostQuitMessage(int(message.wParam)); // for the loop outside
            window->Hide();
            break;
        }
        Dispatch(message);
    }
}

void TApplication::CloseWindow(TForm& form) {
    ::SendMessageW(Window(form)->Handle(), WM_CLOSE, 0, 0);
}

void TApplication::SetText(TForm& form, MemoRef memo, const std::string& text) {
    ::SetWindowTextW(Window(form)->Control(memo), WithLineEnds(text).c_str());
}

void TApplication::Beep() {
    Sound();
}
