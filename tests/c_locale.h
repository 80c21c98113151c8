// The tests run in the C locale unless they name another, so that a file of ASCII alone is
// converted the same on every machine: where the locale's character set is UTF-8, the characters
// that converting puts into such a file are written as UTF-8.
#pragma once

#include <cstdlib>

#ifndef _WIN32
inline const bool InCLocale = ::setenv("LC_ALL", "C", 1) == 0;
#endif
