#include "Unit1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "convert.h"
#include "encoding.h"
#include "errors.h"
#include "readable.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// accessibleName: in words where the caption draws its arrow, which a screen reader would read
// out sign by sign.
ControlDesign MainButton(std::string_view name, std::string_view caption, int top, int tabOrder,
                         std::string_view accessibleName = {}) {
    return {.kind = ControlKind::Button,
            .name = name,
            .caption = caption,
            .left = 40,
            .top = top,
            .width = 177,
            .height = 25,
            .tabOrder = tabOrder,
            .accessibleName = accessibleName};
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
            MainButton("Button1", "&CAT text -> FXI text", 200, 0, "CAT text to FXI text"),
            MainButton("Button3", "&FXI text -> CAT text", 240, 2, "FXI text to CAT text"),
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
                      ofEnableSizing | ofAllowMultiSelect),
      desktop_(desktop) {}

std::string ConfirmQuestion(const std::string& file, const Verdict& verdict, Direction direction) {
    return AnywayQuestion("The file \"" + file + "\"", verdict, direction);
}

std::string AnywayQuestion(std::string_view subject, const Verdict& verdict, Direction direction) {
    return std::string(subject) + " " + Describe(verdict, direction) + ". Convert it anyway?";
}

std::string SingleByteQuestion(const std::string& file, const UnconvertibleText& refusal) {
    return "The file \"" + file + "\" holds " + refusal.Holds() +
           ". Convert it as single-byte text?";
}

namespace {

// A step done for each of several files: where some fail, the others are done all the same, and
// the failures are raised together once all are done. A failure of one file alone is raised as it
// is; of several, as one error that lists each file with its message.
class FileFailures {
  public:
    explicit FileFailures(std::size_t files) : files_(files) {}

    // Runs step for file; false, with its failure noted, where it fails.
    bool Run(const std::string& file, const std::function<void()>& step) {
        try {
            step();
            return true;
        } catch (...) {
            Note(file, std::current_exception());
            return false;
        }
    }
    void Note(const std::string& file, std::exception_ptr failure) {
        failed_.emplace_back(file, std::move(failure));
    }

    // "2 of 3 files were not converted:", then a line "NAME: MESSAGE." for each.
    void Raise(std::string_view done) const {
        if (failed_.empty()) {
            return;
        }
        if (files_ == 1) {
            std::rethrow_exception(failed_.front().second);
        }
        std::string text = std::to_string(failed_.size()) + " of " + std::to_string(files_) +
                           " files " + (failed_.size() == 1 ? "was" : "were") + " not " +
                           std::string(done) + ":";
        for (const auto& [file, failure] : failed_) {
            text += "\n" + file + ": " + WithFinalPoint(MessageOf(failure));
        }
        throw std::runtime_error(text);
    }

  private:
    static std::string MessageOf(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "Unknown error";
        }
    }

    std::size_t files_;
    std::vector<std::pair<std::string, std::exception_ptr>> failed_;
};

} // namespace

// A file taken for UTF-8 that holds a character without a byte is asked about, as single-byte
// text converts; the refusal stands for the others.
std::unique_ptr<FileConversion> TForm1::Opened(Direction direction, const std::string& file) {
    TextReading reading = SystemReading();
    std::unique_ptr<FileConversion> conversion;
    try {
        conversion = std::make_unique<FileConversion>(direction, file, reading);
    } catch (const UnconvertibleText& e) {
        if (!e.SingleByteReading()) {
            throw;
        }
        if (!desktop_.Ask(SingleByteQuestion(file, e))) {
            return nullptr;
        }
        reading.encoding = EncodingChoice::SingleByte;
        conversion = std::make_unique<FileConversion>(direction, file, reading);
    }
    const Verdict verdict = conversion->Found();
    if (verdict != Verdict::ProgramText &&
        !desktop_.Ask(ConfirmQuestion(file, verdict, direction))) {
        return nullptr;
    }
    return conversion;
}

// Group by group (ConversionGroups), the questions asked in turn as each file is opened. The file
// each replaces goes to the trash, where the undo finds it. The beep, once the converted files are
// in place, is the only sign of success. A conversion of which no file was converted leaves the
// last undo as it was.
void TForm1::ConvertFilesOf(Direction direction, const std::vector<std::string>& files) {
    FileFailures failures(files.size());
    std::vector<ConversionUndo> undos;
    bool converted = false;
    bool undoable = true;
    TrashReplaced trash;
    ConversionGroups groups(RaiseOpenFileLimit(), [&](const ConversionGroups::Outcome& outcome) {
        std::optional<TrashedFile> taken = std::exchange(trash.taken, std::nullopt);
        if (outcome.failure) {
            failures.Note(outcome.file, outcome.failure);
        } else if (outcome.converted != nullptr) {
            converted = true;
            failures.Run(outcome.file, [&] {
                std::optional<ConversionUndo> undo =
                    taken ? UndoOf(outcome.file, std::move(*taken)) : std::nullopt;
                if (undo) {
                    undos.push_back(std::move(*undo));
                } else {
                    undoable = false;
                }
            });
        }
    });
    for (const std::string& file : files) {
        groups.Add(file, [&] { return Opened(direction, file); });
    }
    groups.Finish();
    if (converted) {
        if (undoable) {
            undo_ = std::move(undos);
        } else {
            undo_ = NotUndoable();
        }
        desktop_.Beep();
    }
    failures.Raise("converted");
}

