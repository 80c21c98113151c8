/*
 * Makes the help window on lists and matrices, a TInfoForm with a fixed text. The lambda copies
 * the literal into a std::string when Text first needs it; the constructor only passes the lambda
 * and the design on.
 */
#include "Unit3.h"

TForm3* Form3 = nullptr;

namespace {

// Adjacent literals, which the compiler joins to one string. The middle one is an ordinary
// literal, so its \n is a line break, where a raw literal would show a backslash and an n. The
// last one opens with a line break of its own, which makes the empty line before the Dim examples.
const char* const Form3Text = R"(Varnel        ( for Windows 95 )
for Casio Graphic Calculator Programs

Only the main body of a program is converted. To carry lists and
matrices across, write a program that sets them up and convert that
program, for example:

e.g. {1,2,0,0.1,3,4}->List 1
[[1,2,0,0][0,0,4,3]]->Mat A    etc..

On later models such as the 9970 and the 9850plus a program can set
the dimension of lists and matrices
)"
                              // The line ends with a space.
                              "(Dim is on menu: optn f1 f3) \n"
                              R"(
9->Dim List 1        ; a list with 9 entries
{3,4}->Dim Mat A     ; a 3 x 4 matrix

On the 9850 and similar models this does not work, but a list can be
dimensioned with

Seq(0,X,1,9,1)->List 1  ; a list with 9 entries

and a matrix of M rows and N columns in Mat A with these six lines:

Seq(0,X,1,M,1)->List 1
List->Mat(List 1)        ;List->Mat( is on menu: optn f1 f2
Mat Ans->Mat A
For 1->J To (N-1)        ; you could use any variable in place of J
Augment(Mat A,Mat Ans)   ; Augment( is on menu: optn f2 f5
Next

For a square matrix

0Identity N

creates an N x N identity matrix and multiplies it by zero, which gives
a matrix whose elements are all zero.
)";

// The remarks after the semicolons are lined up with spaces, which needs the fixed-pitch font.
const FormDesign Form3Design = InfoFormDesign({.name = "Form3",
                                               .caption = "Help on Lists and Matrices",
                                               .left = 174,
                                               .top = 145,
                                               .width = 554,
                                               .height = 304,
                                               .fixedPitchText = true,
                                               .buttonCaption = "&OK",
                                               .buttonLeft = 166});

} // namespace

TForm3::TForm3(Desktop& desktop)
    : TInfoForm(desktop, Form3Design, [] { return std::string(Form3Text); }) {}
