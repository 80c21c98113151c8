#include "infowindow.h"

#include "application.h"
#include "infoform.h"
#include "render.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

InfoWindow::InfoWindow(TInfoForm& form) : Form(form) {
    const auto* controls = new RenderedForm(this, form.Design);
    Panel1 = (*controls)[TInfoForm::Panel1];
    Button1 = (*controls)[TInfoForm::Button1];
    Memo1 = (*controls)[TInfoForm::Memo1];
    connect(Button1, &QPushButton::clicked, this,
            [&form] { Application->Run([&form] { form.Button1Click(); }); });
}

// The text is made and laid out when the window is first shown, not while the program starts.
void InfoWindow::showEvent(QShowEvent* event) {
    if (Memo1->document()->isEmpty()) {
        Memo1->setPlainText(QString::fromStdString(Form.Text()));
    }
    QDialog::showEvent(event);
}
