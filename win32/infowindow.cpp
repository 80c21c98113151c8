#include "infowindow.h"

#include "application.h"
#include "infoform.h"
#include "utf16.h"

// Owned by the main window, which is made first: in front of it, and without a taskbar button of
// its own.
InfoWindow::InfoWindow(TInfoForm& form)
    : HiddenOnClose(form.Design, Application->MainForm()->Handle()), Form(form),
      Panel1(Control(TInfoForm::Panel1)), Button1(Control(TInfoForm::Button1)),
      Memo1(Control(TInfoForm::Memo1)) {
    ::SetWindowTextW(Memo1, WithLineEnds(form.Text()).c_str());
}

void InfoWindow::OnClick(std::size_t control) {
    if (control == TInfoForm::Button1.index) {
        Application->Run([this] { Form.Button1Click(); });
    }
}
