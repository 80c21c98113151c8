// What a conversion judges of the text it reads, so that the wrong file or the wrong direction is
// caught before the file is replaced: the table is not one-to-one, so a second conversion cannot
// be undone.
#pragma once

#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What a conversion finds of the text it read: fine to convert, or what speaks against it.
struct Verdict {
    enum Kind {
        ProgramText,      // fine to convert
        NotProgramText,   // a NUL byte
        DataAfterText,    // bytes other than 0x1A after the first 0x1A, which the conversion drops
        AlreadyConverted, // CAT->FXI of FXI text, or FXI->CAT of CAT text
    };
    Kind kind = ProgramText;
    std::uint64_t afterText = 0; // the bytes after the end-of-text byte, which converting drops
    bool operator==(Kind other) const { return kind == other; }
};

// How a verdict reads after a file's name: "is not program text", "has N bytes after its
// end-of-text byte 0x1A, which converting drops", "looks like FXI text already" (CAT->FXI) or
// "looks like CAT text already" (FXI->CAT).
std::string Describe(const Verdict& verdict, Direction direction);

// What kind of program text a text looks like, whichever way it is converted: CAT text by its
// newline symbols, FXI text by line ends without them; either where nothing tells (no line end, or
// a program typed with the symbols); none for a text with a NUL byte.
enum class ProgramKind { Cat, Fxi, Either, None };

// "CAT text", "FXI text", "program text" or "no program text".
std::string_view NameOf(ProgramKind kind);

// Asked once the converted text is complete and before it replaces the file, for any verdict but
// ProgramText: true puts the converted text in place anyway, false leaves the file as it was.
using Question = std::function<bool(const Verdict&)>;

// Judges a file in the same pass that converts it. CAT text puts a newline symbol (183) directly
// before its line ends, and as the last byte of a text whose last line has no line end; FXI text
// never does, so a marked line end, or line ends without any, give the direction away. Old
// editors pad a text with 0x1A bytes after its end, which is fine.
class TextJudge : public TextObserver {
  public:
    explicit TextJudge(Direction direction) : direction_(direction) {}

    void Text(const std::uint8_t* bytes, std::size_t n) override;
    bool AfterText(const std::uint8_t* bytes, std::size_t n) override;
    Verdict Found() const;
    // The text is a program typed with the symbols' readable forms: of neither kind, so that no
    // newline symbols, or some, say nothing of it.
    void TakeAsTyped() { typed_ = true; }
    ProgramKind Kind() const;

  private:
    Direction direction_;
    bool nul_ = false;
    bool trailing_ = false;      // a byte other than 0x1A after the text
    bool lineEnd_ = false;       // any CR or LF
    bool markedLineEnd_ = false; // a CR or LF directly after 183
    bool last183_ = false;       // the previous piece ended with 183
    bool seenEnd_ = false;       // AfterText has had the end-of-text byte
    bool typed_ = false;
    std::uint64_t afterText_ = 0;
};
