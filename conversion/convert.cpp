#include "convert.h"

#include "fileio.h"

void ConvertCatToFxi(const std::string& loadfilename) {
    ConvertFile(Direction::CatToFxi, loadfilename);
}

void ConvertFxiToCat(const std::string& loadfilename) {
    ConvertFile(Direction::FxiToCat, loadfilename);
}

// The converted text goes to a temporary file beside the input, which takes the input's place
// only once it is complete and on the disk. Until then the input is untouched, and a failure
// removes the temporary file again. The input stays locked against other conversions throughout.
bool ConvertFile(Direction direction, const std::string& loadfilename, const ConfirmHook& confirm) {
    InputFile input(loadfilename);
    TemporaryFile output(input.Name() + "contmp");
    TextJudge judge(direction);
    ConvertStream(direction, input, output, &judge);
    const Judgement verdict = judge.Verdict();
    if (verdict != Judgement::ProgramText && confirm && !confirm(verdict)) {
        return false;
    }
    output.PutInPlaceOf(input);
    return true;
}
