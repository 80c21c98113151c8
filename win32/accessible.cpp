/*
 * Puts a subclass procedure on a control that answers the accessibility request WM_GETOBJECT for
 * its client area with a wrapper around the system's accessible object. The wrapper answers for
 * the control's own name and passes the other calls on. The name is a heap string whose address
 * travels as the subclass data: it is handed over when the subclass is installed, copied into each
 * wrapper, and deleted at WM_NCDESTROY. Wrappers are counted by reference, so a client may keep
 * one longer than the control and its string exist.
 */
#include "accessible.h"

#include "utf16.h"

#include <commctrl.h>
#include <memory>
#include <oleacc.h>
#include <utility>

namespace {

// The interfaces by __uuidof: an IID_ constant would be taken from the import library of oleacc.dll
// where that is linked first, which holds no such data.
struct Releaser {
    // A COM object is given up by Release, never by delete: others may still hold references to
    // it.
    void operator()(IUnknown* object) const { object->Release(); }
};

// The system's accessible object of a control with another name: every question but the name of
// the control itself goes to the system's object.
class NamedAccessible final : public IAccessible {
  public:
    // Takes over the caller's reference to standard without an AddRef, so the caller must not
    // release it as well. standard must not be null, since the forwarding methods call through it
    // unchecked.
    NamedAccessible(IAccessible* standard, std::wstring name)
        : standard_(standard), name_(std::move(name)) {}
    NamedAccessible(const NamedAccessible&) = delete;
    NamedAccessible& operator=(const NamedAccessible&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // These three form a single line of inheritance, so one pointer serves for each of them.
        // Answering them here keeps a client that asks again for IAccessible on this object and
        // its name.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) ||
            iid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            // The reference handed out is the caller's, to be ended by its own Release.
            AddRef();
            return S_OK;
        }
        return standard_->QueryInterface(iid, object); // IOleWindow, IEnumVARIANT and the like
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(::InterlockedIncrement(&count_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is judged by the value the decrement returned. Reading count_ again could see
        // another thread's change or, after the delete, freed memory.
        const LONG left = ::InterlockedDecrement(&count_);
        if (left == 0) {
            delete this;
        }
        return ULONG(left);
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        // The type is tested first, as lVal has meaning only for VT_I4. CHILDID_SELF is 0, so a
        // child of VT_I4 with 0 is the control itself, while one with 1 is a part of it and goes
        // to the system's object.
        if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) {
            return standard_->get_accName(child, name);
        }
        if (name == nullptr) {
            return E_POINTER;
        }
        *name = ::SysAllocString(name_.c_str());
        // An empty name still gives a string of length 0, not null, so null here means that memory
        // ran out. The caller frees the string.
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, argument);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    // Leaves name_ untouched: get_accName goes on giving the name set at construction.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

  private:
    ~NamedAccessible() = default; // by Release only

    std::unique_ptr<IAccessible, Releaser> standard_;
    // A copy of its own, since the control's string is deleted with the control while clients may
    // still hold this object.
    std::wstring name_;
    // Starts at 1 for whoever creates the object, who owes one Release; a first AddRef makes it 2.
    LONG count_ = 1;
};

// Answers the question for the control's accessible object with one of that name; the name lives
// as long as the control.
LRESULT CALLBACK NamedProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR id, DWORD_PTR data) {
    auto* name = reinterpret_cast<std::wstring*>(data);
    // Object ids are negative 32-bit numbers, OBJID_CLIENT being -4. Cutting lParam to a LONG
    // makes the comparison hold in a 64-bit program however the upper half is filled.
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
        IAccessible* standard = nullptr;
        // Should this fail, the message falls through to the default handling and the control
        // keeps its usual answer.
        if (SUCCEEDED(::CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&standard)))) {
            // Holds the creator's reference until the result has been made. Its Release on return
            // destroys the object only if nobody else has taken a reference by then.
            const std::unique_ptr<IAccessible, Releaser> named(
                new NamedAccessible(standard, *name));
            return ::LresultFromObject(__uuidof(IAccessible), wParam, named.get());
        }
    }
    // The last message a window receives, so no later request can reach the deleted string. The
    // message itself still goes on to the default handling below, which does not use the string.
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(control, NamedProcedure, id);
        delete name;
    }
    return ::DefSubclassProc(control, message, wParam, lParam);
}

} // namespace

// Call it on the thread that made the control, as a window cannot be subclassed from another
// thread.
void SetAccessibleName(HWND control, const std::string& name) {
    // On the heap, because the subclass procedure reads the string long after this call has
    // returned. If the subclass is not installed, owned frees it here and the control keeps the
    // system's name.
    auto owned = std::make_unique<std::wstring>(Widen(name));
    if (::SetWindowSubclass(control, NamedProcedure, 0, reinterpret_cast<DWORD_PTR>(owned.get()))) {
        static_cast<void>(owned.release()); // the control's now, until it goes
    }
}
