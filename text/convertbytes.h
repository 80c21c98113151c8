// Conversion of text held in memory, such as the clipboard's, with the same core as a file: the
// text ends at the first 0x1A, and it is judged as it is converted.
#pragma once

#include "encoding.h"
#include "guard.h"
#include "translate.h"

#include <optional>
#include <string>
#include <string_view>

// The converted text of bytes, in encoding, characters standing for the bytes of the code page.
// confirm is asked, as for a file, when the text does not look like the direction's input; none
// when it said no (without a hook it converts regardless). Raises UnconvertibleText.
std::optional<std::string> ConvertBytes(Direction direction, std::string_view bytes,
                                        const ConfirmHook& confirm = nullptr,
                                        TextEncoding encoding = TextEncoding::SingleByte,
                                        unsigned codePage = SystemCodePage());
