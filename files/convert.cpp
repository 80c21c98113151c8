#include "convert.h"

namespace {

// Whether the converted text of a judged text is kept: at once for program text, otherwise as ask
// answers (without a question, yes).
bool Kept(const Verdict& verdict, const Question& ask) {
    return verdict == Verdict::ProgramText || !ask || ask(verdict);
}

// The input, read again from its start once its encoding is settled.
class InputText : public RewindableSource {
  public:
    explicit InputText(InputFile& file) : file_(file) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        return file_.Read(buffer, size);
    }
    void Rewind() override { file_.Rewind(); }
    std::uint64_t Length() override { return file_.State().size; } // as it was locked
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
        return file_.ReadAt(offset, buffer, size);
    }

  private:
    InputFile& file_;
};

} // namespace

bool ConvertCatToFxi(const std::string& loadfilename, const Question& ask) {
    return ConvertFile(Direction::CatToFxi, loadfilename, SystemReading(), ask);
}

bool ConvertFxiToCat(const std::string& loadfilename, const Question& ask) {
    return ConvertFile(Direction::FxiToCat, loadfilename, SystemReading(), ask);
}

// The converted text goes to a temporary file beside the input, which takes the input's place
// only once it is complete and on the disk. Until then the input is untouched, and a failure
// removes the temporary file again. The input stays locked against other conversions throughout.
bool ConvertFile(Direction direction, const std::string& loadfilename, const TextReading& reading,
                 const Question& ask) {
    FileConversion conversion(direction, loadfilename, reading);
    if (!Kept(conversion.Found(), ask)) {
        return false;
    }
    conversion.PutInPlace();
    return true;
}

std::optional<std::string> ConvertBytes(Direction direction, std::string_view bytes,
                                        TextEncoding encoding, unsigned codePage,
                                        const Question& ask) {
    MemorySource in(bytes);
    MemorySink out;
    TextJudge judge(direction);
    ConvertInEncoding(direction, in, encoding, out, judge, codePage, Writing::InTurn);
    if (!Kept(judge.Found(), ask)) {
        return std::nullopt;
    }
    return std::move(out.bytes);
}

FileConversion::FileConversion(Direction direction, const std::string& loadfilename,
                               const TextReading& reading)
    : input_(loadfilename), judge_(direction) {
    InputText text(input_);
    const TextEncoding encoding = TellEncoding(text, reading);
    // Read for the last time now: the check above would have read again what it let go of.
    input_.LetGoBehind();
    output_.emplace(input_.Name() + "contmp");
    ConvertInEncoding(direction, text, encoding, *output_, judge_, reading.codePage,
                      Writing::Aside);
    input_.ReadThrough();
}

void FileConversion::PutInPlace(GroupEnd* end) {
    if (end != nullptr) {
        output_->EndWith(*end);
    }
    output_->PutInPlaceOf(input_);
}
