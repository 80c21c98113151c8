/*
 * Shows the program's own source in an information window. SourceText joins the files in the order
 * ShownSources gives them, and TInfoForm keeps the result after the first call to Text.
 */
#include "Unit5.h"

#include "sources.h"

TForm5* Form5 = nullptr;

namespace {

const FormDesign Form5Design = InfoFormDesign({.name = "Form5",
                                               .caption = "Source Code",
                                               .left = 192,
                                               .top = 121,
                                               .width = 544,
                                               .height = 375,
                                               .fixedPitchText = true,
                                               .buttonCaption = "&OK",
                                               .buttonLeft = 216});

// Every file the program shows of its own source, as it was when the program was built.
std::string SourceText() {
    std::string text;
    for (const ShownSource& source : ShownSources()) {
        text.append("// ---- ").append(source.name).append(" ----\n\n");
        // The added line break keeps the next heading at the start of a line even when a source
        // does not end with one.
        text.append(source.text).append("\n");
    }
    return text;
}

} // namespace

TForm5::TForm5(Desktop& desktop) : TInfoForm(desktop, Form5Design, SourceText) {}
