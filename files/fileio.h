// The file layer: the files a conversion reads, writes back and replaces, what tells one file from
// another and whether it changed, and the EInOutError that each failure raises. fileio_posix.cpp
// and fileio_win32.cpp implement it for their system; nothing here needs a system header.
#pragma once

#include "errors.h"
#include "translate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The code of a file refused because its temporary file's name is taken already, by a leftover
// of an earlier conversion or by anything else: 183, the Windows code for a name that exists.
inline constexpr int TemporaryExists = 183;

// The refusal of a file whose temporary file is there before the conversion starts. It is never
// removed: after an interrupted write-back it holds the only complete converted text. Its message
// says only what it may hold: it is not looked into, and may be anybody's.
EInOutError LeftoverTemporaryError(const std::string& temporary);

// The failure e once the input is being rewritten, saying that the temporary file stays and
// holds the whole converted text.
EInOutError KeptIn(const EInOutError& e, const std::string& temporary);

// "I/O error 32" for a temporary file whose name another file has taken meanwhile: nothing is put
// in place.
EInOutError ForeignTemporaryError(const std::string& temporary);

// "I/O error 32" for a file that another program changed (wrote, truncated, gave another mode,
// owner or link) while it was converted: it is left as that program left it.
EInOutError ChangedMeanwhileError(const std::string& name);

// "I/O error 32" for a file that another program holds open while it would be written back.
EInOutError OpenElsewhereError(const std::string& name);

// "I/O error 32", and why: the form of each of the failures above.
EInOutError InUseError(const std::string& why);

// What tells one file from another: the same key means the same file, under any of its names.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileKey&) const = default;
};

// The key of the file that name refers to, through links; none if it cannot be looked up.
std::optional<FileKey> KeyOf(const std::string& name);

// What becomes of the file that a conversion replaced, once the converted file has its name: it
// stands under replaced then (the temporary name, or a name of the conversion's own on Windows)
// and is the file key; name is its own name. A hook that takes it elsewhere returns true (the
// window program moves it to the desktop's trash); without one, or where it returns false, its
// name is removed. Set for as long as a ReplacedFileHook object lives, which puts back the hook
// before it.
class ReplacedFileHook {
  public:
    using Take = std::function<bool(const std::string& replaced, const std::string& name,
                                    const FileKey& key)>;
    explicit ReplacedFileHook(Take take);
    ~ReplacedFileHook();
    ReplacedFileHook(const ReplacedFileHook&) = delete;
    ReplacedFileHook& operator=(const ReplacedFileHook&) = delete;

    // True when the hook set took the file.
    static bool Taken(const std::string& replaced, const std::string& name, const FileKey& key);

  private:
    Take previous_;
};

// Marks a step of the file layer at which another program could act between two of its calls. A
// test stands in there for that program by defining VarnelFileStep; no program defines it.
void FileLayerStep(const char* step);

// What a conversion keeps of the file it replaces, and what shows that the file changed.
struct FileState {
    FileKey key;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in nanoseconds
    std::int64_t changed = 0;  // the last change of its content or attributes, in nanoseconds
    std::uint32_t mode = 0;    // permission bits, set-id and sticky bits included; on Windows
                               // the file attributes
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t links = 1;
};

// True when now is still the file then was, of the same size, modification and change time and
// number of links: nothing has written it, touched it, changed its mode, owner or ACL, or linked it
// meanwhile.
bool Unchanged(const FileState& then, const FileState& now);

class ReadBehind;
class WriteBehind;
class ReadLease;

