// Converting between CAT text and FXI text: a file in place, a group of files together, or bytes
// held in memory such as the clipboard's. The text is judged as it is converted; where it does not
// look like the direction's input, ask is asked before the result is kept (without a question it
// is kept regardless), and a No leaves everything as it was. Failures raise EInOutError, with the
// file as it was; a character that the code page has no byte for raises UnconvertibleText.
#pragma once

#include "encoding.h"
#include "fileio.h"
#include "guard.h"
#include "translate.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Converts the file loadfilename in place, read as the system's editors save their text. True
// once the file holds the converted text; false, with the file as it was, when ask said no. The
// conversion makes no sound: the window program's front end marks a success with its own.
bool ConvertCatToFxi(const std::string& loadfilename, const Question& ask = nullptr);
bool ConvertFxiToCat(const std::string& loadfilename, const Question& ask = nullptr);

// The same in the direction given, the file read as reading says. A file of UTF-8 or UTF-16 text
// is converted as the bytes of the code page that its characters stand for, and stays in its
// encoding.
bool ConvertFile(Direction direction, const std::string& loadfilename, const TextReading& reading,
                 const Question& ask = nullptr);

// The converted text of bytes held in memory, in encoding, characters standing for the bytes of
// codePage; the text ends at the first 0x1A. None when ask said no.
std::optional<std::string> ConvertBytes(Direction direction, std::string_view bytes,
                                        TextEncoding encoding, unsigned codePage,
                                        const Question& ask = nullptr);

// Writes the program of the file, read as the text that direction converts from (CAT text for
// CatToFxi), as readable UTF-8 text into out (readable.h); the file stays as it is.
void ShowFile(Direction direction, const std::string& file, const TextReading& reading,
              ByteSink& out);

// What a program text is, as it is shown before it is converted: its encoding, the kind of
// program text it looks like, and its program as readable UTF-8 text, read as that kind (as CAT
// text where either), with the number of its lines.
struct ProgramLook {
    TextEncoding encoding;
    ProgramKind kind;
    std::string shown;
    std::size_t lines;
};
ProgramLook LookAtFile(const std::string& file, const TextReading& reading);
// The same of bytes held in memory, in encoding, characters standing for the bytes of codePage.
ProgramLook LookAtBytes(std::string_view bytes, TextEncoding encoding, unsigned codePage);
// The readable text of such bytes, read as direction converts them.
std::string ShowBytes(Direction direction, std::string_view bytes, TextEncoding encoding,
                      unsigned codePage);

// One file's in-place conversion in the steps that converting several files takes for a group of
// them together: the converted text in its temporary file, made durable, and its putting in place.
// Each step keeps every promise that converting the file alone keeps.
class FileConversion {
  public:
    // Opens and locks the file and converts its text into the temporary file beside it.
    FileConversion(Direction direction, const std::string& loadfilename,
                   const TextReading& reading);
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    // What the text looks like; a program typed with the symbols is told from the rest only here,
    // as that reads the file again.
    Verdict Found();
    // The size of the file as it was opened.
    std::uint64_t Size() const { return input_.State().size; }
    // Waits until the converted text is on the disk.
    void Settle() { output_->Settle(input_); }
    // Puts the converted text in the file's place; with end, closing the old file and the
    // folder's sync are left to the end of the group.
    void PutInPlace(GroupEnd* end = nullptr);
    // What the file could not keep: see TemporaryFile::LostBits.
    std::uint32_t LostBits() const { return output_->LostBits(); }

  private:
    InputFile input_;
    std::optional<TemporaryFile> output_; // made once the encoding is settled
    TextJudge judge_;
    unsigned codePage_;
    TextEncoding encoding_ = TextEncoding::SingleByte;
    bool typedJudged_ = false;
};

// Several files converted in place in groups, so that the disk stores the converted texts of a
// group together rather than one file's after another's: each file is opened, locked and
// converted into its temporary file as it is added; once the group is full, or at Finish, every
// temporary file is made durable, several at once, and each file is checked and put in place in
// turn as soon as its own is; then the old files are closed and each folder synced once. A file
// fares exactly as it would alone. A file named again, through a link or not, is converted once.
class ConversionGroups {
  public:
    // What became of a file, handed back in the order the files were added, on the thread that
    // adds them: converted, now in place and still locked; or failure, why it was not, which for
    // a file named again (again) says "same file as NAME; converted once" or "...; not
    // converted"; neither where open returned none.
    struct Outcome {
        const std::string& file;
        FileConversion* converted;
        std::exception_ptr failure;
        bool again;
    };
    // done must not throw.
    using Done = std::function<void(const Outcome&)>;
    // The file's conversion, opened and judged, or none where it is not to be converted; what it
    // raises is the file's failure.
    using Open = std::function<std::unique_ptr<FileConversion>()>;

    // A group holds at most this many files (fewer where the limit of open files is lower), and
    // no more once its files hold this many bytes: little waits unwritten at a time. Larger groups
    // measured no faster.
    static constexpr std::size_t GroupFiles = 384;
    static constexpr std::uint64_t GroupBytes = std::uint64_t{32} << 20;

    // openFiles: how many files the process may have open. A file of a group holds two open
    // (itself and its temporary file) and a third while it is written back; a few more are the
    // program's own (standard streams, folders). So each file fares as it would alone.
    ConversionGroups(std::uint64_t openFiles, Done done);
    ConversionGroups(const ConversionGroups&) = delete;
    ConversionGroups& operator=(const ConversionGroups&) = delete;

    void Add(const std::string& file, const Open& open);
    // Converts the files added since the last group.
    void Finish();

  private:
    struct Pending {
        std::string file;
        std::optional<FileKey> key;
        bool again = false;
        std::unique_ptr<FileConversion> conversion;
        std::exception_ptr failure;
    };
    // A file met so far, by the keys it had before and has after, with the name it was given by.
    struct Seen {
        std::string name;
        bool converted = false;
    };
    // Looked up by a hash of device and index, so that many files cost each the same.
    struct KeyHash {
        std::size_t operator()(const FileKey& key) const {
            return std::hash<std::uint64_t>()(key.device * 0x9E3779B97F4A7C15 ^ key.index);
        }
    };

    const Seen* Find(const std::optional<FileKey>& key) const;
    void Note(const std::optional<FileKey>& key, const Seen& seen);
    static void Settle(Pending& pending);
    void PutInPlace(Pending& pending, GroupEnd& end);

    const std::size_t groupFiles_;
    const Done done_;
    std::unordered_map<FileKey, Seen, KeyHash> seen_;
    std::vector<Pending> group_;
    std::uint64_t bytes_ = 0;
};
