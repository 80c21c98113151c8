#include "convert.h"

#include "readable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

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

ConversionGroups::ConversionGroups(std::uint64_t openFiles, Done done)
    : groupFiles_(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(openFiles > 16 ? (openFiles - 16) / 3 : 1, 1, GroupFiles))),
      done_(std::move(done)) {}

void ConversionGroups::Add(const std::string& file, const Open& open) {
    Pending& pending = group_.emplace_back();
    pending.file = file;
    pending.key = KeyOf(file);
    if (Find(pending.key) != nullptr) {
        pending.again = true;
        return;
    }
    Note(pending.key, {file, false});
    try {
        pending.conversion = open();
    } catch (...) {
        pending.failure = std::current_exception();
        pending.conversion.reset();
    }
    bytes_ += pending.conversion ? pending.conversion->Size() : 0;
    if (group_.size() >= groupFiles_ || bytes_ >= GroupBytes) {
        Finish();
    }
}

void ConversionGroups::Finish() {
    {
        // Each file is replaced as soon as its text is on the disk, while the others' syncs go on.
        GroupEnd end;
        AtOnceThen(
            group_.size(), [this](std::size_t i) { Settle(group_[i]); },
            [this, &end](std::size_t i) { PutInPlace(group_[i], end); });
    }
    group_.clear();
    bytes_ = 0;
}

const ConversionGroups::Seen* ConversionGroups::Find(const std::optional<FileKey>& key) const {
    const auto found = key ? seen_.find(*key) : seen_.end();
    return found != seen_.end() ? &found->second : nullptr;
}

void ConversionGroups::Note(const std::optional<FileKey>& key, const Seen& seen) {
    if (key) {
        seen_.insert_or_assign(*key, seen);
    }
}

void ConversionGroups::Settle(Pending& pending) {
    try {
        if (pending.conversion) {
            pending.conversion->Settle();
        }
    } catch (...) {
        pending.failure = std::current_exception();
        pending.conversion.reset();
    }
}

void ConversionGroups::PutInPlace(Pending& pending, GroupEnd& end) {
    if (pending.again) {
        const Seen* first = Find(pending.key);
        pending.failure = std::make_exception_ptr(
            std::runtime_error("same file as " + first->name + "; " +
                               (first->converted ? "converted once" : "not converted")));
    }
    try {
        if (pending.conversion) {
            pending.conversion->PutInPlace(&end);
            Note(pending.key, {pending.file, true});
            Note(KeyOf(pending.file), {pending.file, true});
        }
    } catch (...) {
        pending.failure = std::current_exception();
        pending.conversion.reset();
    }
    done_({pending.file, pending.conversion.get(), pending.failure, pending.again});
    pending.conversion.reset(); // unlocked only once it is replaced
}
