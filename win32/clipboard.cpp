// The clipboard of the Win32 front end: its UTF-16 text (CF_UNICODETEXT), which Windows makes from
// the text of a program that put its text there in the ANSI code page, and back.
#include "application.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace {

// Another program may hold the clipboard open for a moment; this long it is waited for.
constexpr int OpenAttempts = 20;
constexpr DWORD OpenRetryMilliseconds = 25;

class OpenedClipboard {
  public:
    explicit OpenedClipboard(HWND owner) {
        for (int attempt = 1; !::OpenClipboard(owner); ++attempt) {
            if (attempt == OpenAttempts) {
                throw std::runtime_error(
                    "Another program holds the clipboard open; nothing was converted.");
            }
            ::Sleep(OpenRetryMilliseconds);
        }
    }
    ~OpenedClipboard() { ::CloseClipboard(); }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

class Locked {
  public:
    explicit Locked(HGLOBAL memory) : memory_(memory), at_(::GlobalLock(memory)) {}
    ~Locked() {
        if (at_ != nullptr) {
            ::GlobalUnlock(memory_);
        }
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    void* At() const { return at_; }

  private:
    HGLOBAL memory_;
    void* at_;
};

struct GlobalDeleter {
    void operator()(HGLOBAL memory) const { ::GlobalFree(memory); }
};
using Global = std::unique_ptr<std::remove_pointer_t<HGLOBAL>, GlobalDeleter>;

} // namespace

std::u16string TApplication::ClipboardText() {
    const OpenedClipboard open(MainForm()->Handle());
    const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) {
        return {};
    }
    const Locked text(data);
    if (text.At() == nullptr) {
        return {};
    }
    // Up to its terminator, within the memory it came in.
    const std::u16string_view whole(static_cast<const char16_t*>(text.At()),
                                    ::GlobalSize(data) / sizeof(char16_t));
    return std::u16string(whole.substr(0, whole.find(u'\0')));
}

// The memory is filled before the clipboard is opened and emptied, so that running short of it
// leaves the old text in place.
void TApplication::SetClipboardText(const std::u16string& text) {
    const std::size_t size = (text.size() + 1) * sizeof(char16_t);
    Global memory(::GlobalAlloc(GMEM_MOVEABLE, size));
    {
        const Locked at(memory.get());
        if (at.At() == nullptr) {
            throw std::runtime_error("Not enough memory for the clipboard; nothing was converted.");
        }
        std::memcpy(at.At(), text.c_str(), size);
    }
    const OpenedClipboard open(MainForm()->Handle());
    if (!::EmptyClipboard() || ::SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) {
        throw std::runtime_error("The clipboard could not be written.");
    }
    memory.release(); // the clipboard's now
}
