#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "convert.h"
#include "encoding.h"
#include "readable.h"

#include <optional>
#include <stdexcept>

TForm1* Form1 = nullptr;

namespace {

ControlDesign MainButton(std::string_view name, std::string_view caption, int top, int tabOrder) {
    return {.kind = ControlKind::Button,
            .name = name,
            .caption = caption,
            .left = 40,
            .top = top,
            .width = 177,
            .height = 25,
            .tabOrder = tabOrder};
}

const FormDesign Form1Design{
    .name = "Form1",
    .caption = "Varnel v2",
    .left = 241,
    .top = 104,
    .width = 269,
    .height = 317,
    .font = WindowFont,
    // In the order of TForm1's ButtonRefs.
    .controls =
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
    {Button1, &TForm1::Button1Click},
    {Button2, &TForm1::Button2Click},
    {Button3, &TForm1::Button3Click},
    {Button4, &TForm1::Button4Click},
    {Button5, &TForm1::Button5Click},
    {Button6, &TForm1::Button6Click},
    {Button7, &TForm1::Button7Click},
}};

const std::array<TForm1::DropEvent, 2> TForm1::OnDragDrop = {{
    {Button1, &TForm1::Button1DragDrop},
    {Button3, &TForm1::Button3DragDrop},
}};

TForm1::TForm1(Desktop& desktop)
    : TForm(Form1Design),
      OpenDialog1({{"Text Files (*.txt)", {"*.txt"}}, {"All Files (*.*)", {"*.*"}}}, "*.txt",
                  ofHideReadOnly | ofExtensionDifferent | ofPathMustExist | ofFileMustExist |
                      ofEnableSizing),
      desktop_(desktop) {}

std::string ConfirmQuestion(const std::string& file, const Verdict& verdict, Direction direction) {
    return AnywayQuestion("The file \"" + file + "\"", verdict, direction);
}

std::string AnywayQuestion(std::string_view subject, const Verdict& verdict, Direction direction) {
    return std::string(subject) + " " + Describe(verdict, direction) + ". Convert it anyway?";
}

Question TForm1::Confirm(const std::string& file, Direction direction) {
    return [this, file, direction](const Verdict& verdict) {
        return desktop_.Ask(ConfirmQuestion(file, verdict, direction));
    };
}

std::string SingleByteQuestion(const std::string& file, const UnconvertibleText& refusal) {
    return "The file \"" + file + "\" holds " + refusal.Holds() +
           ". Convert it as single-byte text?";
}

// A file taken for UTF-8 that holds a character without a byte is asked about, as single-byte
// text converts; the refusal stands for the others.
bool TForm1::ConvertAsked(Direction direction, const std::string& file) {
    try {
        return ConvertFile(direction, file, SystemReading(), Confirm(file, direction));
    } catch (const UnconvertibleText& e) {
        if (!e.SingleByteReading()) {
            throw;
        }
        if (!desktop_.Ask(SingleByteQuestion(file, e))) {
            return false;
        }
    }
    TextReading singleByte = SystemReading();
    singleByte.encoding = EncodingChoice::SingleByte;
    return ConvertFile(direction, file, singleByte, Confirm(file, direction));
}

// The file it replaces goes to the trash, where the undo finds it. The beep, once the converted
// file is in place, is the only sign of success. A conversion that was refused or failed leaves
// the last undo as it was.
void TForm1::ConvertFileOf(Direction direction, const std::string& file) {
    TrashReplaced trash;
    if (ConvertAsked(direction, file)) {
        std::optional<ConversionUndo> undo =
            trash.taken ? UndoOf(file, std::move(*trash.taken)) : std::nullopt;
        if (undo) {
            undo_ = std::move(*undo);
        } else {
            undo_ = std::monostate();
        }
        desktop_.Beep();
    }
}

void TForm1::Button1Click() {
    if (desktop_.Execute(OpenDialog1)) {
        ConvertFileOf(Direction::CatToFxi, OpenDialog1.FileName);
    }
}

void TForm1::Button3Click() {
    if (desktop_.Execute(OpenDialog1)) {
        ConvertFileOf(Direction::FxiToCat, OpenDialog1.FileName);
    }
}

void TForm1::Button1DragDrop(const std::string& file) {
    OpenDialog1.Offer(file);
    ConvertFileOf(Direction::CatToFxi, file);
}

