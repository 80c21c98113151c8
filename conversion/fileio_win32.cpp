// Placeholder until the Windows file layer is written: only the standard streams work.
#include "fileio.h"

#include <io.h>

EInOutError SystemError(int err) {
    return EInOutError(err);
}

File File::OpenForReading(const std::string&) {
    throw EInOutError(5);
}
File File::CreateExclusive(const std::string&) {
    throw EInOutError(5);
}
File File::StandardInput() {
    // Descriptor 0 is opened by the process and not by this class, so it is passed as not owned.
    return File(0, false);
}
File File::StandardOutput() {
    return File(1, false);
}
File::File(File&& other) noexcept : fd_(other.fd_), owned_(other.owned_) {
    // After the move only the new object refers to the stream; -1 is no valid descriptor.
    other.fd_ = -1;
}
File::~File() = default;

std::size_t File::Read(std::uint8_t* buffer, std::size_t size) {
    // A count below size is no error, and 0 means the end of the input, so a caller has to go on
    // reading until it gets 0.
    const int n = ::_read(fd_, buffer, static_cast<unsigned>(size));
    if (n < 0) {
        throw EInOutError(100);
    }
    return static_cast<std::size_t>(n);
}
void File::Write(const std::uint8_t* data, std::size_t size) {
    // A short count is treated like the -1 of a failed call. Nothing is retried, so a normal
    // return means that all size bytes were taken.
    if (::_write(fd_, data, static_cast<unsigned>(size)) != static_cast<int>(size)) {
        throw EInOutError(101);
    }
}
FileAttributes File::Attributes() const {
    return {};
}
void File::SetAttributes(const FileAttributes&) {}
void File::Sync() {}
void File::Close() {}
TemporaryFile::TemporaryFile(const std::string& name)
    : name_(name), file_(File::CreateExclusive(name)) {}
TemporaryFile::~TemporaryFile() = default;
std::string ResolveLinks(const std::string& name) {
    return name;
}
void CheckWritable(const std::string&, const FileAttributes&) {}
void ReplaceFile(const std::string&, const std::string&) {
    throw EInOutError(5);
}
