// The command-line converters: each FILE is converted in place; with no FILE, or FILE "-",
// standard input is converted to standard output.
#pragma once

#include "translate.h"

#include <string>
#include <vector>

// The command's name for that direction, as its messages begin: cat2fxi or fxi2cat.
const char* ProgramName(Direction direction);

// Returns the exit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.
int RunCommand(Direction direction, int argc, char** argv);
#ifdef _WIN32
// The same for the arguments of wmain.
int RunCommand(Direction direction, int argc, wchar_t** argv);

// The files that FILEs name, a FILE with * or ? standing for the files it matches. A pattern that
// matches nothing is reported after program's name and sets status to 1.
std::vector<std::string> MatchingFiles(const char* program, const std::vector<std::string>& files,
                                       int& status);
#endif
