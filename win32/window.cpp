/*
 * Builds native windows from a FormDesign and keeps them laid out. The constructor creates the
 * window, then its controls in design order, and sets fonts and places for the monitor's
 * resolution. Messages enter at Procedure, which finds the object in the window's user data and
 * passes them to Handle; what Handle does not finish goes on to the virtual OnMessage. A control's
 * index in the design is also its index in controls_ and, with FirstControlId added, its id, so a
 * click finds its way back to OnClick. Font and layout work both rely on dpi_.
 */
#include "window.h"

#include "accessible.h"
#include "utf16.h"

#include <algorithm>
#include <commctrl.h>
#include <stdexcept>
#include <utility>

namespace {

constexpr wchar_t FormClass[] = L"VarnelForm"; // the installer finds a running Varnel by it
constexpr wchar_t PanelClass[] = L"VarnelPanel";
constexpr int FirstControlId = 100; // clear of IDOK, IDCANCEL and the other dialog ids
constexpr int IconId = 1;

// A panel: a raised frame whose buttons report their clicks to the window.
LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // A button reports to its parent, here the panel. Passed on unchanged, the click reaches
        // FormWindow::Handle with the same id as one from a button directly on the window.
        return ::SendMessageW(::GetParent(panel), message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(panel, &paint);
        RECT rect;
        ::GetClientRect(panel, &rect);
        ::DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
        ::EndPaint(panel, &paint);
        return 0;
    }
    default:
        return ::DefWindowProcW(panel, message, wParam, lParam);
    }
}

// A read-only text box also takes Ctrl+A, which selects all of its text.
LRESULT CALLBACK MemoProcedure(HWND memo, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if (message == WM_CHAR && wParam == 1) { // Ctrl+A
        ::SendMessageW(memo, EM_SETSEL, 0, -1);
        return 0;
    }
    return ::DefSubclassProc(memo, message, wParam, lParam);
}

// Registers both classes for the process. Only the form's atom is returned: it creates the
// windows, and FormWindow::Of compares against it.
ATOM RegisterClasses(WNDPROC formProcedure) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.lpfnWndProc = PanelProcedure;
    panel.hInstance = instance;
    panel.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    panel.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    panel.lpszClassName = PanelClass;
    ::RegisterClassExW(&panel);

    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = formProcedure;
    form.hInstance = instance;
    form.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IconId));
    form.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IconId), IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), 0));
    form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = FormClass;
    const ATOM atom = ::RegisterClassExW(&form);
    if (atom == 0) {
        throw std::runtime_error("RegisterClassExW failed");
    }
    return atom;
}

constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// Called for a font that matches; found carries the address of the bool in Installed.
int CALLBACK FoundFont(const LOGFONTW* /*font*/, const TEXTMETRICW* /*metrics*/, DWORD /*type*/,
                       LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0; // one is enough
}

