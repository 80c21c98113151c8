// In-place conversion of a text file between CAT text and FXI text.
#pragma once

#include "guard.h"
#include "translate.h"

#include <string>

// Converts the file loadfilename in place. On success the file holds the converted text and the
// default beep sounds; on failure EInOutError is raised and the file is as it was.
void ConvertCatToFxi(const std::string& loadfilename);
void ConvertFxiToCat(const std::string& loadfilename);

// The same, asking confirm when the text does not look like the direction's input (without a
// hook it converts regardless). Returns false, with the file as it was and no beep, when confirm
// said no.
bool ConvertFile(Direction direction, const std::string& loadfilename,
                 const ConfirmHook& confirm = nullptr);
