#include "fileconversion.h"

FileConversion::FileConversion(Direction direction, const std::string& loadfilename)
    : input_(loadfilename), output_(input_.Name() + "contmp"), judge_(direction) {
    ConvertStream(direction, input_, output_, &judge_);
    output_.StartStoring();
}

void FileConversion::PutInPlace(FolderSyncs* folders) {
    if (folders != nullptr) {
        output_.SyncFolderLater(*folders);
    }
    output_.PutInPlaceOf(input_);
}
