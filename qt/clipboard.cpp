// The clipboard of the Qt front end: Qt's, which holds its text as UTF-16 already.
#include "application.h"

#include <QClipboard>

std::u16string TApplication::ClipboardText() {
    const QString text = clipboard()->text();
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

void TApplication::SetClipboardText(const std::u16string& text) {
    clipboard()->setText(QString::fromUtf16(text.data(), qsizetype(text.size())));
}
