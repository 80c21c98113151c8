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

constexpr const char* NoMemory = "Not enough memory for the clipboard; nothing was converted.";
constexpr const char* NotWritten = "The clipboard could not be written.";

// Memory for the clipboard holding a copy of size bytes from data.
Global Filled(const void* data, std::size_t size) {
    Global memory(::GlobalAlloc(GMEM_MOVEABLE, size));
    const Locked at(memory.get());
    if (at.At() == nullptr) {
        throw std::runtime_error(NoMemory);
    }
    std::memcpy(at.At(), data, size);
    return memory;
}

// A copy of the clipboard's text, for it to take back should it not take the new text; none where
// it holds no text.
Global CopyOf(HANDLE data) {
    const Locked text(data);
    return data == nullptr || text.At() == nullptr ? nullptr
                                                   : Filled(text.At(), ::GlobalSize(data));
}

// Gives the clipboard the memory, which is then the clipboard's.
bool Give(Global& memory) {
    if (memory == nullptr || ::SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) {
        return false;
    }
    memory.release();
    return true;
}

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

// The new text is made, and the old one copied, before the clipboard is emptied, so that running
// short of memory leaves the old text in place; should the clipboard not take the new text, it
// takes the old one back.
void TApplication::SetClipboardText(const std::u16string& text) {
    Global memory = Filled(text.c_str(), (text.size() + 1) * sizeof(char16_t));
    const OpenedClipboard open(MainForm()->Handle());
    Global old = CopyOf(::GetClipboardData(CF_UNICODETEXT));
    if (!::EmptyClipboard()) {
        throw std::runtime_error(NotWritten);
    }
    if (!Give(memory)) {
        Give(old);
        throw std::runtime_error(NotWritten);
    }
}
