#include "programwindow.h"

#include "Unit7.h"
#include "application.h"
#include "render.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

ProgramWindow::ProgramWindow(TForm7& form) : Form(form) {
    const auto* controls = new RenderedForm(this, form.Design);
    Panel1 = (*controls)[TForm7::Panel1];
    Button1 = (*controls)[TForm7::Button1];
    Button2 = (*controls)[TForm7::Button2];
    Button3 = (*controls)[TForm7::Button3];
    Button4 = (*controls)[TForm7::Button4];
    Memo1 = (*controls)[TForm7::Memo1];
    Memo2 = (*controls)[TForm7::Memo2];
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Closing hides the window; only the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    for (const TForm7::ClickEvent& event : TForm7::OnClick) {
        QPushButton* button = (*controls)[event.control];
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [&form, handler = event.handler] {
            Application->Run([&form, handler] { (form.*handler)(); });
        });
    }
}

// Return and Enter press a button only where it has the focus, as in the information windows.
void ProgramWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
