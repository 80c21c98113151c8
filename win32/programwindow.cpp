#include "programwindow.h"

#include "Unit7.h"
#include "application.h"

// Owned by the main window, which is made first: in front of it, and without a taskbar button of
// its own.
ProgramWindow::ProgramWindow(TForm7& form)
    : HiddenOnClose(form.Design, Application->MainForm()->Handle()), Form(form),
      Panel1(Control(TForm7::Panel1)), Button1(Control(TForm7::Button1)),
      Button2(Control(TForm7::Button2)), Button3(Control(TForm7::Button3)),
      Button4(Control(TForm7::Button4)), Memo1(Control(TForm7::Memo1)),
      Memo2(Control(TForm7::Memo2)) {}

void ProgramWindow::OnClick(std::size_t control) {
    for (const TForm7::ClickEvent& event : TForm7::OnClick) {
        if (event.control.index == control) {
            Application->Run([this, handler = event.handler] { (Form.*handler)(); });
        }
    }
}
