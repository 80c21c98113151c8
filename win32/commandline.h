// What varnel.exe answers on its command line: a window program has no console, so --help, /?
// and --version are answered in a message box.
#pragma once

#include <string>

// The program's first argument, or an empty one.
std::wstring FirstArgument();

// Shows the answer in a message box captioned title when the first argument asks for help or
// the version, and says whether it did; a file or nothing on the command line is left to start-up.
bool AnswerCommandLine(const std::string& title);
