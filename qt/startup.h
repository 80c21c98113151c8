// Start-up: the application object and its six windows, in their order.
#pragma once

#include <QStringList>
#include <optional>

// Offers the file named in the program's arguments in the file dialog, as if chosen last; one
// that does not exist is reported in the error box instead. Where the arguments end the program
// instead, a wrong one or a help or version option, says so on the terminal and returns the
// program's exit code.
std::optional<int> OfferCommandLineFile(const QStringList& arguments);

// The whole program: answer --help and --version on the terminal, or initialize, create the
// windows, offer the file named on the command line, show the main window and run until it
// closes. A failure on the way is shown in the error box and ends the program with EXIT_FAILURE.
int RunProgram(int argc, char** argv);
