// What a conversion judges of the text it reads, so that the wrong file or the wrong direction is
// caught before the file is replaced: the table is not one-to-one, so a second conversion cannot
// be undone.
#pragma once

#include "translate.h"

#include <functional>
#include <string>

enum class Judgement {
    ProgramText,      // fine to convert
    NotProgramText,   // a NUL byte, or bytes other than 0x1A after the first 0x1A
    AlreadyConverted, // CAT→FXI of FXI text, or FXI→CAT of CAT text
};

// How a judgement reads after a file's name: "is not program text", "looks like FXI text
// already" (CAT→FXI) or "looks like CAT text already" (FXI→CAT).
std::string Describe(Judgement judgement, Direction direction);

// Asked once the converted text is complete and before it replaces the file, for any judgement
// but ProgramText: true puts the converted text in place anyway, false leaves the file as it was.
using ConfirmHook = std::function<bool(Judgement)>;
