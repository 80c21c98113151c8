#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "convert.h"

TForm1* Form1 = nullptr;

namespace {

ControlDesign MainButton(std::string_view name, std::string_view caption, int top, int tabOrder) {
    return {ControlKind::Button, name, caption, 40, top, 177, 25, tabOrder};
}

const FormDesign Form1Design{
    "Form1",
    "Varnel v2",
    241,
    104,
    269,
    317,
    WindowFont,
    {
        MainButton("Button2", "Help on using this program", 8, 1),
        MainButton("Button4", "Help on Lists and Matrices", 40, 3),
        MainButton("Button5", "View Limitations", 72, 4),
        MainButton("Button6", "Ascii codes Information", 104, 5),
        MainButton("Button7", "View Source Code", 136, 6),
        MainButton("Button1", "CAT text -> FXI text", 200, 0),
        MainButton("Button3", "FXI text -> CAT text", 240, 2),
    },
};

} // namespace

const std::array<TForm1::ClickEvent, 7> TForm1::OnClick = {{
    {"Button1", &TForm1::Button1Click},
    {"Button2", &TForm1::Button2Click},
    {"Button3", &TForm1::Button3Click},
    {"Button4", &TForm1::Button4Click},
    {"Button5", &TForm1::Button5Click},
    {"Button6", &TForm1::Button6Click},
    {"Button7", &TForm1::Button7Click},
}};

const std::array<TForm1::DropEvent, 2> TForm1::OnDragDrop = {{
    {"Button1", &TForm1::Button1DragDrop},
    {"Button3", &TForm1::Button3DragDrop},
}};

TForm1::TForm1(Desktop& desktop)
    : TForm(Form1Design), OpenDialog1("Text Files (*.txt)|*.txt|All Files (*.*)|*.*", "*.txt",
                                      ofHideReadOnly | ofExtensionDifferent | ofPathMustExist |
                                          ofFileMustExist | ofEnableSizing),
      desktop_(desktop) {}

std::string ConfirmQuestion(const std::string& file, Judgement judgement, Direction direction) {
    return "The file \"" + file + "\" " + Describe(judgement, direction) + ". Convert it anyway?";
}

// The text is converted; where it does not look like the direction's input, the user is asked
// before it replaces the file, and No leaves the file as it was. The beep, once the converted file
// is in place, is the only sign of success.
void TForm1::Convert(Direction direction, const std::string& file) {
    const bool converted = ConvertFile(direction, file, [&](Judgement judgement) {
        return desktop_.Ask(ConfirmQuestion(file, judgement, direction));
    });
    if (converted) {
        desktop_.Beep();
    }
}

void TForm1::Button1Click() {
    if (desktop_.Execute(OpenDialog1)) {
        Convert(Direction::CatToFxi, OpenDialog1.FileName);
    }
}

void TForm1::Button3Click() {
    if (desktop_.Execute(OpenDialog1)) {
        Convert(Direction::FxiToCat, OpenDialog1.FileName);
    }
}

void TForm1::Button1DragDrop(const std::string& file) {
    OpenDialog1.Offer(file);
    Convert(Direction::CatToFxi, file);
}

void TForm1::Button3DragDrop(const std::string& file) {
    OpenDialog1.Offer(file);
    Convert(Direction::FxiToCat, file);
}

void TForm1::Button2Click() {
    desktop_.ShowWindow(*Form2);
}
void TForm1::Button4Click() {
    desktop_.ShowModal(*Form3);
}
void TForm1::Button5Click() {
    desktop_.ShowWindow(*Form4);
}
void TForm1::Button6Click() {
    desktop_.ShowWindow(*Form6);
}
void TForm1::Button7Click() {
    desktop_.ShowWindow(*Form5);
}
