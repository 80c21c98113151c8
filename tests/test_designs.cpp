// The windows' designs, texts and handlers without any toolkit, on a desktop that plays the user.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "c_locale.h"
#include "codepage.h"
#include "formapplication.h"
#include "layout.h"
#include "sources.h"
#include "trash.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

TEST(Start, TitleIsTheProgramFileNameUpToItsFirstPointCapitalized) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/varnel", "Varnel"}, {"/opt/VARNEL.EXE", "Varnel"},
        {"/x/My.Prog.exe", "My"},      {"C:\\Program Files\\Varnel\\VARNEL.EXE", "Varnel"},
        {"vArNeL", "Varnel"},          {"window_tests", "Window_tests"},
    };
    for (const auto& [file, title] : cases) {
        EXPECT_EQ(ApplicationTitle(file), title);
    }
}

// A desktop that plays the user: it confirms the file it is given in the file dialog, answers
// every question the same way, and records what it was asked to show.
template <typename Base = Desktop> class Recording : public Base {
  public:
    bool Execute(TOpenDialog& dialog) override {
        if (choose.empty() && chooseAll.empty()) {
            return false;
        }
        dialog.Chosen(chooseAll.empty() ? std::vector<std::string>{choose} : chooseAll);
        return true;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    bool Ask(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    void SetText(TForm& form, MemoRef memo, const std::string& text) override {
        texts[{&form, memo.index}] = text;
    }
    void ShowWindow(TForm& form) override { shown.push_back(&form); }
    void ShowModal(TForm&) override {}
    void CloseWindow(TForm&) override {}
    void Beep() override {
        ++beeps;
        if (onBeep) {
            onBeep();
        }
    }
    std::u16string ClipboardText() override { return clipboard; }
    void SetClipboardText(const std::u16string& text) override {
        clipboard = text;
        ++clipboardWrites;
    }

    std::map<std::pair<const TForm*, std::size_t>, std::string> texts;
    std::vector<const TForm*> shown;
    std::u16string clipboard;
    int clipboardWrites = 0;
    std::string choose;
    std::vector<std::string> chooseAll; // several files at once, in place of choose
    bool answer = false;
    std::vector<std::string> errors, questions;
    int beeps = 0;
    std::function<void()> onBeep;
};
using RecordingDesktop = Recording<>;

class Designs : public ::testing::Test {
  protected:
    RecordingDesktop desktop;
    TForm1 form1{desktop};
    TForm2 form2{desktop};
    TForm3 form3{desktop};
    TForm4 form4{desktop};
    TForm5 form5{desktop};
    TForm6 form6{desktop};
    TForm7 form7{desktop};
    std::vector<const TForm*> forms{&form1, &form2, &form3, &form4, &form5, &form6, &form7};
};

// What every front end relies on when it renders a design: unique names, parents made before
// the controls they hold, every control inside its parent, and tab orders 0, 1, 2... within each
// parent.
TEST_F(Designs, EveryControlHasAUniqueNameAPlaceInItsParentAndATabOrder) {
    for (const TForm* form : forms) {
        const FormDesign& design = form->Design;
        SCOPED_TRACE(std::string(design.name));
        std::set<std::string_view> names;
        std::map<std::optional<std::size_t>, std::set<int>> tabOrders;
        for (std::size_t i = 0; i < design.controls.size(); ++i) {
            const ControlDesign& control = design.controls[i];
            SCOPED_TRACE(std::string(control.name));
            EXPECT_TRUE(names.insert(control.name).second);
            int width = design.ClientWidth();
            int height = design.ClientHeight();
            std::optional<std::size_t> parent;
            if (control.parent) {
                parent = control.parent->index;
                ASSERT_LT(*parent, i);
                const ControlDesign& panel = design.Control(*control.parent);
                width = panel.width;
                height = panel.height;
            }
            EXPECT_GE(control.left, 0);
            EXPECT_GE(control.top, 0);
            EXPECT_LE(control.left + control.width, width);
            EXPECT_LE(control.top + control.height, height);
            EXPECT_TRUE(tabOrders[parent].insert(control.tabOrder).second);
        }
        for (const auto& [parent, orders] : tabOrders) {
            EXPECT_EQ(*orders.rbegin(), int(orders.size()) - 1);
        }
    }
}

// The windows' refs name the controls of those names, and each of the main window's buttons has
// one click handler; the files dropped go to the conversion buttons.
TEST_F(Designs, TheFormsRefsNameTheirControls) {
    const auto name = [](const FormDesign& design, auto ref) {
        return std::string(design.Control(ref).name);
    };
    const std::pair<ButtonRef, const char*> buttons[] = {
        {TForm1::Button1, "Button1"}, {TForm1::Button2, "Button2"}, {TForm1::Button3, "Button3"},
        {TForm1::Button4, "Button4"}, {TForm1::Button5, "Button5"}, {TForm1::Button6, "Button6"},
        {TForm1::Button7, "Button7"},
    };
    for (const auto& [ref, expected] : buttons) {
        EXPECT_EQ(name(form1.Design, ref), expected);
    }
    for (const TForm* form :
         {static_cast<const TForm*>(&form2), static_cast<const TForm*>(&form6)}) {
        EXPECT_EQ(name(form->Design, TInfoForm::Panel1), "Panel1");
        EXPECT_EQ(name(form->Design, TInfoForm::Button1), "Button1");
        EXPECT_EQ(name(form->Design, TInfoForm::Memo1), "Memo1");
    }
    std::multiset<std::string> clicked;
    for (const TForm1::ClickEvent& event : TForm1::OnClick) {
        clicked.insert(name(form1.Design, event.control));
    }
    EXPECT_EQ(clicked, (std::multiset<std::string>{"Button1", "Button2", "Button3", "Button4",
                                                   "Button5", "Button6", "Button7"}));
    std::vector<std::string> dropped;
    for (const TForm1::DropEvent& event : TForm1::OnDragDrop) {
        dropped.push_back(name(form1.Design, event.control));
    }
    EXPECT_EQ(dropped, (std::vector<std::string>{"Button1", "Button3"}));
}

// A ref of another kind than the control it points at, or past the design's end, is refused at
// once instead of making a front end draw the wrong kind of control.
TEST_F(Designs, AControlOfAnotherKindOrNoneIsRefused) {
    EXPECT_EQ(form2.Design.Control(MemoRef{2}).name, "Memo1");
    EXPECT_THROW(form2.Design.Control(ButtonRef{2}), std::logic_error);
    EXPECT_THROW(form1.Design.Control(PanelRef{0}), std::logic_error);
    EXPECT_THROW(form1.Design.Control(ButtonRef{7}), std::logic_error);
}

TEST(Layout, SizesAreScaledToTheNearestPixel) {
    const struct {
        int design, pixelsPerInch, scaled;
    } cases[] = {
        {120, 96, 96}, {13, 96, 10}, {41, 96, 33}, {177, 144, 212}, {25, 144, 30},
        {13, 144, 16}, {5, 96, 4},   {3, 96, 2},   {0, 96, 0},      {-13, 96, -10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scaled(c.design, c.pixelsPerInch), c.scaled)
            << c.design << " at " << c.pixelsPerInch;
    }
}

TEST_F(Designs, TheMainWindowIsLaidOutAtTheScreensResolution) {
    const FormLayout at96 = LayOut(form1.Design, 96);
    EXPECT_EQ(std::vector<int>({at96.left, at96.top, at96.width, at96.height}),
              std::vector<int>({193, 83, 209, 229}));
    const auto place = [&](const FormLayout& layout, ButtonRef button) {
        return layout.controls[button.index];
    };
    EXPECT_EQ(place(at96, TForm1::Button2), (Rect{32, 6, 142, 20}));
    EXPECT_EQ(place(at96, TForm1::Button1), (Rect{32, 160, 142, 20}));
    EXPECT_EQ(place(at96, TForm1::Button3), (Rect{32, 192, 142, 20}));
    const FormLayout at144 = LayOut(form1.Design, 144);
    EXPECT_EQ(std::vector<int>({at144.left, at144.top, at144.width, at144.height}),
              std::vector<int>({289, 125, 313, 343}));
    EXPECT_EQ(place(at144, TForm1::Button7), (Rect{48, 163, 212, 30}));
    // Tab goes Button1, Button2, Button3 ... Button7, whatever their order from the top.
    std::vector<std::string_view> tab;
    for (const std::size_t i : at96.tabOrder) {
        tab.push_back(form1.Design.controls[i].name);
    }
    EXPECT_EQ(tab, (std::vector<std::string_view>{"Button1", "Button2", "Button3", "Button4",
                                                  "Button5", "Button6", "Button7"}));
}

// The panel stays along the bottom edge, the full width, and the text box takes the rest, at the
// designed size and at any size the user makes the window; the button stays in the panel.
TEST_F(Designs, AnInformationWindowsPanelAndTextBoxFollowItsSize) {
    const FormDesign& design = form2.Design; // 472 x 331 outside, 464 x 300 inside
    const struct {
        int pixelsPerInch, width, height; // 0: as designed
        Rect panel, button, memo;
    } cases[] = {
        {120, 0, 0, {0, 259, 464, 41}, {194, 8, 75, 25}, {0, 0, 464, 259}},
        {96, 0, 0, {0, 207, 371, 33}, {155, 6, 60, 20}, {0, 0, 371, 207}},
        {96, 500, 100, {0, 67, 500, 33}, {155, 6, 60, 20}, {0, 0, 500, 67}},
        {96, 80, 20, {0, -13, 80, 33}, {155, 6, 60, 20}, {0, 0, 80, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixelsPerInch) + " " + std::to_string(c.width));
        const FormLayout layout = c.width == 0 ? LayOut(design, c.pixelsPerInch)
                                               : LayOut(design, c.pixelsPerInch, c.width, c.height);
        EXPECT_EQ(layout.controls[TInfoForm::Panel1.index], c.panel);
        EXPECT_EQ(layout.controls[TInfoForm::Button1.index], c.button);
        EXPECT_EQ(layout.controls[TInfoForm::Memo1.index], c.memo);
    }
    // The panel with its button first, then the text box.
    EXPECT_EQ(LayOut(design, 96).tabOrder, (std::vector<std::size_t>{0, 1, 2}));
}

TEST_F(Designs, AnExceptionOfAHandlerEndsInTheErrorBoxWithItsFinalPoint) {
    RunHandler(desktop, [] { throw std::runtime_error("File not found"); });
    RunHandler(desktop, [] { throw std::runtime_error("Done."); });
    RunHandler(desktop, [] {});
    EXPECT_EQ(desktop.errors, (std::vector<std::string>{"File not found.", "Done."}));
}

// A front end that renders nothing: its windows note the forms they are made for, in order, and
// the window of the form named failing cannot be made.
struct FakeWindow {
    explicit FakeWindow(const TForm& form) {
        if (form.Design.name == failing) {
            throw std::runtime_error("Cannot make the window");
        }
        made.push_back(form.Design.name);
    }
    virtual ~FakeWindow() = default;
    static inline std::vector<std::string_view> made;
    static inline std::string_view failing;
};
struct FakeMainWindow : FakeWindow {
    using FakeWindow::FakeWindow;
};
struct FakeInfoWindow : FakeWindow {
    using FakeWindow::FakeWindow;
};
struct FakeProgramWindow : FakeWindow {
    using FakeWindow::FakeWindow;
};
using FakeApplication =
    Recording<FormApplication<FakeWindow, FakeMainWindow, FakeInfoWindow, FakeProgramWindow>>;

// The six forms are made in their order, each with its window; FormN points to its form only
// while both exist.
TEST(FormApplication, MakesTheFormsInOrderAndPublishesEachOnlyWhileItsWindowExists) {
    FakeWindow::made.clear();
    {
        FakeApplication application;
        application.CreateForms();
        EXPECT_EQ(FakeWindow::made,
                  (std::vector<std::string_view>{"Form1", "Form2", "Form3", "Form4", "Form5",
                                                 "Form6", "Form7"}));
        EXPECT_EQ(application.MainForm(), application.Window(*Form1));
        EXPECT_NE(application.Window(*Form6), nullptr);
    }
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form6, nullptr);

    FakeWindow::failing = "Form4";
    {
        FakeApplication application;
        EXPECT_THROW(application.CreateForms(), std::runtime_error);
        EXPECT_NE(Form3, nullptr);
        EXPECT_EQ(Form4, nullptr);
        EXPECT_EQ(Form5, nullptr);
    }
    FakeWindow::failing = {};
    EXPECT_EQ(Form1, nullptr);
}

// Start-up that fails, where a window cannot be made, ends in the error box with EXIT_FAILURE;
// start-up that runs returns its message loop's code.
TEST(StartUp, AFailureEndsTheProgramInTheErrorBox) {
    FakeWindow::failing = "Form4";
    FakeApplication application;
    const int failed = RunStartUp(application, [&] {
        application.CreateForms();
        return EXIT_SUCCESS;
    });
    FakeWindow::failing = {};
    EXPECT_EQ(failed, EXIT_FAILURE);
    EXPECT_EQ(application.errors, std::vector<std::string>{"Cannot make the window."});
    EXPECT_EQ(RunStartUp(application, [] { return 3; }), 3);
    EXPECT_EQ(application.errors.size(), 1U);
}

using Bytes = std::vector<char>;

void Write(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
// The Windows-1252 characters of bytes, as an editor hands them to the clipboard: ASCII, and the
// symbols that the tests here use.
std::u16string Windows1252(const Bytes& bytes) {
    std::u16string chars;
    for (const char byte : bytes) {
        switch (std::uint8_t(byte)) {
        case 135:
            chars += u'\u2021';
            break;
        case 183:
            chars += u'\u00B7';
            break;
        case 222:
            chars += u'\u00DE';
            break;
        default:
            EXPECT_LT(std::uint8_t(byte), 0x80) << "a symbol without its character here";
            chars += char16_t(byte);
        }
    }
    return chars;
}

Bytes Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both conversion buttons convert the chosen file each its way; before a file that does not look
// like the direction's input is replaced, they ask, and each answer does its own to the file.
TEST_F(Designs, TextThatDoesNotLookLikeTheInputIsConvertedOnlyAfterYes) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-designs-" + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    const std::string file = (folder / "prog.txt").string();
    const auto cat = [](std::initializer_list<int> bytes) {
        return Bytes(bytes.begin(), bytes.end());
    };
    const struct {
        void (TForm1::*click)();
        Bytes before, converted;
        const char* looks; // nullptr: program text, converted without a question
    } cases[] = {
        {&TForm1::Button1Click, cat({'2', char(222), 'A', 13, 10}),
         cat({'2', char(244), 'A', 13, 10}), "looks like FXI text already"},
        {&TForm1::Button3Click, cat({'2', char(135), 'A', char(183), 13, 10}),
         cat({'2', char(157), 'A', char(183), char(183), 13, 10}), "looks like CAT text already"},
        {&TForm1::Button1Click, cat({'A', 0, char(135)}), cat({'A', 0, char(222)}),
         "is not program text"},
        {&TForm1::Button3Click, cat({'A', 10, 26, 'x', 'y'}), cat({'A', char(183), 10}),
         "has 2 bytes after its end-of-text byte 0x1A, which converting drops"},
        {&TForm1::Button3Click, cat({'2', char(222), 'A', 13, 10}),
         cat({'2', char(135), 'A', char(183), 13, 10}), nullptr},
        {&TForm1::Button1Click, cat({'2', char(135), 'A', char(183), 13, 10}),
         cat({'2', char(222), 'A', 13, 10}), nullptr},
    };
    desktop.choose = file;
    for (const auto& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.looks ? c.looks : "program text") +
                         (yes ? ", yes" : ", no"));
            Write(file, c.before);
            desktop.answer = yes;
            desktop.questions.clear();
            desktop.beeps = 0;
            // The beep sounds once the converted file is in place.
            desktop.onBeep = [&] { EXPECT_EQ(Read(file), c.converted); };
            (form1.*c.click)();
            const bool converted = yes || c.looks == nullptr;
            EXPECT_EQ(Read(file), converted ? c.converted : c.before);
            // No temporary file is left, whatever the answer.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                    std::filesystem::directory_iterator()),
                      1);
            EXPECT_EQ(desktop.beeps, converted ? 1 : 0);
            EXPECT_EQ(desktop.questions,
                      c.looks ? std::vector<std::string>{"The file \"" + file + "\" " + c.looks +
                                                         ". Convert it anyway?"}
                              : std::vector<std::string>{});
        }
    }
    EXPECT_EQ(desktop.errors, std::vector<std::string>{});
    std::filesystem::remove_all(folder);
}