// An open file, closed when it goes out of scope.
class File final : public ByteSource, public ByteSink {
  public:
    File() = default;
    File(NativeHandle handle, bool owned) : handle_(handle), owned_(owned) {}
    static File StandardInput();
    static File StandardOutput();
    // A file of the system's folder for temporary files that has no name, so that it is gone
    // once closed.
    static File UnnamedTemporary();

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    // Up to size bytes from offset on; 0 at the end. Safe beside other calls of it on other
    // threads; on Windows it moves where Read goes on.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const;
    void Write(const std::uint8_t* data, std::size_t size) override;
    // Waits until the written data is on the disk.
    void Sync();
    void Close();
    // Moves to the start of the file.
    void Rewind();
    // Where reading stands, in bytes from the start; none for what cannot be read again, such as
    // a pipe.
    std::optional<std::uint64_t> Offset() const;
    void SeekTo(std::uint64_t offset);
    // True for a file whose size is its length: not a device, pipe or socket, even one that can
    // be read again.
    bool IsRegular() const;
    // Cuts the file off where it stands.
    void CutHere();
    FileState State() const;

    NativeHandle handle() const { return handle_; }
    bool Open() const { return owned_; }

  private:
    // Closes the handle if it is owned, without looking at the result; the system's part.
    void Release() noexcept;

    NativeHandle handle_{};
    bool owned_ = false;
};

// Copies the whole of from into to, from the start, and cuts to to that length: a write-back.
void CopyInto(File& from, File& to);

// Raises "I/O error 32" unless written holds exactly what text holds, read back through reader
// (the same file), and is still as synced, its state once the write-back had synced it: another
// program truncated, extended, wrote into or touched it meanwhile.
void CheckWrittenBack(File& text, File& reader, const File& written, const FileState& synced);

// True when standard output is the very file that standard input reads: the filter would then
// read its own output and grow the file without end.
bool StandardOutputIsInput();

// The file a conversion reads and then replaces: the target of a symbolic link, opened for
// reading without blocking on a special file, locked against other conversions for as long as it
// is open ("I/O error 32" when another one holds it), and refused with "File access denied"
// unless it is a regular file that may be written.
class InputFile : public ByteSource {
  public:
    explicit InputFile(const std::string& loadfilename);
    ~InputFile();

    std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
    // As File::ReadAt.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size);
    // Reads on from the start again, no longer letting go of what is read.
    void Rewind();
    // From now on, lets the system go of the cached pages of a large file as they are read: for
    // its last reading, which reads it from the start to the end, until ReadThrough says that all
    // of it has been read.
    void LetGoBehind();
    void ReadThrough();
    // The name of the file itself, links resolved.
    const std::string& Name() const { return name_; }
    const FileState& State() const { return state_; }
    // Raises "I/O error 32" unless the name still refers to the file that was opened, unchanged
    // since: nobody has saved over it or written to it meanwhile.
    void CheckUnchanged() const;
    File& file() { return file_; }
    // The open file, taken away (and so closed, unless kept) once no longer read from.
    File TakeFile();

  private:
    std::string name_;
    File file_;
    FileState state_;
    std::unique_ptr<ReadBehind> readBehind_; // ended before file_ is closed
};

// What a group of conversions leaves for its end, done for all of its files at once: closing the
// replaced files, whose names are gone already and which the system frees slowly, and syncing
// each folder once so that the renames are durable. Finish runs when it goes too.
class GroupEnd {
  public:
    GroupEnd() = default;
    GroupEnd(const GroupEnd&) = delete;
    GroupEnd& operator=(const GroupEnd&) = delete;
    ~GroupEnd() { Finish(); }

    void Close(File replaced) { replaced_.push_back(std::move(replaced)); }
    void SyncFolder(const std::string& folder);
    // A folder that cannot be synced is passed over: its renames have happened either way.
    void Finish() noexcept;

  private:
    std::vector<File> replaced_;
    std::vector<std::string> folders_;
};

// Takes away the file a conversion replaced, once it stands under replaced: to the hook set (see
// ReplacedFileHook), or else its name is removed, but only while replaced still refers to that
// file, old: a file another program put there meanwhile stays. name is the file's own name.
void RemoveReplaced(const std::string& replaced, const std::string& name, const FileKey& old);

// Raises this process's limit of open files to the most it may have, and returns that limit.
std::uint64_t RaiseOpenFileLimit();

