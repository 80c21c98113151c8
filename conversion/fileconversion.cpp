/*
 * Converts the input as soon as the object is constructed, writing to a file named after it plus
 * "contmp"; the input's place is taken only when PutInPlace is called.
 */
#include "fileconversion.h"

#include "encoding.h"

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

FileConversion::FileConversion(Direction direction, const std::string& loadfilename,
                               unsigned codePage)
    : input_(loadfilename), judge_(direction) {
    InputText text(input_);
    const auto fresh = [&]() -> ByteSink& {
        // A second call means the text is read again in another encoding, so the partial output
        // goes before a new one takes the same name.
        output_.reset();
        return output_.emplace(input_.Name() + "contmp");
    };
    ConvertText(direction, text, fresh, judge_, codePage);
    output_->StartStoring();
}

void FileConversion::PutInPlace(GroupEnd* end) {
    // With a null end the output is placed as it stands.
    if (end != nullptr) {
        output_->EndWith(*end);
    }
    output_->PutInPlaceOf(input_);
}