// A file of UTF-8 characters is converted in its encoding; one with a character that the code page
// has no byte for is reported, or, where it may be single-byte text (no byte-order mark), asked
// about: Yes converts its bytes.
TEST_F(Designs, CharactersAreConvertedInTheFilesEncodingOrReported) {
    if (SystemCodePage() != 1252) {
        GTEST_SKIP() << "the texts here are Windows-1252's";
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-encodings-" + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    const std::string file = (folder / "prog.txt").string();
    const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
    const std::string snowman = "line 2 holds \xE2\x98\x83 (U+2603), which is none of the "
                                "calculator's symbols and has no byte in code page 1252; not "
                                "converted.";
    const std::string either = "The file \"" + file +
                               "\" holds \xDB\xA1 (U+06E1), which is none of the calculator's "
                               "symbols and has no byte in code page 1252. Convert it as "
                               "single-byte text?";
    const struct {
        std::string_view before, converted; // converted: after a Yes, if asked
        std::string question, error;        // empty: none
    } cases[] = {
        {"\xEF\xBB\xBF"
         "2\xE2\x80\xA1"
         "A\xC2\xB7\r\n",
         "\xEF\xBB\xBF"
         "2\xC3\x9E"
         "A\r\n",
         "", ""},
        {"\xEF\xBB\xBF"
         "A\xC2\xB7\r\nB\xE2\x98\x83\r\n",
         "", "", snowman},
        {"A\xC2\xB7\r\nB\xDB\xA1\xC2\xB7\r\n", "A\xD4\r\nB\xCA\xBB\xD4\r\n", either, ""},
    };
    for (const auto& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.question.empty() ? c.error : c.question) +
                         (yes ? ", yes" : ", no"));
            Write(file, bytes(c.before));
            desktop.answer = yes;
            desktop.questions.clear();
            desktop.errors.clear();
            RunHandler(desktop, [&] { form1.Button1DragDrop({file}); });
            const bool converted = c.error.empty() && (yes || c.question.empty());
            EXPECT_EQ(Read(file), bytes(converted ? c.converted : c.before));
            EXPECT_EQ(desktop.questions, c.question.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.question});
            EXPECT_EQ(desktop.errors, c.error.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.error});
        }
    }
    std::filesystem::remove_all(folder);
}

