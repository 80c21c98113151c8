#include "infoform.h"

FormDesign InfoFormDesign(const InfoFormLayout& layout) {
    FormDesign design{.name = layout.name,
                      .caption = layout.caption,
                      .left = layout.left,
                      .top = layout.top,
                      .width = layout.width,
                      .height = layout.height,
                      .font = WindowFont};
    const int width = design.ClientWidth();
    const int height = design.ClientHeight();
    const int panelHeight = BottomPanel(width, height).height;
    // In the order of TInfoForm's refs.
    design.controls = {
        BottomPanel(width, height),
        {.kind = ControlKind::Button,
         .name = "Button1",
         .caption = layout.buttonCaption,
         .left = layout.buttonLeft,
         .top = 8,
         .width = 75,
         .height = 25,
         .tabOrder = 0,
         .parent = TInfoForm::Panel1},
        {.kind = ControlKind::Memo,
         .name = "Memo1",
         .left = 0,
         .top = 0,
         .width = width,
         .height = height - panelHeight,
         .tabOrder = 1,
         .align = Align::Client,
         .font = layout.fixedPitchText ? FixedPitchFont : FontDesign{},
         .readOnly = true,
         .scrollBars = true,
         .accessibleName = layout.caption},
    };
    return design;
}

TInfoForm::TInfoForm(Desktop& desktop, const FormDesign& design, TextMaker makeText)
    : TForm(design), desktop_(desktop), makeText_(makeText) {}

const std::string& TInfoForm::Text() const {
    // The text is made once and then kept. If makeText_ throws, text_ stays empty and the next
    // call tries again.
    if (!text_) {
        text_ = makeText_();
    }
    return *text_;
}

void TInfoForm::Button1Click() {
    // The window is only hidden, so the form and its text remain for the next showing.
    desktop_.CloseWindow(*this);
}
