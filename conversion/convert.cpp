#include "convert.h"

#include "beep.h"
#include "encoding.h"
#include "fileio.h"

#include <optional>

namespace {

// The input, read again from its start should its text turn out to be in another encoding.
class InputText : public RewindableSource {
  public:
    explicit InputText(InputFile& file) : file_(file) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        return file_.Read(buffer, size);
    }
    void Rewind() override { file_.Rewind(); }

  private:
    InputFile& file_;
};

} // namespace

void ConvertCatToFxi(const std::string& loadfilename) {
    ConvertFile(Direction::CatToFxi, loadfilename);
}

void ConvertFxiToCat(const std::string& loadfilename) {
    ConvertFile(Direction::FxiToCat, loadfilename);
}

// The converted text goes to a temporary file beside the input, which takes the input's place
// only once it is complete and on the disk. Until then the input is untouched, and a failure
// removes the temporary file again. The input stays locked against other conversions throughout.
bool ConvertFile(Direction direction, const std::string& loadfilename, const ConfirmHook& confirm,
                 unsigned codePage) {
    InputFile input(loadfilename);
    InputText text(input);
    std::optional<TemporaryFile> output; // a new one for each reading of the text
    const auto fresh = [&]() -> ByteSink& {
        output.reset();
        return output.emplace(input.Name() + "contmp");
    };
    const Judgement verdict = ConvertText(direction, text, fresh, codePage, loadfilename).verdict;
    if (verdict != Judgement::ProgramText && confirm && !confirm(verdict)) {
        return false;
    }
    output->PutInPlaceOf(input);
    MessageBeep();
    return true;
}
