// In-place conversion of a text file between CAT text and FXI text.
#pragma once

#include "guard.h"
#include "translate.h"

#include <string>

// Converts the file loadfilename in place. On success the file holds the converted text; on
// failure EInOutError is raised and the file is as it was. The conversion makes no sound: the
// window program's front end marks a success with its own.
void ConvertCatToFxi(const std::string& loadfilename);
void ConvertFxiToCat(const std::string& loadfilename);

// The same, asking confirm when the text does not look like the direction's input (without a
// hook it converts regardless). Returns true once the converted file is in place, false, with the
// file as it was, when confirm said no.
bool ConvertFile(Direction direction, const std::string& loadfilename,
                 const ConfirmHook& confirm = nullptr);
