#include "Unit5.h"

#include <QFile>

TForm5* Form5 = nullptr;

namespace {

// The sources that the window shows, embedded when the program is built.
const char* const Sources[] = {
    "conversion/tokens.h",    "conversion/tokens.cpp", "conversion/translate.cpp",
    "conversion/convert.cpp", "forms/Unit1.cpp",
};

QString SourceText() {
    QString text;
    for (const char* name : Sources) {
        QFile file(QStringLiteral(":/source/") + QString::fromLatin1(name));
        file.open(QIODevice::ReadOnly);
        text +=
            QStringLiteral("// ---- ") + QString::fromLatin1(name) + QStringLiteral(" ----\n\n");
        text += QString::fromUtf8(file.readAll());
        text += u'\n';
    }
    return text;
}

} // namespace

TForm5::TForm5() : TInfoForm({"Source Code", 192, 121, 544, 375, true, "&OK", 216}, SourceText()) {}
