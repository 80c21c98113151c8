/*
 * Converts one file in two stages: the constructor settles the encoding and writes the converted
 * text to a temporary file, and PutInPlace later gives it the input's place.
 */
#include "fileconversion.h"

namespace {

// The input, read again from its start once its encoding is settled.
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
                               const TextReading& reading)
    : input_(loadfilename), judge_(direction) {
    InputText text(input_);
    const TextEncoding encoding = TellEncoding(text, reading);
    // Made only now, so that a failure to settle the encoding comes before there is any temporary
    // file.
    output_.emplace(input_.Name() + "contmp");
    ConvertInEncoding(direction, text, encoding, *output_, judge_, reading.codePage);
    output_->StartStoring();
}

void FileConversion::PutInPlace(GroupEnd* end) {
    if (end != nullptr) {
        // Must come before PutInPlaceOf, whose closing and folder sync it hands to the group.
        output_->EndWith(*end);
    }
    output_->PutInPlaceOf(input_);
}
