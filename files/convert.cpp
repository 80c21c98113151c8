#include "convert.h"

#include "fileconversion.h"

bool ConvertCatToFxi(const std::string& loadfilename, const ConfirmHook& confirm) {
    return ConvertFile(Direction::CatToFxi, loadfilename, confirm);
}

bool ConvertFxiToCat(const std::string& loadfilename, const ConfirmHook& confirm) {
    return ConvertFile(Direction::FxiToCat, loadfilename, confirm);
}

// The converted text goes to a temporary file beside the input, which takes the input's place
// only once it is complete and on the disk. Until then the input is untouched, and a failure
// removes the temporary file again. The input stays locked against other conversions throughout.
bool ConvertFile(Direction direction, const std::string& loadfilename, const ConfirmHook& confirm,
                 const TextReading& reading) {
    FileConversion conversion(direction, loadfilename, reading);
    if (!Confirmed(conversion.Judge(), confirm)) {
        return false;
    }
    conversion.PutInPlace();
    return true;
}
