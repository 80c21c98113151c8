#include "application.h"

#include "filedialog.h"

#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(QString::fromStdString(ApplicationTitle(applicationFilePath().toStdString()))) {
    Application = this;
    setWindowIcon(QIcon(QStringLiteral(":/varnel.svg")));
    // The windows are designed in fonts of another system; use metric-compatible ones where
    // those are missing.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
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

void TApplication::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, title_, QString::fromStdString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool TApplication::Ask(const std::string& question) {
    QMessageBox box(QMessageBox::Question, title_, QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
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

void TApplication::Beep() {
    QApplication::beep();
}
