#include "fileconversion.h"

FileConversion::FileConversion(Direction direction, const std::string& loadfilename)
    : input_(loadfilename), output_(input_.Name() + "contmp"), judge_(direction) {
    ConvertStream(direction, input_, output_, &judge_);
    output_.StartStoring();
}

void FileConversion::PutInPlace(GroupEnd* end) {
    if (end != nullptr) {
        output_.EndWith(*end);
    }
    output_.PutInPlaceOf(input_);
}
