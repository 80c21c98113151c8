// The source files that the "Source Code" window shows, embedded when the program is built from
// the list VARNEL_SHOWN_SOURCES of forms/CMakeLists.txt.
#pragma once

#include <span>
#include <string_view>

struct ShownSource {
    std::string_view name; // relative to the source tree: "text/tokens.h"
    std::string_view text;
};

std::span<const ShownSource> ShownSources();
