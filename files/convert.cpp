#include "convert.h"

#include "readable.h"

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
    std::uint64_t Length() override { return file_.file().State().size; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
        return file_.ReadAt(offset, buffer, size);
    }

  private:
    InputFile& file_;
};

// Discards what is written.
class NoSink : public ByteSink {
  public:
    void Write(const std::uint8_t*, std::size_t) override {}
};

// The look of a text read from in in encoding: its kind, as a conversion to FXI text judges it,
// and its program shown as that kind.
ProgramLook LookAt(RewindableSource& in, TextEncoding encoding, unsigned codePage) {
    TextJudge judge(Direction::CatToFxi);
    NoSink none;
    ConvertInEncoding(Direction::CatToFxi, in, encoding, none, judge, codePage, Writing::InTurn);
    JudgeTyped(judge, in, encoding, codePage);
    ProgramLook look{encoding, judge.Kind(), {}, 0};
    in.Rewind();
    MemorySink shown;
    ShowInEncoding(look.kind == ProgramKind::Fxi ? Direction::FxiToCat : Direction::CatToFxi, in,
                   encoding, shown, codePage);
    look.shown = std::move(shown.bytes);
    look.lines = LinesOf(look.shown);
    return look;
}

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
    JudgeTyped(judge, in, encoding, codePage);
    if (!Kept(judge.Found(), ask)) {
        return std::nullopt;
    }
    return std::move(out.bytes);
}

FileConversion::FileConversion(Direction direction, const std::string& loadfilename,
                               const TextReading& reading)
    : input_(loadfilename), judge_(direction), codePage_(reading.codePage) {
    InputText text(input_);
    encoding_ = TellEncoding(text, reading);
    const TextEncoding encoding = encoding_;
    // Read for the last time now: the check above would have read again what it let go of.
    input_.LetGoBehind();
    output_.emplace(input_.Name() + "contmp");
    ConvertInEncoding(direction, text, encoding, *output_, judge_, reading.codePage,
                      Writing::Aside);
    input_.ReadThrough();
    output_->StartStoring();
}

Verdict FileConversion::Found() {
    if (!typedJudged_) {
        typedJudged_ = true;
        InputText text(input_);
        JudgeTyped(judge_, text, encoding_, codePage_);
    }
    return judge_.Found();
}

void FileConversion::PutInPlace(GroupEnd* end) {
    if (end != nullptr) {
        output_->EndWith(*end);
    }
    output_->PutInPlaceOf(input_);
}

void ShowFile(Direction direction, const std::string& file, const TextReading& reading,
              ByteSink& out) {
    InputFile input(file);
    InputText text(input);
    const TextEncoding encoding = TellEncoding(text, reading);
    ShowInEncoding(direction, text, encoding, out, reading.codePage);
}

ProgramLook LookAtFile(const std::string& file, const TextReading& reading) {
    InputFile input(file);
    InputText text(input);
    return LookAt(text, TellEncoding(text, reading), reading.codePage);
}

ProgramLook LookAtBytes(std::string_view bytes, TextEncoding encoding, unsigned codePage) {
    MemorySource in(bytes);
    return LookAt(in, encoding, codePage);
}

std::string ShowBytes(Direction direction, std::string_view bytes, TextEncoding encoding,
                      unsigned codePage) {
    MemorySource in(bytes);
    MemorySink shown;
    ShowInEncoding(direction, in, encoding, shown, codePage);
    return std::move(shown.bytes);
}
