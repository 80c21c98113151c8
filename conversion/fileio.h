// The file operations of a conversion, each raising EInOutError on failure. This is the only place
// that talks to the operating system about files: fileio_posix.cpp and fileio_win32.cpp implement
// it, and nothing here needs a system header.
#pragma once

#include "errors.h"
#include "translate.h"
#include "writebehind.h"

#include <cstdint>
#include <optional>
#include <string>

#ifdef _WIN32
using NativeHandle = void*; // a HANDLE
#else
using NativeHandle = int; // a file descriptor
#endif

// The error for a system error code (errno, or GetLastError on Windows), by its meaning: missing
// file 2, bad name or missing folder 3, too many open files 4, no access 5, no space 101; any
// other keeps its number as "I/O error N".
EInOutError SystemError(int err);

// The code of a file that another program holds open or that changed under a conversion, "I/O
// error 32" (the Windows code for a sharing violation).
inline constexpr int FileInUse = 32;

// What tells one file from another: the same key means the same file, under any of its names.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileKey&) const = default;
};

// The key of the file that name refers to, through links; none if it cannot be looked up.
std::optional<FileKey> KeyOf(const std::string& name);

// An open file, closed when it goes out of scope.
class File : public ByteSource, public ByteSink {
  public:
    File() = default;
    File(NativeHandle handle, bool owned) : handle_(handle), owned_(owned) {}
    static File StandardInput();
    static File StandardOutput();

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    void Write(const std::uint8_t* data, std::size_t size) override;
    // Reads on from the start again.
    void Rewind();
    // Waits until the written data is on the disk.
    void Sync();
    void Close();

    NativeHandle handle() const { return handle_; }
    bool IsOpen() const;

  private:
    // Closes the handle if it is owned, without looking at the result; the system's part.
    void Release() noexcept;

    NativeHandle handle_{};
    bool owned_ = false;
};

// True when standard output is the very file that standard input reads: the filter would then
// read its own output and grow the file without end.
bool StandardOutputIsInput();

// What a conversion keeps of the file it replaces, and what shows that the file changed.
struct FileState {
    FileKey key;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in nanoseconds
    std::uint32_t mode = 0;    // permission bits, set-id and sticky bits included; on Windows
                               // the file attributes
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t links = 1;
};

// The file a conversion reads and then replaces: the target of a symbolic link, opened for
// reading without blocking on a special file, locked against other conversions for as long as it
// is open ("I/O error 32" when another one holds it), and refused with "File access denied"
// unless it is a regular file that may be written.
class InputFile : public ByteSource {
  public:
    explicit InputFile(const std::string& loadfilename);

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    // Reads on from the start again.
    void Rewind() { file_.Rewind(); }
    // The name of the file itself, links resolved.
    const std::string& Name() const { return name_; }
    const FileState& State() const { return state_; }
    // Raises "I/O error 32" unless the name still refers to the file that was opened, unchanged
    // since: nobody has saved over it or written to it meanwhile.
    void CheckUnchanged() const;
    File& file() { return file_; }

  private:
    std::string name_;
    File file_;
    FileState state_;
};

// The converted text, written beside the input under the input's name followed by "contmp". It
// is removed again unless it has taken the input's place; RemoveTemporaryFileOnSignals removes it
// too when the program is interrupted.
class TemporaryFile final : public ByteSink {
  public:
    // Replaces whatever has the name (a leftover file or a planted link) by a new, empty file.
    explicit TemporaryFile(const std::string& name);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) override;

    // Puts the complete converted text in the input's place, durably, and keeps the file what it
    // was: owner, group, permission bits, ACL, extended attributes and every hard link. Where a
    // new file cannot be given all of that, the text is written back into the input itself; if
    // that fails half way, this file stays with the whole converted text and the error says so.
    void PutInPlaceOf(InputFile& input);

  private:
    std::string name_;
    File file_;
    bool done_ = false; // placed, or kept as the only whole copy
    std::optional<WriteBehind> writeBehind_;
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary file of a running conversion
// before they end the program as they would have. For programs; signals the program ignores stay
// ignored.
void RemoveTemporaryFileOnSignals();