// Whether a font of the family is installed.
bool Installed(std::string_view family) {
    LOGFONTW wanted{};
    // With this character set the family is looked for in all character sets, so a symbol font
    // counts too.
    wanted.lfCharSet = DEFAULT_CHARSET;
    // At most 31 characters are copied, so the last place of the zeroed array stays the
    // terminating null.
    Widen(family).copy(wanted.lfFaceName, LF_FACESIZE - 1);
    // A local type whose destructor gives the screen's device context back however the function is
    // left.
    struct ScreenDc {
        HDC dc = ::GetDC(nullptr);
        ~ScreenDc() { ::ReleaseDC(nullptr, dc); }
    } screen;
    bool found = false;
    ::EnumFontFamiliesExW(screen.dc, &wanted, FoundFont, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// A fixed-pitch design font asks for that pitch, so that where the family is missing the system
// stands in a fixed-pitch one and columns of text still line up; one with a stand-in of its own
// takes that.
HFONT MakeFont(const FontDesign& font, UINT dpi) {
    const DWORD pitch = font.family == FixedPitchFont.family ? FIXED_PITCH | FF_MODERN
                                                             : DEFAULT_PITCH | FF_DONTCARE;
    const std::string_view family =
        font.standIn.empty() || Installed(font.family) ? font.family : font.standIn;
    // The minus sign makes the height that of the characters themselves; a positive one would be
    // the height of the whole line cell and give smaller letters.
    return ::CreateFontW(-Scaled(font.height, int(dpi)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         pitch, Widen(family).c_str());
}

} // namespace

// Text boxes break lines at "\r\n" only. The text is expected with plain '\n' ends: "a\nb" becomes
// "a\r\nb", while a '\r' already there is kept and a second one added.
std::wstring WithLineEnds(const std::string& text) {
    std::string crlf;
    // Leaves room for one line end in 16 characters; text with shorter lines just makes the string
    // grow.
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return Widen(crlf);
}

std::string TextOf(HWND window) {
    // The extra character is for the null that GetWindowTextW writes. The length asked for may be
    // more than the text needs, so the count really copied sets the final size.
    std::wstring text(std::size_t(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(::GetWindowTextW(window, text.data(), int(text.size()))));
    return Narrow(text);
}

ATOM FormWindow::Class() {
    // Registered at the first use and once only, since a second registration of the same name
    // would fail. If it throws, the next call tries again.
    static const ATOM atom = RegisterClasses(Procedure);
    return atom;
}

// The user data is cleared first, so that the messages sent during DestroyWindow go to
// DefWindowProcW and not to an object that is being taken apart.
void FormWindow::WindowDeleter::operator()(HWND window) const {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

void CentreOver(HWND window, HWND over) {
    if (over == nullptr) {
        return;
    }
    RECT middle;
    RECT rect;
    ::GetWindowRect(over, &middle);
    ::GetWindowRect(window, &rect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(over, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcWork;
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // Centre on centre, then kept within the work area. Over a window from 100 to 500, one 200
    // wide starts at (100 + 500 - 200) / 2 = 200. One wider than the work area starts at its left
    // edge: the std::max keeps the upper limit from falling below the lower one, which std::clamp
    // does not allow.
    const LONG left = std::clamp((middle.left + middle.right - width) / 2, screen.left,
                                 std::max(screen.left, screen.right - width));
    const LONG top = std::clamp((middle.top + middle.bottom - height) / 2, screen.top,
                                std::max(screen.top, screen.bottom - height));
    ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window procedure takes this object from the window's first message (WM_NCCREATE), and
// window_ owns the window from then on.
FormWindow::FormWindow(const FormDesign& design, HWND owner) : design_(design) {
    // Made without a size, because the resolution is known only once the window is on a monitor.
    // The last argument is what Procedure picks up in WM_NCCREATE.
    const HWND made =
        ::CreateWindowExW(FormExStyle, MAKEINTATOM(Class()), Widen(design.caption).c_str(),
                          FormStyle, 0, 0, 0, 0, owner, nullptr, ::GetModuleHandleW(nullptr), this);
    if (made == nullptr) {
        throw std::runtime_error("CreateWindowExW failed for " + std::string(design.name));
    }
    // A panel has to come before the controls inside it, as Make needs the parent's handle. The
    // fonts are left null until ApplyDpi.
    for (const ControlDesign& control : design.controls) {
        controls_.push_back({&control, Make(control), nullptr});
    }

    // The design's place and size at the resolution of the monitor the window is on.
    const UINT dpi = ::GetDpiForWindow(made);
    // Tab follows the stacking order. Sending each control to the bottom in turn leaves the first
    // of tabOrder on top and the last one lowest.
    const FormLayout layout = LayOut(design, int(dpi));
    // Tab goes through each parent's controls in their order from the top.
    for (const std::size_t i : layout.tabOrder) {
        ::SetWindowPos(controls_[i].window, HWND_BOTTOM, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Before the window gets its size: the WM_SIZE that follows runs Arrange, which needs dpi_.
    ApplyDpi(dpi);
    // The layout's size is that of the inside. The frame is added around it, which moves left and
    // top below zero, so the outer size is taken as the differences: an inside 400 wide with
    // borders of 8 runs from -8 to 408, which is 416.
    RECT outer{0, 0, layout.width, layout.height};
    ::AdjustWindowRectExForDpi(&outer, FormStyle, FALSE, FormExStyle, dpi);
    ::SetWindowPos(made, nullptr, layout.left, layout.top, outer.right - outer.left,
                   outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The first control that takes Tab; WM_ACTIVATE gives it the focus when the window is first
    // activated.
    focus_ = ::GetNextDlgTabItem(made, nullptr, FALSE);
}

FormWindow::~FormWindow() = default;

// The form that hwnd is or lies in, at whatever depth. The class is checked before the user data
// is read, since in a window of another class that value need not be a FormWindow. Null for a null
// handle, a foreign window or a form already being destroyed.
FormWindow* FormWindow::Of(HWND hwnd) {
    const HWND root = hwnd != nullptr ? ::GetAncestor(hwnd, GA_ROOT) : nullptr;
    if (root == nullptr || ::GetClassLongPtrW(root, GCW_ATOM) != Class()) {
        return nullptr;
    }
    return reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
}

// The focused control shows its focus ring, and the buttons their underlined letters, from the
// start, not only once a key has been pressed.
void FormWindow::Show() {
    ::SendMessageW(window_.get(), WM_CHANGEUISTATE,
                   MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    ::ShowWindow(window_.get(), ::IsIconic(window_.get()) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window_.get());
    ::BringWindowToTop(window_.get());
}

void FormWindow::Hide() {
    ::ShowWindow(window_.get(), SW_HIDE);
}

HWND FormWindow::Make(const ControlDesign& control) {
    const HWND parent = control.parent ? Control(*control.parent) : window_.get();
    const wchar_t* windowClass = L"BUTTON";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (control.kind) {
    case ControlKind::Button:
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    case ControlKind::Panel:
        windowClass = PanelClass;
        exStyle = WS_EX_CONTROLPARENT; // Tab goes on into the panel's controls
        break;
    case ControlKind::Memo:
        windowClass = L"EDIT";
        exStyle = WS_EX_CLIENTEDGE;
        style |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL;
        if (control.readOnly) {
            style |= ES_READONLY;
        }
        if (control.scrollBars) { // and no wrapping
            style |= WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL;
        }
        break;
    }
    // The count of controls made so far is the index this one will get, so Make must run before
    // its entry is added: the fourth control, index 3, gets id 103.
    const int id = FirstControlId + int(controls_.size());
    const HWND made = ::CreateWindowExW(
        exStyle, windowClass, Widen(control.caption).c_str(), style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (made == nullptr) {
        throw std::runtime_error("CreateWindowExW failed for " + std::string(control.name));
    }
    if (!control.accessibleName.empty()) {
        SetAccessibleName(made, std::string(control.accessibleName));
    }
    if (control.kind == ControlKind::Memo) {
        ::SendMessageW(made, EM_SETLIMITTEXT, 0, 0); // as much text as there is
        if (control.readOnly) {
            ::SetWindowSubclass(made, MemoProcedure, 0, 0);
        }
    }
    return made;
}

// The fonts, places and sizes of the controls for the resolution dpi.
void FormWindow::ApplyDpi(UINT dpi) {
    // Set before anything else, because Arrange at the end lays out with it.
    dpi_ = dpi;
    // The fonts in use go once every control has its new one.
    Font windowFont(MakeFont(design_.font, dpi));
    std::vector<Font> replaced;
    for (Made& made : controls_) {
        const ControlDesign& control = *made.design;
        // A control without a font of its own keeps null here and is given the window's font,
        // which font_ alone owns.
        Font font(control.font.family.empty() ? nullptr : MakeFont(control.font, dpi));
        ::SendMessageW(made.window, WM_SETFONT,
                       reinterpret_cast<WPARAM>(font ? font.get() : windowFont.get()), TRUE);
        // WM_SETFONT hands over no ownership and the control goes on drawing with the handle, so
        // the object has to be kept for as long as the control uses it.
        replaced.push_back(std::exchange(made.font, std::move(font)));
    }
    replaced.push_back(std::exchange(font_, std::move(windowFont)));
    Arrange();
}

// Every control where the layout for the window's present inside puts it.
void FormWindow::Arrange() {
    // Its left and top are zero, so right and bottom are the width and height.
    RECT inside;
    ::GetClientRect(window_.get(), &inside);
    const FormLayout layout = LayOut(design_, int(dpi_), inside.right, inside.bottom);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        // MoveWindow counts from the parent's inside, so the place of a control in a panel is
        // relative to the panel.
        const Rect& place = layout.controls[i];
        ::MoveWindow(controls_[i].window, place.left, place.top, place.width, place.height, TRUE);
    }
}

LRESULT CALLBACK FormWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* made =
            static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        // From here a constructor that throws, say because a control cannot be made, still
        // destroys the window.
        made->window_.reset(hwnd);
    }
    auto* window = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages can come before WM_NCCREATE, and after the user data was cleared; no object may be
    // touched for them.
    if (window == nullptr) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) { // destroyed by Windows: nothing left to destroy
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // Let go without the deleter, which would destroy a window already on its way out. This
        // happens, for example, when the owner is destroyed and takes its owned windows along.
        static_cast<void>(window->window_.release());
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return window->Handle(message, wParam, lParam);
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            // Ids below 100 are not controls of the design. Escape arrives as IDCANCEL, 2, with a
            // high word equal to BN_CLICKED; its index of -98 fails the test, and the message goes
            // on to OnMessage, where HiddenOnClose acts on it.
            const int index = int(LOWORD(wParam)) - FirstControlId;
            if (index >= 0 && index < int(controls_.size())) {
                OnClick(std::size_t(index));
                return 0;
            }
        }
        break;
    case WM_ACTIVATE:
        // The focused control is kept while the window is inactive and gets the focus back.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus != nullptr && ::IsChild(window_.get(), focus)) {
                focus_ = focus;
            }
        } else if (HIWORD(wParam) == 0) {
            // The high word is nonzero for a minimized window, which gets no focus. The remembered
            // control may be gone by now, so the first one that takes Tab stands in.
            if (focus_ == nullptr || !::IsWindow(focus_)) {
                focus_ = ::GetNextDlgTabItem(window_.get(), nullptr, FALSE);
            }
            ::SetFocus(focus_);
            // DefWindowProcW would set the focus to the window itself, and the keyboard would no
            // longer reach the control.
            return 0;
        }
        break;
    case WM_NEXTDLGCTL: { // a multi-line text box passes Tab on to the window
        const HWND focus = ::GetFocus();
        // The message has two forms: with a nonzero low word in lParam, wParam is the control to
        // go to; otherwise wParam tells the direction, zero for the next control and nonzero for
        // the previous one.
        const HWND next = LOWORD(lParam) != 0
                              ? reinterpret_cast<HWND>(wParam)
                              : ::GetNextDlgTabItem(window_.get(), focus, wParam != 0);
        // Text is selected on arrival, as in a dialog, in controls that say they take EM_SETSEL.
        if (next != nullptr) {
            if ((::SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
                ::SendMessageW(next, EM_SETSEL, 0, -1);
            }
            ::SetFocus(next);
        }
        return 0;
    }
    case DM_GETDEFID: { // Return presses the focused button, and no other
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window_.get(), focus) &&
            (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON) != 0) {
            // The id goes in the low word, and DC_HASDEFID in the high word says that there is
            // one. With the focus in a text box the answer is 0, no default button.
            return MAKELRESULT(::GetDlgCtrlID(focus), DC_HASDEFID);
        }
        return 0;
    }
    // A read-only text box asks for its colours with this message, as static text does, and would
    // otherwise be drawn on the grey of the window.
    case WM_CTLCOLORSTATIC: { // a read-only text box in the colours of any text box
        const auto control = reinterpret_cast<HWND>(lParam);
        const auto found = std::find_if(controls_.begin(), controls_.end(), [&](const Made& made) {
            return made.window == control && made.design->kind == ControlKind::Memo;
        });
        if (found != controls_.end()) {
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
            // A system brush, which nobody has to delete.
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    }
    case WM_SIZE:
        Arrange();
        break;
    case WM_DPICHANGED: {
        // The suggested frame is applied first. The WM_SIZE it causes still arranges for the old
        // dpi_, so ApplyDpi has to follow and lay everything out again with the new value.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_.get(), nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyDpi(HIWORD(wParam));
        return 0;
    }
    default:
        break;
    }
    // While the constructor runs, this call reaches FormWindow's own OnMessage; a derived class
    // sees messages only once its own construction has begun.
    return OnMessage(message, wParam, lParam);
}

// The end of the chain: an override passes on here what it does not handle, or the window loses
// its default behaviour.
LRESULT FormWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window_.get(), message, wParam, lParam);
}

LRESULT HiddenOnClose::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        Hide();
        // Not passed on, since DefWindowProcW would destroy the window. Hidden, it keeps its
        // controls and their text for the next Show.
        return 0;
    case WM_COMMAND: // Escape
        if (LOWORD(wParam) == IDCANCEL) {
            Hide();
            return 0;
        }
        break;
    default:
        break;
    }
    return FormWindow::OnMessage(message, wParam, lParam);
}
