// The few file operations the conversion needs, each raising EInOutError on failure. This is the
// only place that talks to the operating system; fileio_posix.cpp implements it for POSIX.
#pragma once

#include "errors.h"
#include "translate.h"

#include <string>

// The error for an errno value, by its meaning: missing file or folder 2, name too long 3, too
// many open files 4, no access 5, no space 101; any other keeps its number as "I/O error N".
EInOutError SystemError(int err);

// What a conversion keeps of the file it replaces.
struct FileAttributes {
    unsigned mode = 0; // permission bits
    unsigned owner = 0;
    unsigned group = 0;
};

// An open file, closed when it goes out of scope.
class File : public ByteSource, public ByteSink {
  public:
    // An existing regular file, for reading; a folder is refused with "File access denied".
    static File OpenForReading(const std::string& name);
    // A new file that nobody else can have opened: fails if anything, even a link, has the name.
    static File CreateExclusive(const std::string& name);
    static File StandardInput();
    static File StandardOutput();

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    ~File();

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    void Write(const std::uint8_t* data, std::size_t size) override;

    FileAttributes Attributes() const;
    // Gives the file the permission bits of attributes, and its owner and group where allowed.
    void SetAttributes(const FileAttributes& attributes);
    // Waits until the written data is on the disk.
    void Sync();
    void Close();

  private:
    File(int fd, bool owned) : fd_(fd), owned_(owned) {}
    int fd_;
    bool owned_;
};

// A file being written under a temporary name; removed again unless Keep() is called.
class TemporaryFile {
  public:
    // Replaces whatever has the name (a leftover file or a planted link) by a new, empty file.
    explicit TemporaryFile(const std::string& name);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    File& file() { return file_; }
    void Keep() { keep_ = true; }

  private:
    std::string name_;
    File file_;
    bool keep_ = false;
};

// The name of the file that name refers to: name itself, or the target where it is a symbolic
// link.
std::string ResolveLinks(const std::string& name);

// Refuses, with "File access denied", a file whose permission bits grant write access to nobody or
// that this process may not write.
void CheckWritable(const std::string& name, const FileAttributes& attributes);

// Puts from in the place of to in one atomic step and makes the change durable.
void ReplaceFile(const std::string& from, const std::string& to);
