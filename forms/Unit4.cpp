#include "Unit4.h"

TForm4* Form4 = nullptr;

namespace {

const char* const Form4Text = R"(Limitations

Because of limits of the text editors built into FA-122 and
FX-Interface, some symbols cannot be converted. Programs seldom use them.

Not translated from FXI text to CAT text:
  the data-entry symbols CL and DT of early models, and the
  superscript y used in x^y on models before the 9850 instead of "^".

Not translated from CAT text to FXI text:
  "\C", the hexadecimal digit C, since its code is also used for
  combinations.

Not converted to FXI text, because FXI text has no symbols of its own
for them but plain ASCII characters, which give a syntax error on the
calculator:
  the recurrence coefficients a, b and +, the statistics variables c, d
  and e, and the X from the Vars Graph menu.
)";

const FormDesign Form4Design =
    InfoFormDesign({"Form4", "Limitations", 227, 182, 544, 375, false, "OK", 232});

} // namespace

TForm4::TForm4(Desktop& desktop)
    : TInfoForm(desktop, Form4Design, [] { return std::string(Form4Text); }) {}