// A line of the character-code window: mnemonic, CAT code and FXI code; NoCode where the window
// says "na". An empty mnemonic is a blank column.
constexpr int NoCode = -1;
struct CodeRow {
    int cat;
    const char* mnemonic;
    int fxi;
};

// The rows of the pairs in the window's order, written out here on their own; {} is the empty line
// where the hexadecimal digit C would stand.
const CodeRow PairRows[] = {
    {172, "<>", 225},
    {174, "<=", 224},
    {175, ">=", 226},
    {238, "=>", 227},
    {135, "->", 222},
    {187, "_", 221},
    {161, "%", 187},
    {157, "(-)", 135},
    {137, "+", 137},
    {130, "-", 153},
    {163, "*", 169},
    {164, "/", 185},
    {94, "^", 168},
    {131, "!", 171},
    {208, "\\r", 205},
    {150, "\\theta", 206},
    {154, "\\pi", 208},
    {152, "", 143},
    {215, "e^", 165},
    {160, "\\10^", 181},
    {226, "\\^2", 139},
    {252, "\\^-1", 155},
    {165, "\\sqrt", 134},
    {176, "", 184},
    {155, "$dx", 141},
    {159, "nPr", 136},
    {140, "nCr", 152},
    {184, "\\i", 191},
    {148, "\\exp", 223},
    {192, "\\femto", 210},
    {193, "\\pico", 211},
    {194, "\\nano", 212},
    {195, "\\micro", 213},
    {196, "\\milli", 214},
    {197, "\\kilo", 215},
    {198, "\\Mega", 216},
    {199, "\\Giga", 217},
    {200, "\\Tera", 218},
    {201, "\\Peta", 219},
    {202, "\\Exa", 220},
    {138, "\\A", 234},
    {139, "\\B", 235},
    {},
    {141, "\\D", 237},
    {142, "\\E", 238},
    {143, "\\F", 239},
    {227, "", 150},
    {134, "", 156},
    {136, "", 172},
    {132, "", 188},
    {162, "\\dms", 140},
    {241, "", 228},
    {242, "", 229},
    {243, "", 230},
    {244, "", 231},
    {245, "", 232},
    {246, "", 233},
    {128, "", 200},
    {129, "", 201},
    {219, "", 202},
    {180, "", 203},
    {181, "", 204},
    {178, "", 194},
    {179, "", 195},
    {217, "", 175},
    {147, "", 196},
    {253, "", 197},
    {223, "", 132},
    {218, "", 148},
    {213, "", 164},
    {210, "", 180},
    {204, "", 160},
    {166, "", 161},
    {167, "", 162},
    {168, "", 163},
    {220, "", 245},
    {222, "", 244},
};
const CodeRow FxiOnlyRows[] = {
    {NoCode, "", 240}, {NoCode, "", 241}, {NoCode, "", 242}, {NoCode, "", 243}, {NoCode, "", 128},
};
const CodeRow CatOnlyRows[] = {
    {140, "\\C", 236}, {183, "\\n", NoCode}, {209, "", 97},  {211, "", 98}, {205, "", 43},
    {212, "", 99},     {214, "", 100},       {216, "", 101}, {221, "", 88},
};

