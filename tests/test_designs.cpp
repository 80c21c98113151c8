// The windows' designs, texts and handlers without any toolkit, on a desktop that plays the user.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "sources.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

TEST(Start, TitleIsTheProgramFileNameUpToItsFirstPoint) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/varnel", "varnel"}, {"/opt/VARNEL.EXE", "Varnel"},
        {"/x/My.Prog.exe", "My"},      {"C:\\Program Files\\Varnel\\VARNEL.EXE", "Varnel"},
        {"vArNeL", "varnel"},
    };
    for (const auto& [file, title] : cases) {
        EXPECT_EQ(ApplicationTitle(file), title);
    }
}

// A desktop that records what the handlers ask of it.
class RecordingDesktop : public Desktop {
  public:
    bool Execute(TOpenDialog&) override { return false; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    bool Ask(const std::string&) override { return false; }
    void ShowWindow(TForm&) override {}
    void ShowModal(TForm&) override {}
    void CloseWindow(TForm&) override {}
    void Beep() override {}

    std::vector<std::string> errors;
};

class Designs : public ::testing::Test {
  protected:
    RecordingDesktop desktop;
    TForm1 form1{desktop};
    TForm2 form2{desktop};
    TForm3 form3{desktop};
    TForm4 form4{desktop};
    TForm5 form5{desktop};
    TForm6 form6{desktop};
    std::vector<const TForm*> forms{&form1, &form2, &form3, &form4, &form5, &form6};
};

// What every front end relies on when it renders a design: unique names, parents made before
// the controls they hold, every control inside its parent, and tab orders 0, 1, 2... within each
// parent.
TEST_F(Designs, EveryControlHasAUniqueNameAPlaceInItsParentAndATabOrder) {
    for (const TForm* form : forms) {
        const FormDesign& design = form->Design;
        SCOPED_TRACE(std::string(design.name));
        std::set<std::string_view> made;
        std::map<std::string_view, std::set<int>> tabOrders;
        for (const ControlDesign& control : design.controls) {
            SCOPED_TRACE(std::string(control.name));
            EXPECT_TRUE(made.insert(control.name).second);
            int width = design.ClientWidth();
            int height = design.ClientHeight();
            if (!control.parent.empty()) {
                ASSERT_TRUE(made.count(control.parent));
                const ControlDesign& parent = design.Control(control.parent);
                EXPECT_EQ(parent.kind, ControlKind::Panel);
                width = parent.width;
                height = parent.height;
            }
            EXPECT_GE(control.left, 0);
            EXPECT_GE(control.top, 0);
            EXPECT_LE(control.left + control.width, width);
            EXPECT_LE(control.top + control.height, height);
            EXPECT_TRUE(tabOrders[control.parent].insert(control.tabOrder).second);
        }
        for (const auto& [parent, orders] : tabOrders) {
            EXPECT_EQ(*orders.rbegin(), int(orders.size()) - 1) << parent;
        }
    }
}

TEST_F(Designs, AnExceptionOfAHandlerEndsInTheErrorBoxWithItsFinalPoint) {
    RunHandler(desktop, [] { throw std::runtime_error("File not found"); });
    RunHandler(desktop, [] { throw std::runtime_error("Done."); });
    RunHandler(desktop, [] {});
    EXPECT_EQ(desktop.errors, (std::vector<std::string>{"File not found.", "Done."}));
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

// A source file added to the conversion library and forgotten in the list would be missing from
// the "Source Code" window.
TEST(SourceCode, TheWindowsListHoldsEverySourceFileOfTheConversion) {
    const std::vector<std::string> shown = Split(VARNEL_SHOWN_SOURCES);
    for (const std::string& source : Split(CONVERSION_SOURCES)) {
        if (source.ends_with(".cpp")) {
            const std::string name = "conversion/" + source.substr(source.find_last_of('/') + 1);
            EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
        }
    }
    std::vector<std::string> embedded;
    for (const ShownSource& source : ShownSources()) {
        embedded.emplace_back(source.name);
        EXPECT_FALSE(source.text.empty()) << source.name;
    }
    EXPECT_EQ(embedded, shown);
}

} // namespace
