// The parts of the file layer that are the same on every system.
#include "fileio.h"

File::File(File&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
    // Only one of the two may close the handle, so other gives up ownership but keeps the number.
    other.owned_ = false;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = other.handle_;
        owned_ = other.owned_;
        other.owned_ = false;
    }
    return *this;
}

File::~File() {
    Release();
}

bool File::IsOpen() const {
    // False for standard input and output too, which are usable but not owned.
    return owned_;
}

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t size) {
    return file_.Read(buffer, size);
}

void TemporaryFile::Write(const std::uint8_t* data, std::size_t size) {
    file_.Write(data, size);
    // Reached only once the whole block is written, as a failed write raises.
    if (writeBehind_) {
        writeBehind_->Written(size);
    }
}