// What a row's line starts with, up to its description in braces.
std::string Columns(const CodeRow& row) {
    const auto code = [](int c) {
        return c == NoCode ? std::string("na,") : std::to_string(c) + ",";
    };
    std::string mnemonic = row.mnemonic;
    std::string cat = code(row.cat);
    mnemonic.resize(8, ' ');
    cat.resize(8, ' ');
    return mnemonic + cat + code(row.fxi) + "   {";
}

TEST_F(Designs, AsciiCodesListEveryPairInItsPlaceWithItsCodes) {
    // Each expected line, whole or (for the rows) up to the description.
    std::vector<std::pair<std::string, bool>> expected{{"        FA122   CasioFX", true}};
    const auto rows = [&](const auto& list) {
        for (const CodeRow& row : list) {
            expected.emplace_back(row.mnemonic == nullptr ? "" : Columns(row),
                                  row.mnemonic == nullptr);
        }
    };
    const std::string rule(53, '-');
    rows(PairRows);
    expected.emplace_back(rule, true);
    expected.emplace_back("The following cannot be translated from FXI to CAT:", true);
    rows(FxiOnlyRows);
    expected.emplace_back("", true);
    expected.emplace_back("The following cannot be translated from CAT to FXI:", true);
    rows(CatOnlyRows);
    expected.emplace_back(rule, true);
    expected.emplace_back("Notes from the FA-122 documentation on the CAT codes 208 to 223:", true);

    std::istringstream text(form6.Text());
    std::string line;
    for (const auto& [start, whole] : expected) {
        ASSERT_TRUE(std::getline(text, line)) << "missing: " << start;
        if (whole) {
            EXPECT_EQ(line, start);
        } else {
            EXPECT_EQ(line.substr(0, start.size()), start);
            EXPECT_GT(line.size(), start.size() + 1) << line; // a description
            EXPECT_EQ(line.back(), '}') << line;
        }
    }
}

