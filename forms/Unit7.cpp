#include "Unit7.h"

#include "Unit1.h"
#include "convert.h"
#include "readable.h"

TForm7* Form7 = nullptr;

namespace {

// accessibleName: in words where the caption draws an arrow.
ControlDesign PanelButton(std::string_view name, std::string_view caption, int left, int width,
                          int tabOrder, std::string_view accessibleName = {}) {
    return {.kind = ControlKind::Button,
            .name = name,
            .caption = caption,
            .left = left,
            .top = 8,
            .width = width,
            .height = 25,
            .tabOrder = tabOrder,
            .parent = TForm7::Panel1,
            .accessibleName = accessibleName};
}

// The program in a font that has the symbols' readable forms: Segoe UI on Windows, whose linked
// fonts draw those it lacks, and where it is missing DejaVu Sans, which has them all.
constexpr FontDesign SymbolsFont{"Segoe UI", 16, "DejaVu Sans"};

const FormDesign Form7Design = [] {
    FormDesign design{.name = "Form7",
                      .caption = "Show a program",
                      .left = 200,
                      .top = 130,
                      .width = 560,
                      .height = 400,
                      .font = WindowFont};
    const int width = design.ClientWidth();
    const int height = design.ClientHeight();
    const int panelHeight = BottomPanel(width, height).height;
    const int lineHeight = 24;
    // In the order of TForm7's refs.
    design.controls = {
        BottomPanel(width, height),
        // C is Copy's here, so the CAT text button takes its A; F is FXI text's, as on the
        // main window.
        PanelButton("Button1", "C&AT text -> FXI text", 8, 150, 0, "CAT text to FXI text"),
        PanelButton("Button2", "&FXI text -> CAT text", 166, 150, 1, "FXI text to CAT text"),
        PanelButton("Button3", "&Copy", 332, 75, 2),
        PanelButton("Button4", "C&lose", 415, 75, 3),
        {.kind = ControlKind::Memo,
         .name = "Memo1",
         .left = 0,
         .top = 0,
         .width = width,
         .height = lineHeight,
         .tabOrder = 1,
         .align = Align::Top,
         .readOnly = true,
         .accessibleName = "File"},
        {.kind = ControlKind::Memo,
         .name = "Memo2",
         .left = 0,
         .top = lineHeight,
         .width = width,
         .height = height - panelHeight - lineHeight,
         .tabOrder = 2,
         .align = Align::Client,
         .font = SymbolsFont,
         .readOnly = true,
         .scrollBars = true,
         .accessibleName = "Program"},
    };
    return design;
}();

std::string NameOfEncoding(TextEncoding encoding, unsigned codePage) {
    switch (encoding) {
    case TextEncoding::SingleByte:
        return "code page " + std::to_string(codePage);
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf8WithMark:
        return "UTF-8 with a byte-order mark";
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16LeWithoutMark:
        return "UTF-16 LE";
    case TextEncoding::Utf16Be:
    case TextEncoding::Utf16BeWithoutMark:
        break;
    }
    return "UTF-16 BE";
}

// Lines ended by "\n", as a text box takes them.
std::string WithNewlines(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            i += i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

// How the window says what a file is: "prog.txt — CAT text, UTF-8, 13 lines", or "prog.txt —
// looks like no program text".
std::string Described(const std::string& file, const ProgramLook& look, unsigned codePage) {
    const std::string name = file.substr(file.find_last_of("/\\") + 1);
    if (look.kind == ProgramKind::None) {
        return name + " \u2014 looks like no program text";
    }
    return name + " \u2014 " + std::string(NameOf(look.kind)) + ", " +
           NameOfEncoding(look.encoding, codePage) + ", " + std::to_string(look.lines) +
           (look.lines == 1 ? " line" : " lines");
}

} // namespace

const std::array<TForm7::ClickEvent, 4> TForm7::OnClick = {{
    {Button1, &TForm7::Button1Click},
    {Button2, &TForm7::Button2Click},
    {Button3, &TForm7::Button3Click},
    {Button4, &TForm7::Button4Click},
}};

TForm7::TForm7(Desktop& desktop) : TForm(Form7Design), desktop_(desktop) {}

// A file that cannot be read as a program leaves the window as it was, the error in its box.
void TForm7::ShowProgram(const std::string& file) {
    const TextReading reading = SystemReading();
    const ProgramLook look = LookAtFile(file, reading);
    file_ = file;
    description_ = Described(file, look, reading.codePage);
    shown_ = look.kind == ProgramKind::None ? std::string() : look.shown;
    desktop_.SetText(*this, Memo1, description_);
    desktop_.SetText(*this, Memo2, WithNewlines(shown_));
    desktop_.ShowWindow(*this);
}

// As the main window's buttons convert it, asked about where it looks like the target already;
// the window then shows the file as it is now.
void TForm7::Convert(Direction direction) {
    if (file_.empty()) {
        return;
    }
    Form1->ConvertFileOf(direction, file_);
    ShowProgram(file_);
}

void TForm7::Button1Click() {
    Convert(Direction::CatToFxi);
}

void TForm7::Button2Click() {
    Convert(Direction::FxiToCat);
}

void TForm7::Button3Click() {
    desktop_.SetClipboardText(Utf16Of(shown_));
}

void TForm7::Button4Click() {
    desktop_.CloseWindow(*this);
}
