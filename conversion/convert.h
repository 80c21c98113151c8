// In-place conversion of a text file between CAT text and FXI text.
#pragma once

#include "translate.h"

#include <string>

// Converts the file loadfilename in place. On success the file holds the converted text and the
// default beep sounds; on failure EInOutError is raised and the file is as it was.
void ConvertCatToFxi(const std::string& loadfilename);
void ConvertFxiToCat(const std::string& loadfilename);
void ConvertFile(Direction direction, const std::string& loadfilename);