std::vector<std::string> Split(std::string_view list) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        parts.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A source file added to the text or files library and forgotten in the list would be missing
// from the "Source Code" window.
TEST(SourceCode, TheWindowsListHoldsEverySourceFileOfTheConversion) {
    const std::vector<std::string> shown = Split(VARNEL_SHOWN_SOURCES);
    for (const auto& [folder, sources] :
         {std::pair{"text/", TEXT_SOURCES}, {"files/", FILES_SOURCES}}) {
        for (const std::string& source : Split(sources)) {
            if (source.ends_with(".cpp")) {
                const std::string name = folder + source.substr(source.find_last_of('/') + 1);
                EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
            }
        }
    }
    std::vector<std::string> embedded;
    for (const ShownSource& source : ShownSources()) {
        embedded.emplace_back(source.name);
        EXPECT_FALSE(source.text.empty()) << source.name;
    }
    EXPECT_EQ(embedded, shown);
}

// The clipboard's text is converted as a file's would be, through the system's code page, by
// both items of the main window's context menu: text that does not look like the direction's
// input only after the question's Yes, and the clipboard left as it was by No or by text that
// cannot be converted.
TEST_F(Designs, TheClipboardIsConvertedLikeAFileAndLeftAsItWasOnNoOrFailure) {
    if (SystemCodePage() != 1252) {
        GTEST_SKIP() << "the texts here are Windows-1252's";
    }
    const std::string unmappable = "The clipboard holds \xE2\x98\x83 (U+2603), which is none of "
                                   "the calculator's symbols and has no byte in code page 1252; "
                                   "nothing was converted.";
    const struct {
        void (TForm1::*click)();
        std::u16string before, converted;
        std::string question, error; // empty: none
    } cases[] = {
        // The text ends at its first 0x1A; padding after it is fine.
        {&TForm1::MenuItem1Click, u"2\u2021A\u00B7\r\n\x1A\x1A", u"2\u00DEA\r\n", "", ""},
        {&TForm1::MenuItem2Click, u"2\u00DEA\r\n", u"2\u2021A\u00B7\r\n", "", ""},
        {&TForm1::MenuItem1Click, u"2\u00DEA\r\n", u"2\u00F4A\r\n",
         "The clipboard looks like FXI text already. Convert it anyway?", ""},
        {&TForm1::MenuItem2Click, u"2\u2021A\u00B7\r\n", u"2\u009DA\u00B7\u00B7\r\n",
         "The clipboard looks like CAT text already. Convert it anyway?", ""},
        {&TForm1::MenuItem1Click, u"", u"", "", "The clipboard holds no text."},
        {&TForm1::MenuItem2Click, u"2\u2603A\r\n", u"", "", unmappable},
    };
    for (const auto& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.question.empty() ? c.error : c.question) +
                         (yes ? ", yes" : ", no"));
            desktop.clipboard = c.before;
            desktop.clipboardWrites = 0;
            desktop.answer = yes;
            desktop.questions.clear();
            desktop.errors.clear();
            desktop.beeps = 0;
            RunHandler(desktop, [&] { (form1.*c.click)(); });
            const bool converted = c.error.empty() && (yes || c.question.empty());
            EXPECT_EQ(desktop.clipboard, converted ? c.converted : c.before);
            EXPECT_EQ(desktop.clipboardWrites, converted ? 1 : 0);
            EXPECT_EQ(desktop.beeps, converted ? 1 : 0);
            EXPECT_EQ(desktop.questions, c.question.empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.question});
            EXPECT_EQ(desktop.errors, c.error.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.error});
        }
    }
}

