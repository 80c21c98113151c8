#include "convert.h"

#include "beep.h"
#include "fileio.h"

void ConvertCatToFxi(const std::string& loadfilename) {
    ConvertFile(Direction::CatToFxi, loadfilename);
}

void ConvertFxiToCat(const std::string& loadfilename) {
    ConvertFile(Direction::FxiToCat, loadfilename);
}

// The converted text goes to a temporary file beside the input, which takes the input's place
// only once it is complete and on the disk. Until then the input is untouched, and a failure
// removes the temporary file again.
bool ConvertFile(Direction direction, const std::string& loadfilename,
                 const ConfirmHook& confirm) {
    (void)confirm; // the judgement of the text is being built

    // Through a symbolic link, the file it points to is converted and the link stays.
    const std::string target = ResolveLinks(loadfilename);
    const std::string savefilename = target + "contmp";

    File input = File::OpenForReading(target);
    const FileAttributes attributes = input.Attributes();
    CheckWritable(target, attributes);

    TemporaryFile output(savefilename);
    output.file().SetAttributes(attributes);
    ConvertStream(direction, input, output.file());
    output.file().Sync();
    output.file().Close();
    input.Close();

    ReplaceFile(savefilename, target);
    output.Keep();
    MessageBeep();
    return true;
}

std::string Describe(Judgement judgement, Direction direction) {
    switch (judgement) {
    case Judgement::NotProgramText:
        return "is not program text";
    case Judgement::AlreadyConverted:
        return direction == Direction::CatToFxi ? "looks like FXI text already"
                                                : "looks like CAT text already";
    case Judgement::ProgramText:
        break;
    }
    return "looks like program text";
}
