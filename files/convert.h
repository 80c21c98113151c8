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
#include <optional>
#include <string>
#include <string_view>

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
// them together: the converted text in its temporary file, the disk storing it, and its putting in
// place. Each step keeps every promise that converting the file alone keeps.
class FileConversion {
  public:
    // Opens and locks the file, converts its text into the temporary file beside it and tells the
    // disk to start storing that.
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