// A folder of a test's own, removed again, holding a.txt, a line of CAT text, and fxi.txt, the
// same line as FXI text.
struct ProgramFolder {
    explicit ProgramFolder(const std::string& test)
        : folder(std::filesystem::temp_directory_path() /
                 ("varnel-" + test + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directory(folder);
        Write(folder / "a.txt", cat);
        Write(folder / "fxi.txt", fxi);
    }
    ~ProgramFolder() { std::filesystem::remove_all(folder); }

    // The question that converting fxi.txt to FXI text asks.
    std::string FxiQuestion() const {
        return "The file \"" + (folder / "fxi.txt").string() +
               "\" looks like FXI text already. Convert it anyway?";
    }

    const std::filesystem::path folder;
    const Bytes cat = {'2', char(135), 'A', char(183), 13, 10};
    const Bytes fxi = {'2', char(222), 'A', 13, 10};
};

// Several files chosen at once are converted as one group: each asks its own question, a No
// leaves that file alone, a failure leaves the others converted; one beep, and one error that
// lists each failed file with its message. The undo puts back every file of the group. A file
// alone keeps its own message.
TEST_F(Designs, SeveralFilesAreConvertedAsOneGroupAndTheirFailuresListedTogether) {
    const ProgramFolder files("group");
    const std::filesystem::path& folder = files.folder;
    const auto name = [&](const char* file) { return (folder / file).string(); };
    const Bytes &cat = files.cat, &fxi = files.fxi; // fxi.txt is asked about, and No
    Write(name("b.txt"), cat);
    desktop.chooseAll = {name("a.txt"), name("gone.txt"), name("fxi.txt"), name("b.txt"),
                         name("gone2.txt")};
    RunHandler(desktop, [&] { form1.Button1Click(); });
    EXPECT_EQ(Read(name("a.txt")), fxi);
    EXPECT_EQ(Read(name("b.txt")), fxi);
    EXPECT_EQ(Read(name("fxi.txt")), fxi);
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(desktop.questions, std::vector<std::string>{files.FxiQuestion()});
    EXPECT_EQ(desktop.errors, std::vector<std::string>{"2 of 5 files were not converted:\n" +
                                                       name("gone.txt") + ": File not found.\n" +
                                                       name("gone2.txt") + ": File not found."});
    EXPECT_EQ(form1.OpenDialog1.FileName, name("a.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              3); // no temporary file is left

    const TForm1::MenuItem& undo = TForm1::PopupMenu1.back();
    ASSERT_TRUE(form1.Enabled(undo));
    RunHandler(desktop, [&] { (form1.*undo.handler)(); });
    EXPECT_EQ(Read(name("a.txt")), cat);
    EXPECT_EQ(Read(name("b.txt")), cat);
    EXPECT_EQ(desktop.beeps, 2);
    EXPECT_FALSE(form1.Enabled(undo));

    desktop.errors.clear();
    desktop.chooseAll = {name("gone.txt")};
    RunHandler(desktop, [&] { form1.Button3Click(); });
    EXPECT_EQ(desktop.errors, std::vector<std::string>{"File not found."});
    std::filesystem::remove_all(folder);
}

// A file named twice in one drop, under the same name or another, is opened and converted once,
// as the commands convert it: the second name is listed in the error as the same file, converted
// once or not converted, and asks no question of its own.
TEST_F(Designs, AFileDroppedTwiceIsConvertedOnce) {
    const ProgramFolder files("twice");
    const std::filesystem::path& folder = files.folder;
    const auto name = [&](const char* file) { return (folder / file).string(); };
    const Bytes &cat = files.cat, &fxi = files.fxi; // fxi.txt is asked about, and No
    const std::string fxiAgain = (folder / "." / "fxi.txt").string();
    desktop.answer = false;
    RunHandler(desktop, [&] {
        form1.Button1DragDrop({name("a.txt"), name("fxi.txt"), name("a.txt"), fxiAgain});
    });
    EXPECT_EQ(Read(name("a.txt")), fxi);
    EXPECT_EQ(Read(name("fxi.txt")), fxi);
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(desktop.questions, std::vector<std::string>{files.FxiQuestion()});
    EXPECT_EQ(desktop.errors,
              std::vector<std::string>{"2 of 4 files were not converted:\n" + name("a.txt") +
                                       ": same file as " + name("a.txt") + "; converted once.\n" +
                                       fxiAgain + ": same file as " + name("fxi.txt") +
                                       "; not converted."});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              2); // no temporary file is left

    const TForm1::MenuItem& undo = TForm1::PopupMenu1.back();
    RunHandler(desktop, [&] { (form1.*undo.handler)(); });
    EXPECT_EQ(Read(name("a.txt")), cat);
    std::filesystem::remove_all(folder);
}

// The access keys: no two buttons of a window share one, nor two items of the menu; the
// clipboard's items take their buttons' keys. Ctrl+Z chooses the undo item, which says where the
// last conversion cannot be undone in place of its caption.
TEST_F(Designs, AccessKeysAreEachOnesOwnAndCtrlZUndoes) {
    const auto key = [](std::string_view caption) {
        const auto at = caption.find('&');
        return at == std::string_view::npos
                   ? '\0'
                   : char(std::toupper(static_cast<unsigned char>(caption[at + 1])));
    };
    const std::pair<const TForm*, std::multiset<char>> windows[] = {
        {&form1, {'C', 'F'}},
        {&form2, {'O'}},
        {&form7, {'A', 'C', 'F', 'L'}},
    };
    for (const auto& [form, keys] : windows) {
        std::multiset<char> buttons;
        for (const ControlDesign& control : form->Design.controls) {
            if (key(control.caption) != '\0') {
                buttons.insert(key(control.caption));
            }
        }
        EXPECT_EQ(buttons, keys) << form->Design.name;
    }
    std::multiset<char> items;
    for (const TForm1::MenuItem& item : TForm1::PopupMenu1) {
        items.insert(key(item.caption));
    }
    EXPECT_EQ(items, (std::multiset<char>{'C', 'F', 'R', 'S', 'U'}));
    EXPECT_EQ(key(TForm1::PopupMenu1[0].caption),
              key(form1.Design.Control(TForm1::Button1).caption));
    EXPECT_EQ(key(TForm1::PopupMenu1[1].caption),
              key(form1.Design.Control(TForm1::Button3).caption));
    EXPECT_EQ(TForm1::ItemOfCtrlKey('Z'), &TForm1::PopupMenu1.back());
    EXPECT_EQ(TForm1::ItemOfCtrlKey('C'), nullptr);
    EXPECT_EQ(form1.Caption(TForm1::PopupMenu1.back()), "&Undo the last conversion");
    EXPECT_EQ(form1.Design.Control(TForm1::Button1).accessibleName, "CAT text to FXI text");
    EXPECT_EQ(form2.Design.Control(TInfoForm::Memo1).accessibleName, form2.Design.caption);
    EXPECT_EQ(form7.Design.Control(TForm7::Button2).accessibleName, "FXI text to CAT text");
    EXPECT_EQ(form7.Design.Control(TForm7::Memo1).accessibleName, "File");
    EXPECT_EQ(form7.Design.Control(TForm7::Memo2).accessibleName, "Program");
}

} // namespace

namespace {

// The context menu's last item undoes the last conversion, of a file (its old text back from the
// trash) or of the clipboard, once: with a beep, and greyed while there is nothing to undo.
TEST_F(Designs, TheLastConversionIsUndoneOnce) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-undo-" + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    const std::string file = (folder / "prog.txt").string();
    const TForm1::MenuItem& undo = TForm1::PopupMenu1.back();
    EXPECT_EQ(undo.caption, "&Undo the last conversion");
    EXPECT_FALSE(form1.Enabled(undo));
    EXPECT_TRUE(form1.Enabled(TForm1::PopupMenu1.front()));
    if (SystemCodePage() != 1252) {
        GTEST_SKIP() << "the texts here are Windows-1252's";
    }
    const auto chars = Windows1252;
    const Bytes cat = {'2', char(135), 'A', char(183), 13, 10};
    const Bytes fxi = {'2', char(222), 'A', 13, 10};
    const struct {
        const char* what;
        void (TForm1::*convert)();
        Bytes before, converted;
        bool clipboard;
    } cases[] = {
        {"a file, CAT to FXI", &TForm1::Button1Click, cat, fxi, false},
        {"a file, FXI to CAT", &TForm1::Button3Click, fxi, cat, false},
        {"the clipboard, CAT to FXI", &TForm1::MenuItem1Click, cat, fxi, true},
        {"the clipboard, FXI to CAT", &TForm1::MenuItem2Click, fxi, cat, true},
    };
    desktop.choose = file;
    const auto now = [&](bool clipboard) {
        return clipboard ? desktop.clipboard : chars(Read(file));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(file, c.before);
        desktop.clipboard = chars(c.before);
        desktop.beeps = 0;
        RunHandler(desktop, [&] { (form1.*c.convert)(); });
        ASSERT_EQ(now(c.clipboard), chars(c.converted));
        EXPECT_TRUE(form1.Enabled(undo));
        RunHandler(desktop, [&] { (form1.*undo.handler)(); });
        EXPECT_EQ(now(c.clipboard), chars(c.before));
        EXPECT_EQ(desktop.beeps, 2);
        // One step only: nothing more to undo.
        EXPECT_FALSE(form1.Enabled(undo));
        Write(file, c.converted);
        desktop.clipboard = chars(c.converted);
        RunHandler(desktop, [&] { (form1.*undo.handler)(); });
        EXPECT_EQ(now(c.clipboard), chars(c.converted));
        EXPECT_EQ(desktop.beeps, 2);
    }
    EXPECT_EQ(desktop.errors, std::vector<std::string>{});

