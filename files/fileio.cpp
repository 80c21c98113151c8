// The parts of the file layer that are the same on every system.
#include "fileio.h"

#include "behind.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// Builds the refusals a conversion raises and carries the plain steps shared by the systems' file
// layers: moving open files, copying, comparing and checking for changes. Reads and writes pass
// through to the open file and then report their progress to a read-behind or write-behind helper,
// if one is set. A write-back runs CopyInto first; CheckWrittenBack then compares the result with
// the text and with the state taken after the sync. The replaced-file hook is one variable shared
// by the whole process.
EInOutError LeftoverTemporaryError(const std::string& temporary) {
    return EInOutError(TemporaryExists,
                       temporary +
                           " is there already; if an interrupted conversion left it, it holds "
                           "the file's converted or old text. Move it away or delete it, then "
                           "convert again");
}

EInOutError KeptIn(const EInOutError& e, const std::string& temporary) {
    return EInOutError(e.ErrorCode(),
                       std::string(e.what()) + "; the converted text is kept in " + temporary);
}

EInOutError InUseError(const std::string& why) {
    return EInOutError(FileInUse, NumberedError(FileInUse).what() + std::string("; ") + why);
}

EInOutError ForeignTemporaryError(const std::string& temporary) {
    return InUseError(temporary +
                      " is not the file this conversion wrote, so nothing was put in place");
}

EInOutError ChangedMeanwhileError(const std::string& name) {
    return InUseError(name + " changed while it was converted");
}

EInOutError OpenElsewhereError(const std::string& name) {
    return InUseError(name + " is open in another program");
}

namespace {
ReplacedFileHook::Take replacedFileHook;
} // namespace

// The hook before is kept here, so nested objects must go in the reverse order of their making, or
// an outdated hook is put back.
ReplacedFileHook::ReplacedFileHook(Take take)
    : previous_(std::exchange(replacedFileHook, std::move(take))) {}

ReplacedFileHook::~ReplacedFileHook() {
    replacedFileHook = std::move(previous_);
}

bool ReplacedFileHook::Taken(const std::string& replaced, const std::string& name,
                             const FileKey& key) {
    // The first test matters: calling an empty std::function throws.
    return replacedFileHook && replacedFileHook(replaced, name, key);
}

extern "C" [[gnu::weak]] void VarnelFileStep(const char* step);

void FileLayerStep(const char* step) {
    // A weak function that nobody defines has a null address, so this test must come before the
    // call.
    if (VarnelFileStep != nullptr) {
        VarnelFileStep(step);
    }
}

namespace {

// The piece a copy or a comparison of files goes by.
constexpr std::size_t Block = std::size_t{64} * 1024;

// True when a and b, each read from where it stands to its end, hold the same bytes.
bool SameBytesToEnd(ByteSource& a, ByteSource& b) {
    std::vector<std::uint8_t> left(Block);
    std::vector<std::uint8_t> right(Block);
    for (;;) {
        // A count below Block means the end was reached. Files of exactly 128 KiB take two full
        // rounds and a third with n = 0, which compares nothing and returns true.
        const std::size_t n = ReadFull(a, left.data(), Block);
        if (ReadFull(b, right.data(), Block) != n || std::memcmp(left.data(), right.data(), n)) {
            return false;
        }
        if (n < Block) {
            return true;
        }
    }
}

} // namespace

File::File(File&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
    // The handle value stays behind in other, but without ownership, so it is closed once only.
    other.owned_ = false;
}

File& File::operator=(File&& other) noexcept {
    // Without this test, assigning a file to itself would close the handle it goes on using.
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

// Defined here because destroying the unique_ptr needs the complete ReadBehind, which the header
// only declares.
InputFile::~InputFile() = default;

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = file_.Read(buffer, size);
    if (readBehind_) {
        readBehind_->Read(n);
    }
    return n;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = file_.ReadAt(offset, buffer, size);
    if (readBehind_) {
        // Takes the position where this read ended, not a count, since reads at offsets need not
        // follow one another.
        readBehind_->ReadUpTo(offset + n);
    }
    return n;
}

void InputFile::Rewind() {
    readBehind_.reset();
    file_.Rewind();
}

void InputFile::LetGoBehind() {
    readBehind_ = std::make_unique<ReadBehind>(file_.handle());
}

void InputFile::ReadThrough() {
    if (readBehind_) {
        readBehind_->ReadThrough();
    }
}

File InputFile::TakeFile() {
    // The helper was made with this file's handle, so it must end before the file is handed over
    // and perhaps closed.
    readBehind_.reset();
    return std::exchange(file_, File());
}

void TemporaryFile::Write(const std::uint8_t* data, std::size_t size) {
    file_.Write(data, size);
    if (writeBehind_) {
        writeBehind_->Written(size);
    }
}

void CopyInto(File& from, File& to) {
    from.Rewind();
    to.Rewind();
    std::vector<std::uint8_t> buffer(Block);
    for (std::size_t n; (n = from.Read(buffer.data(), buffer.size())) > 0;) {
        to.Write(buffer.data(), n);
    }
    // Needed when the new text is shorter: 80 bytes written over 100 would otherwise leave 20 old
    // ones at the end.
    to.CutHere();
}

bool Unchanged(const FileState& then, const FileState& now) {
    return now.key == then.key && now.size == then.size && now.modified == then.modified &&
           now.changed == then.changed && now.links == then.links;
}

void CheckWrittenBack(File& text, File& reader, const File& written, const FileState& synced) {
    // A differing length settles the matter before anything is read.
    if (synced.size != text.State().size) {
        throw EInOutError(FileInUse);
    }
    text.Rewind();
    reader.Rewind();
    // The state is taken after the comparison, so that a change made while the bytes were being
    // read is noticed too.
    if (!SameBytesToEnd(text, reader) || !Unchanged(synced, written.State())) {
        throw EInOutError(FileInUse);
    }
}

void GroupEnd::SyncFolder(const std::string& folder) {
    // Folders are compared by their spelling; a repeated one is kept once.
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
        folders_.push_back(folder);
    }
}
