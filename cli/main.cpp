// cat2fxi and fxi2cat: one program under two names, converting in the direction its name says.
#include "command.h"

#include <string_view>

namespace {

// Named fxi2cat (without its folder and extension, in any case: FXI2CAT.EXE), the program
// converts FXI text to CAT text; named cat2fxi, or anything else, CAT text to FXI text.
template <typename Char> Direction DirectionOfProgram(const Char* path) {
    const Char* name = path;
    for (const Char* c = path; *c != 0; ++c) {
        if (*c == '/' || *c == '\\') {
            name = c + 1;
        }
    }
    constexpr std::string_view fxi2cat = "fxi2cat";
    for (std::size_t i = 0; i < fxi2cat.size(); ++i) {
        const Char c = name[i] >= 'A' && name[i] <= 'Z' ? Char(name[i] - 'A' + 'a') : name[i];
        if (c != Char(fxi2cat[i])) {
            return Direction::CatToFxi;
        }
    }
    const Char end = name[fxi2cat.size()];
    return end == 0 || end == '.' ? Direction::FxiToCat : Direction::CatToFxi;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    return RunCommand(DirectionOfProgram(argc > 0 ? argv[0] : L""), argc, argv);
}
#else
int main(int argc, char** argv) {
    return RunCommand(DirectionOfProgram(argc > 0 ? argv[0] : ""), argc, argv);
}
#endif