    // A conversion answered No, a failed one and a cancelled dialog leave the last undo as it was;
    // a file changed since its conversion is left as it is.
    Write(file, cat);
    form1.Button1Click();
    ASSERT_EQ(Read(file), fxi);
    const std::string other = (folder / "other.txt").string();
    Write(other, fxi);
    desktop.choose = other;
    desktop.answer = false;
    form1.Button1Click();
    EXPECT_EQ(Read(other), fxi);
    desktop.clipboard = chars(fxi);
    form1.MenuItem1Click();
    EXPECT_EQ(desktop.clipboard, chars(fxi));
    desktop.choose = (folder / "missing.txt").string();
    RunHandler(desktop, [&] { form1.Button1Click(); });
    EXPECT_EQ(desktop.errors.size(), 1U);
    desktop.choose.clear();
    form1.Button1Click();
    const Bytes changed = {'c', 'h', 'a', 'n', 'g'}; // of the same size: its time tells
    Write(file, changed);
    desktop.errors.clear();
    desktop.beeps = 0;
    RunHandler(desktop, [&] { (form1.*undo.handler)(); });
    EXPECT_EQ(desktop.errors, std::vector<std::string>{file +
                                                       " has changed since it was converted; "
                                                       "its old text is in the " +
                                                       TrashWord + "."});
    EXPECT_EQ(Read(file), changed);
    std::filesystem::remove(file); // and one that is gone
    RunHandler(desktop, [&] { (form1.*undo.handler)(); });
    EXPECT_EQ(desktop.errors.back(), desktop.errors.front());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(desktop.beeps, 0);
    EXPECT_TRUE(form1.Enabled(undo)); // for another try
    std::filesystem::remove_all(folder);
}

// "Show a program…" picks a file and shows what it is and its program with the symbols; the
// window's buttons convert it as the main window's do, asked about where it looks like the
// target already, and show it as it is after; Copy puts the shown text on the clipboard.
TEST_F(Designs, AProgramIsShownWithWhatItIsAndConvertedFromItsWindow) {
    if (SystemCodePage() != 1252) {
        GTEST_SKIP() << "the texts here are Windows-1252's";
    }
    Form1 = &form1;
    Form7 = &form7;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-show-" + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    const std::string file = (folder / "prog.txt").string();
    const Bytes cat = {'2', char(135), 'A', char(183), 13, 10, char(165), '2', char(183), 13, 10};
    Write(file, cat);
    desktop.choose = file;
    RunHandler(desktop, [&] { form1.MenuItem4Click(); });
    EXPECT_EQ(desktop.errors, std::vector<std::string>{});
    EXPECT_EQ(desktop.shown, std::vector<const TForm*>{&form7});
    const auto text = [&](MemoRef memo) { return desktop.texts[{&form7, memo.index}]; };
    EXPECT_EQ(text(TForm7::Memo1), "prog.txt \u2014 CAT text, code page 1252, 2 lines");
    EXPECT_EQ(text(TForm7::Memo2), "2\u2192A\n\u221A2\n");
    EXPECT_EQ(Read(file), cat);

    // Converted from the window, then shown as it is now; once more the same way is asked about.
    RunHandler(desktop, [&] { form7.Button1Click(); });
    EXPECT_EQ(Read(file), (Bytes{'2', char(222), 'A', 13, 10, char(134), '2', 13, 10}));
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(text(TForm7::Memo1), "prog.txt \u2014 FXI text, code page 1252, 2 lines");
    EXPECT_EQ(text(TForm7::Memo2), "2\u2192A\n\u221A2\n");
    desktop.answer = false;
    RunHandler(desktop, [&] { form7.Button1Click(); });
    EXPECT_EQ(desktop.questions,
              std::vector<std::string>{"The file \"" + file +
                                       "\" looks like FXI text already. Convert it anyway?"});
    EXPECT_EQ(desktop.beeps, 1);
    RunHandler(desktop, [&] { form7.Button3Click(); });
    EXPECT_EQ(desktop.clipboard, u"2\u2192A\r\n\u221A2\r\n");

    // UTF-8 typed with the symbols, of neither kind; a NUL byte, no program text.
    Write(file, Bytes{'"', 'A', '"', '?', char(0xE2), char(0x86), char(0x92), 'A'});
    RunHandler(desktop, [&] { form7.ShowProgram(file); });
    EXPECT_EQ(text(TForm7::Memo1), "prog.txt \u2014 program text, UTF-8, 1 line");
    EXPECT_EQ(text(TForm7::Memo2), "\"A\"?\u2192A");
    Write(file, Bytes{'A', 0, 'B'});
    RunHandler(desktop, [&] { form7.ShowProgram(file); });
    EXPECT_EQ(text(TForm7::Memo1), "prog.txt \u2014 looks like no program text");
    EXPECT_EQ(text(TForm7::Memo2), "");
    EXPECT_EQ(desktop.errors, std::vector<std::string>{});
    std::filesystem::remove_all(folder);
    Form1 = nullptr;
    Form7 = nullptr;
}

// The clipboard's program replaced by its readable text, its kind told by the guard, asked about
// where the two readings differ and nothing tells; the undo puts the old text back.
TEST_F(Designs, TheClipboardsProgramIsCopiedAsReadableTextAndUndone) {
    if (SystemCodePage() != 1252) {
        GTEST_SKIP() << "the texts here are Windows-1252's";
    }
    const struct {
        std::u16string before, shown;
        bool asked, answer;
        std::string error;
    } cases[] = {
        {u"2\u2021A\u00B7\r\n", u"2\u2192A\r\n", false, false, ""}, // CAT text
        {u"2\u00DEA\r\n", u"2\u2192A\r\n", false, false, ""},       // FXI text
        {u"2\u2192A", u"2\u2192A", false, false, ""},               // typed: either reads alike
        {u"2\u00DEA", u"2\u2192A", true, false, ""},                // one line: asked, FXI
        {u"2\u2021A", u"2\u2192A", true, true, ""},                 // one line: asked, CAT
        {std::u16string(u"A\0B", 3), std::u16string(u"A\0B", 3), false, false,
         "The clipboard holds no program text."},
        {u"2\u2603", u"2\u2603", false, false,
         "The clipboard holds \u2603 (U+2603), which is none of the calculator's symbols and has "
         "no byte in code page 1252; nothing was shown."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error.empty() ? "" : c.error));
        desktop.clipboard = c.before;
        desktop.answer = c.answer;
        desktop.questions.clear();
        desktop.errors.clear();
        RunHandler(desktop, [&] { form1.MenuItem5Click(); });
        EXPECT_EQ(desktop.clipboard, c.shown);
        EXPECT_EQ(desktop.questions,
                  c.asked ? std::vector<std::string>{KindQuestion} : std::vector<std::string>{});
        EXPECT_EQ(desktop.errors,
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        if (c.error.empty()) {
            EXPECT_TRUE(form1.CanUndo());
            RunHandler(desktop, [&] { form1.MenuItem3Click(); });
            EXPECT_EQ(desktop.clipboard, c.before);
        }
    }
}

} // namespace
