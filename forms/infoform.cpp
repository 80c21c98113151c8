#include "infoform.h"

#include "toolkit.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInfoForm::TInfoForm(const InfoFormLayout& layout, const QString& text) {
    setWindowTitle(QString::fromLatin1(layout.caption));
    SetDesignWindowGeometry(this, layout.left, layout.top, layout.width, layout.height);
    setBackgroundRole(QPalette::Button);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 13));
    // Closing hides the window; only the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Created in tab order: the panel's button, then the text box.
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedHeight(Scaled(41));
    Button1 = new QPushButton(QString::fromLatin1(layout.buttonCaption), Panel1);
    SetDesignGeometry(Button1, layout.buttonLeft, 8, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TInfoForm::Button1Click);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setTabChangesFocus(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (layout.fixedPitchText) {
        Memo1->setFont(DesignFont(QStringLiteral("Courier New"), 13));
    }
    Memo1->setPlainText(text);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Memo1);
    column->addWidget(Panel1);
    setTabOrder(Button1, Memo1);
    Button1->setFocus();
}

void TInfoForm::ShowWindow() {
    show();
    raise();
    activateWindow();
}

int TInfoForm::ShowModal() {
    return exec();
}

void TInfoForm::Button1Click() {
    close();
}
