// One file's in-place conversion in the steps that converting several files takes for a group of
// them together: the converted text in its temporary file, the disk storing it, and its putting in
// place. Each step keeps every promise that converting the file alone keeps.
#pragma once

#include "encoding.h"
#include "fileio.h"
#include "guard.h"
#include "translate.h"

#include <cstdint>
#include <optional>
#include <string>

class FileConversion {
  public:
    // Opens and locks the file, converts its text into the temporary file beside it and tells the
    // disk to start storing that. A text of UTF-8 or UTF-16 characters, its encoding settled as
    // reading says, is converted as the bytes of the code page that they stand for, and stays in
    // its encoding; one with a character that the code page has no byte for raises
    // UnconvertibleText.
    FileConversion(Direction direction, const std::string& loadfilename,
                   const TextReading& reading = {});
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    const TextJudge& Judge() const { return judge_; }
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
};
