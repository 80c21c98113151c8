// In-place conversion of a text file between CAT text and FXI text.
#pragma once

#include "encoding.h"
#include "guard.h"
#include "translate.h"

#include <string>

// Converts the file loadfilename in place. On success the file holds the converted text; on
// failure EInOutError is raised and the file is as it was. Where the text does not look like the
// direction's input, confirm is asked before the file is replaced (without a hook it is converted
// regardless); false, with the file as it was, when it said no. The conversion makes no sound: the
// window program's front end marks a success with its own.
bool ConvertCatToFxi(const std::string& loadfilename, const ConfirmHook& confirm = nullptr);
bool ConvertFxiToCat(const std::string& loadfilename, const ConfirmHook& confirm = nullptr);

// The same in the direction given. A file of UTF-8 or UTF-16 text, its encoding settled as
// reading says, is converted as the bytes of the code page that its characters stand for, and
// stays in its encoding; one with a character that the code page has no byte for raises
// UnconvertibleText.
bool ConvertFile(Direction direction, const std::string& loadfilename,
                 const ConfirmHook& confirm = nullptr, const TextReading& reading = {});