void TForm1::ConvertFileOf(Direction direction, const std::string& file) {
    ConvertFilesOf(direction, {file});
}

void TForm1::Button1Click() {
    if (desktop_.Execute(OpenDialog1)) {
        ConvertFilesOf(Direction::CatToFxi, OpenDialog1.Files);
    }
}

void TForm1::Button3Click() {
    if (desktop_.Execute(OpenDialog1)) {
        ConvertFilesOf(Direction::FxiToCat, OpenDialog1.Files);
    }
}

void TForm1::Button1DragDrop(const std::vector<std::string>& files) {
    if (files.empty()) {
        return;
    }
    OpenDialog1.Offer(files.front());
    ConvertFilesOf(Direction::CatToFxi, files);
}

void TForm1::Button3DragDrop(const std::vector<std::string>& files) {
    if (files.empty()) {
        return;
    }
    OpenDialog1.Offer(files.front());
    ConvertFilesOf(Direction::FxiToCat, files);
}

void TForm1::OfferGivenFile(const std::string& given, const std::string& full) {
    if (!KeyOf(full)) {
        throw EInOutError(2, given + ": " + EInOutError(2).what());
    }
    OpenDialog1.Offer(full);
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

// The clipboard's items take the access keys of the buttons they are named after.
const std::array<TForm1::MenuItem, 5> TForm1::PopupMenu1 = {{
    {"MenuItem1", ClipboardCaption(Button1), &TForm1::MenuItem1Click},
    {"MenuItem2", ClipboardCaption(Button3), &TForm1::MenuItem2Click},
    {"MenuItem5", "Copy the clipboard's program as &readable text", &TForm1::MenuItem5Click},
    {"MenuItem4", "&Show a program\u2026", &TForm1::MenuItem4Click},
    {.name = "MenuItem3",
     .caption = "&Undo the last conversion",
     .handler = &TForm1::MenuItem3Click,
     .enabled = &TForm1::CanUndo,
     .instead = &TForm1::UndoUnavailable,
     .ctrlKey = 'Z'},
}};

bool TForm1::Enabled(const MenuItem& item) const {
    return item.enabled == nullptr || (this->*item.enabled)();
}

std::string TForm1::Caption(const MenuItem& item) const {
    const char* instead = item.instead != nullptr ? (this->*item.instead)() : nullptr;
    return instead != nullptr ? std::string(instead) : item.caption;
}

const TForm1::MenuItem* TForm1::ItemOfCtrlKey(char key) {
    for (const MenuItem& item : PopupMenu1) {
        if (item.ctrlKey != 0 && item.ctrlKey == key) {
            return &item;
        }
    }
    return nullptr;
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
    return std::holds_alternative<std::vector<ConversionUndo>>(undo_) ||
           std::holds_alternative<std::u16string>(undo_);
}

const char* TForm1::UndoUnavailable() const {
#ifdef _WIN32
    constexpr const char* Unavailable =
        "The last conversion cannot be undone: its drive has no Recycle Bin";
#else
    constexpr const char* Unavailable =
        "The last conversion cannot be undone: its file system has no trash";
#endif
    return std::holds_alternative<NotUndoable>(undo_) ? Unavailable : nullptr;
}

// One step, the last: once undone, there is nothing more to undo. A file that has changed since
// stays as it is, and so does what undoes its conversion; the other files of its group are undone
// all the same, with one beep.
void TForm1::MenuItem3Click() {
    if (auto* files = std::get_if<std::vector<ConversionUndo>>(&undo_)) {
        FileFailures failures(files->size());
        std::vector<ConversionUndo> left;
        for (ConversionUndo& file : *files) {
            if (!failures.Run(file.name, [&] { Undo(file); })) {
                left.push_back(std::move(file));
            }
        }
        const bool undone = left.size() < files->size();
        if (left.empty()) {
            undo_ = std::monostate();
        } else {
            *files = std::move(left);
        }
        if (undone) {
            desktop_.Beep();
        }
        failures.Raise("undone");
        return;
    }
    if (const auto* clipboard = std::get_if<std::u16string>(&undo_)) {
        desktop_.SetClipboardText(*clipboard);
        undo_ = std::monostate();
        desktop_.Beep();
    }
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
