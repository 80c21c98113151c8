// In-place conversion of a text file between CAT text and FXI text.
#pragma once

#include "codepage.h"
#include "guard.h"
#include "translate.h"

#include <string>

// Converts the file loadfilename in place. On success the file holds the converted text and the
// default beep sounds; on failure EInOutError is raised and the file is as it was.
void ConvertCatToFxi(const std::string& loadfilename);
void ConvertFxiToCat(const std::string& loadfilename);

// The same, asking confirm when the text does not look like the direction's input (without a
// hook it converts regardless). Returns false, with the file as it was and no beep, when confirm
// said no. A file of UTF-8 or UTF-16 text is converted as the bytes of code page codePage that
// its characters stand for, and stays in its encoding; one with a character that the code page
// has no byte for raises UnconvertibleText.
bool ConvertFile(Direction direction, const std::string& loadfilename,
                 const ConfirmHook& confirm = nullptr, unsigned codePage = SystemCodePage());