void TForm1::Button3DragDrop(const std::string& file) {
    OpenDialog1.Offer(file);
    ConvertFileOf(Direction::FxiToCat, file);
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

namespace {

std::string ClipboardCaption(ButtonRef button) {
    return "Convert the clipboard: " + std::string(Form1Design.Control(button).caption);
}

std::string ConversionHint(std::string_view from, std::string_view to) {
    return "Convert a text file from " + std::string(from) + " to " + std::string(to) +
           ": click to pick it, or drop it here; or right click to convert the clipboard, or to "
           "undo the last conversion";
}

} // namespace

const std::array<TForm1::MenuItem, 5> TForm1::PopupMenu1 = {{
    {"MenuItem1", ClipboardCaption(Button1), &TForm1::MenuItem1Click},
    {"MenuItem2", ClipboardCaption(Button3), &TForm1::MenuItem2Click},
    {"MenuItem5", "Copy the clipboard's program as readable text", &TForm1::MenuItem5Click},
    {"MenuItem4", "Show a program\u2026", &TForm1::MenuItem4Click},
    {"MenuItem3", "Undo the last conversion", &TForm1::MenuItem3Click, &TForm1::CanUndo},
}};

bool TForm1::Enabled(const MenuItem& item) const {
    return item.enabled == nullptr || (this->*item.enabled)();
}

const std::array<TForm1::Hint, 2> TForm1::Hints = {{
    {Button1, ConversionHint("CAT text", "FXI text")},
    {Button3, ConversionHint("FXI text", "CAT text")},
}};

void TForm1::MenuItem1Click() {
    ConvertClipboard(Direction::CatToFxi);
}

void TForm1::MenuItem2Click() {
    ConvertClipboard(Direction::FxiToCat);
}

// The editors hand their text over in the system's code page, one character for each byte of the
// program; those bytes are converted as a file's would be, through the same decoder and encoder as
// a UTF-16 file's, and the converted text takes the old text's place. The question's No and every
// failure leave the clipboard as it was.
void TForm1::ConvertClipboard(Direction direction) {
    const std::u16string text = desktop_.ClipboardText();
    if (text.empty()) {
        throw std::runtime_error("The clipboard holds no text.");
    }
    std::optional<std::string> converted;
    try {
        converted = ConvertBytes(direction, Utf16LeBytes(text), TextEncoding::Utf16LeWithoutMark,
                                 SystemCodePage(), [&](const Verdict& verdict) {
                                     return desktop_.Ask(
                                         AnywayQuestion("The clipboard", verdict, direction));
                                 });
    } catch (const UnconvertibleText& e) {
        throw std::runtime_error("The clipboard holds " + e.Holds() + "; nothing was converted.");
    }
    if (converted) {
        desktop_.SetClipboardText(Utf16LeText(*converted));
        undo_ = text;
        desktop_.Beep();
    }
}

bool TForm1::CanUndo() const {
    return !std::holds_alternative<std::monostate>(undo_);
}

// One step, the last: once undone, there is nothing more to undo. A file that has changed since
// stays as it is, and so does what undoes its conversion.
void TForm1::MenuItem3Click() {
    if (auto* file = std::get_if<ConversionUndo>(&undo_)) {
        Undo(*file);
    } else if (const auto* clipboard = std::get_if<std::u16string>(&undo_)) {
        desktop_.SetClipboardText(*clipboard);
    } else {
        return;
    }
    undo_ = std::monostate();
    desktop_.Beep();
}

void TForm1::MenuItem4Click() {
    if (desktop_.Execute(OpenDialog1)) {
        Form7->ShowProgram(OpenDialog1.FileName);
    }
}

const std::string KindQuestion = "The clipboard's program does not tell whether it is CAT text or "
                                 "FXI text. Read it as CAT text? (No reads it as FXI text.)";

// The clipboard's program, its kind told as the guard tells it, replaced by its readable text;
// the undo puts the old text back. Where its kind cannot be told and the two readings differ, the
// user is asked which it is.
void TForm1::MenuItem5Click() {
    const std::u16string text = desktop_.ClipboardText();
    if (text.empty()) {
        throw std::runtime_error("The clipboard holds no text.");
    }
    const std::string bytes = Utf16LeBytes(text);
    const TextEncoding encoding = TextEncoding::Utf16LeWithoutMark;
    std::string shown;
    try {
        const ProgramLook look = LookAtBytes(bytes, encoding, SystemCodePage());
        if (look.kind == ProgramKind::None) {
            throw std::runtime_error("The clipboard holds no program text.");
        }
        shown = look.shown;
        if (look.kind == ProgramKind::Either) {
            const std::string asFxi =
                ShowBytes(Direction::FxiToCat, bytes, encoding, SystemCodePage());
            if (asFxi != shown && !desktop_.Ask(KindQuestion)) {
                shown = asFxi;
            }
        }
    } catch (const UnconvertibleText& e) {
        throw std::runtime_error("The clipboard holds " + e.Holds() + "; nothing was shown.");
    }
    desktop_.SetClipboardText(Utf16Of(shown));
    undo_ = text;
    desktop_.Beep();
}
