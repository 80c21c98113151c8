// Start-up: the application object and its six windows, in their order.
#pragma once

#include <QStringList>

// Creates Form1, the main window, then Form2 to Form6, hidden. Needs the application object.
void CreateForms();

// Offers the file named in the program's arguments in the file dialog, as if chosen last. Ends
// the program with a message on a wrong argument, as --help and --version end it with theirs.
void OfferCommandLineFile(const QStringList& arguments);

// The whole program: answer --help and --version on the terminal, or initialize, create the
// windows, offer the file named on the command line, show the main window and run until it
// closes.
int RunProgram(int argc, char** argv);
