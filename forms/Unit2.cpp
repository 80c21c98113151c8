/*
 * Makes the help window on using the program from a fixed text and a design. Both go to TInfoForm,
 * whose Text calls the lambda the first time the text is wanted and keeps the result. TForm holds
 * only a reference to the design, so the design stands at namespace scope, where it outlives the
 * form.
 */
#include "Unit2.h"

// FormApplication sets this once the form and its window are both made, and sets it back to null
// just before it destroys them.
TForm2* Form2 = nullptr;

namespace {

// In a raw literal quotes and line breaks stand as they are shown. A closing parenthesis followed
// directly by a double quote would end the text early.
const char* const Form2Text = R"(Varnel    version 2  ( for Windows 95 )
for Casio Graphic Calculator Programs

This program converts only the body of a program. It does not convert
lists, matrices, pictures, or whole CAT or FXI files.

How to use it:

1. Open the CAT file with FA-122, or the FXI file with FX-Interface.

2. In that program's editor select the whole text of a program, copy it
   to the clipboard, paste it into Notepad or another text editor and
   save it as a text file. Coming from FA-122, first delete the line that
   holds the file name.

3. Press the conversion button for the direction you want.
   Never press "CAT text -> FXI text" for a file that is already FXI text,
   nor "FXI text -> CAT text" for a file that is already CAT text: that
   spoils the file.

4. In the open dialog choose the file and press OK.

5. The file is now converted.

6. Open the file again in the text editor, copy the whole program text,
   paste it into the other of the two programs and save the program there.

Note: version 1 did not put a newline symbol on each line when converting
FXI text to CAT text; version 2 does.
)";

const FormDesign Form2Design = InfoFormDesign({.name = "Form2",
                                               .caption = "Help on Using this program",
                                               .left = 235,
                                               .top = 197,
                                               .width = 472,
                                               .height = 331,
                                               .fixedPitchText = false,
                                               .buttonCaption = "&OK",
                                               .buttonLeft = 194});

} // namespace

TForm2::TForm2(Desktop& desktop)
    : TInfoForm(desktop, Form2Design, [] { return std::string(Form2Text); }) {}
