#include "application.h"

#include "filedialog.h"
#include "render.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(QString::fromStdString(ApplicationTitle(applicationFilePath().toStdString()))) {
    Application = this;
    // The windows are designed in fonts of another system; use metric-compatible ones where
    // those are missing.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

void TApplication::SetIcon() {
    setWindowIcon(QIcon(QStringLiteral(":/varnel.svg")));
}

TApplication::~TApplication() {
    DestroyForms();
    Application = nullptr;
}

bool TApplication::Execute(TOpenDialog& dialog) {
    FileDialog*& made = dialogs_[&dialog];
    if (made == nullptr) {
        made = new FileDialog(dialog, MainForm());
    }
    return made->Execute(dialog);
}

namespace {

// A box sized to its text would cut its caption short in the title bar ("va…el"). The bar's
// font is the desktop's, often bold and larger than the text's, many desktops centre the caption,
// and a side of the bar may hold four buttons of the bar's height.
void FitCaption(QMessageBox& box) {
    QFont font = box.font();
    font.setBold(true);
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.25);
    } else {
        font.setPixelSize(font.pixelSize() * 5 / 4);
    }
    const int caption = QFontMetrics(font).horizontalAdvance(box.windowTitle());
    const int buttons = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(caption + 2 * buttons, 0, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

void TApplication::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, title_, QString::fromStdString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    FitCaption(box);
    box.exec();
}

bool TApplication::Ask(const std::string& question) {
    QMessageBox box(QMessageBox::Question, title_, QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    FitCaption(box);
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8(YesCaption.data(), YesCaption.size()));
    box.button(QMessageBox::No)->setText(QString::fromUtf8(NoCaption.data(), NoCaption.size()));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TApplication::ShowWindow(TForm& form) {
    QWidget* window = Window(form);
    window->show();
    window->raise();
    window->activateWindow();
}

void TApplication::ShowModal(TForm& form) {
    if (auto* dialog = qobject_cast<QDialog*>(Window(form))) {
        dialog->exec();
    }
}

void TApplication::CloseWindow(TForm& form) {
    Window(form)->close();
}

void TApplication::SetText(TForm& form, MemoRef memo, const std::string& text) {
    const QString name = DesignText(form.Design.Control(memo).name);
    if (auto* box = Window(form)->findChild<QPlainTextEdit*>(name)) {
        box->setPlainText(DesignText(text));
    }
}

void TApplication::Beep() {
    Sound(SuccessSound);
}
