#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "convert.h"
#include "toolkit.h"

#include <QCloseEvent>
#include <QFile>
#include <QPushButton>

TForm1* Form1 = nullptr;

namespace {

QPushButton* MakeButton(QWidget* form, const char* caption, int top) {
    auto* button = new QPushButton(QString::fromLatin1(caption), form);
    SetDesignGeometry(button, 40, top, 177, 25);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TForm1::TForm1() {
    setWindowTitle(QStringLiteral("Varnel v2"));
    SetDesignWindowGeometry(this, 241, 104, 269, 317);
    setBackgroundRole(QPalette::Button);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 13));

    Button2 = MakeButton(this, "Help on using this program", 8);
    Button4 = MakeButton(this, "Help on Lists and Matrices", 40);
    Button5 = MakeButton(this, "View Limitations", 72);
    Button6 = MakeButton(this, "Ascii codes Information", 104);
    Button7 = MakeButton(this, "View Source Code", 136);
    Button1 = MakeButton(this, "CAT text -> FXI text", 200);
    Button3 = MakeButton(this, "FXI text -> CAT text", 240);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, Button6);
    setTabOrder(Button6, Button7);
    Button1->setFocus();

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->Filter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    OpenDialog1->DefaultExt = QStringLiteral("*.txt");

    connect(Button1, &QPushButton::clicked, this,
            Application->Guarded(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this,
            Application->Guarded(this, &TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this,
            Application->Guarded(this, &TForm1::Button3Click));
    connect(Button4, &QPushButton::clicked, this,
            Application->Guarded(this, &TForm1::Button4Click));
    connect(Button5, &QPushButton::clicked, this,
            Application->Guarded(this, &TForm1::Button5Click));
    connect(Button6, &QPushButton::clicked, this,
            Application->Guarded(this, &TForm1::Button6Click));
    connect(Button7, &QPushButton::clicked, this,
            Application->Guarded(this, &TForm1::Button7Click));
}

void TForm1::Button1Click() {
    if (OpenDialog1->Execute()) {
        ConvertCatToFxi(QFile::encodeName(OpenDialog1->FileName).toStdString());
    }
}

void TForm1::Button3Click() {
    if (OpenDialog1->Execute()) {
        ConvertFxiToCat(QFile::encodeName(OpenDialog1->FileName).toStdString());
    }
}

void TForm1::Button2Click() {
    Form2->ShowWindow();
}
void TForm1::Button4Click() {
    Form3->ShowModal();
}
void TForm1::Button5Click() {
    Form4->ShowWindow();
}
void TForm1::Button6Click() {
    Form6->ShowWindow();
}
void TForm1::Button7Click() {
    Form5->ShowWindow();
}

// The main window's close box, system menu or Alt+F4 end the program, whatever else is open.
void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}