// Runs job(0) to job(count - 1), a few at a time on threads of their own that take no signals:
// for steps that wait on the disk, which then does the work of many files together. job must not
// throw.
void AtOnce(std::size_t count, const std::function<void(std::size_t)>& job);

// The converted text, written beside the input under the input's name followed by "contmp". A
// file of that name that is there already, whatever it is, refuses the conversion and stays. The
// temporary file is removed again unless it has taken the input's place or holds the only whole
// copy of the converted text; RemoveTemporaryFileOnSignals removes it too when the program is
// interrupted. It has that name only once its text is complete and on the disk, so that a file of
// that name left behind always holds the whole text: until then it has no name or, where the file
// system has no unnamed files, it is in a folder of this run's own beside the input (varnel-XXXXXX,
// which nobody else may enter). There, and where the file system cannot swap two names, it never
// has the temporary name unless it is written back: the input is replaced from that folder.
class TemporaryFile final : public ByteSink {
  public:
    explicit TemporaryFile(const std::string& name);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) override;

    // Tells the disk to start storing what has been written, without waiting: for a group of
    // files, whose temporaries the disk then stores together.
    void StartStoring();
    // Gives the file what it keeps of the input and waits until it is on the disk. PutInPlaceOf
    // does this first where it has not been done.
    void Settle(InputFile& input);
    // Puts the complete converted text in the input's place, durably, and keeps the file what it
    // was: owner, group, permission bits, ACL, extended attributes and every hard link. Where a
    // new file cannot be given all of that, the text is written back into the input itself; if
    // that fails half way, this file stays with the whole converted text and the error says so.
    void PutInPlaceOf(InputFile& input);
    // Leaves closing the replaced file and the sync of the folder to the end of a group.
    void EndWith(GroupEnd& end) { end_ = &end; }
    // The set-id bits (SetUserId, SetGroupId) the input had that the converted file could not
    // keep: the system clears them when another user writes a file and lets only its owner set
    // them again.
    std::uint32_t LostBits() const { return lostBits_; }

  private:
    // Gives an unnamed file its name; checks that the name is this file's.
    void GiveName();
    void Rename(InputFile& input);
    void WriteBack(InputFile& input);
#ifndef _WIN32
    // Swaps the names of the input and of the converted file leaf in folder, then checks both;
    // false where the file system cannot swap names.
    bool Exchange(InputFile& input, ReadLease& lease, int folder, const std::string& leaf);
    // Takes away the input, under replaced once the converted file has its name.
    void TakeReplaced(InputFile& input, const std::string& replaced);
    void MoveToOwnFolder();
    void ReplaceFromOwnFolder(InputFile& input, ReadLease& lease);
    // A folder of this run's own beside the input, which nobody else may enter, held open.
    File MakeOwnFolder();
    void RemoveOwnFolder() noexcept;
    std::string InFolder(int folder, const std::string& leaf) const;
#endif

    std::string name_;
    std::string leaf_; // the file name of name_, its name in folder_
    File folder_;      // this run's own folder, where the file system has no unnamed files or
                       // cannot swap names
    std::string folderName_;
    FileKey folderKey_;
    std::string own_; // the file's name in folder_, through its descriptor, if it has one
    File file_;
    FileKey key_;
    bool named_ = false;   // the name refers to this file
    bool settled_ = false; // Settle has run
    bool keepsIdentity_ = false;
    std::string attributes_; // the input's extended attributes as they were given to this file
    bool done_ = false;      // placed, or kept as the only whole copy
    GroupEnd* end_ = nullptr;
    std::uint32_t lostBits_ = 0;
    std::unique_ptr<WriteBehind> writeBehind_; // none where the system has none
};

inline constexpr std::uint32_t SetUserId = 04000;
inline constexpr std::uint32_t SetGroupId = 02000;

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary file of a running conversion
// before they end the program as they would have. For programs; signals the program ignores stay
// ignored.
void RemoveTemporaryFileOnSignals();
