#include "programwindow.h"

#include "Unit7.h"
#include "application.h"
#include "render.h"

#include <QFrame>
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
    for (const TForm7::ClickEvent& event : TForm7::OnClick) {
        QPushButton* button = (*controls)[event.control];
        connect(button, &QPushButton::clicked, this, [&form, handler = event.handler] {
            Application->Run([&form, handler] { (form.*handler)(); });
        });
    }
}
