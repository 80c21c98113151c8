#include "infoform.h"

FormDesign InfoFormDesign(const InfoFormLayout& layout) {
    FormDesign design{layout.name,  layout.caption, layout.left, layout.top,
                      layout.width, layout.height,  WindowFont,  {}};
    const int width = design.ClientWidth();
    const int height = design.ClientHeight();
    const int panelHeight = 41;
    design.controls = {
        {ControlKind::Panel,
         "Panel1",
         "",
         0,
         height - panelHeight,
         width,
         panelHeight,
         0,
         {},
         Align::Bottom},
        {ControlKind::Button, "Button1", layout.buttonCaption, layout.buttonLeft, 8, 75, 25, 0,
         "Panel1"},
        {ControlKind::Memo,
         "Memo1",
         "",
         0,
         0,
         width,
         height - panelHeight,
         1,
         {},
         Align::Client,
         layout.fixedPitchText ? FixedPitchFont : FontDesign{},
         true,
         true},
    };
    return design;
}

TInfoForm::TInfoForm(Desktop& desktop, const FormDesign& design, TextMaker makeText)
    : TForm(design), desktop_(desktop), makeText_(makeText) {}

const std::string& TInfoForm::Text() const {
    if (!text_) {
        text_ = makeText_();
    }
    return *text_;
}

void TInfoForm::Button1Click() {
    desktop_.CloseWindow(*this);
}
