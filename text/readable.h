// The symbols as people read and type them: in a text of characters each symbol's readable form
// (tokens.h) is read as the code of that symbol, and a program is shown with them.
#pragma once

#include "characters.h"
#include "codepage.h"
#include "guard.h"
#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The readable form of a code of the text that direction converts from (CAT text for CatToFxi);
// 0 where the code is no symbol of it.
char32_t ReadableForm(Direction direction, std::uint8_t code);

// The code page as a text of characters is read when it is converted in direction: each of its
// characters as its byte, and each readable form that it has no byte for as the code of that
// symbol in the text converted from. Made once for each code page and direction.
const CodePage& ReadingPage(unsigned codePage, Direction direction);

// Whether the text of source, characters in encoding from just after its byte-order mark up to
// U+001A, holds a readable form that the code page has no byte for: a program typed with the
// symbols, which is text of neither kind.
bool HoldsReadableForms(ByteSource& source, TextEncoding encoding, const CodePage& page);

// Where judge would question the text of in, converted in encoding, and it is a program typed with
// the symbols, tells judge so: a typed program has no newline symbols, whichever kind it is typed
// as. Reads the text again from its start; asked only where the question matters, as it takes a
// pass over the text.
void JudgeTyped(TextJudge& judge, RewindableSource& in, TextEncoding encoding, unsigned codePage);

// A program of the text that direction converts from, given as its bytes (the code page's), shown
// as UTF-8 with the readable forms of its symbols: printable ASCII, tab and line ends as they are,
// without the newline symbol in front of a line end; every other byte, a stray newline symbol
// among them, as the code page's character, which reads back to that byte. A readable form that
// the code page has a byte for is that byte's character there, so it is not written. The text ends
// at the first 0x1A.
class ReadableText final : public ByteSink {
  public:
    ReadableText(Direction direction, const CodePage& page, ByteSink& out);

    void Write(const std::uint8_t* data, std::size_t size) override;
    // Writes out what is still held back: a newline symbol that the text ends with.
    void Finish();

  private:
    void Put(std::uint8_t byte);
    void Flush();

    Direction direction_;
    const CodePage& page_;
    ByteSink& out_;
    bool held183_ = false; // a newline symbol, left out if a line end follows it
    bool ended_ = false;   // the 0x1A has been met
    std::string shown_;
};

// Shows the program of in, read from its start in encoding as the text that direction converts
// from, as ReadableText does, into out; the characters of a text of characters as converting reads
// them. Raises UnconvertibleText, having written part of it.
void ShowInEncoding(Direction direction, RewindableSource& in, TextEncoding encoding, ByteSink& out,
                    unsigned codePage);

// UTF-8 text as UTF-16, as a clipboard holds it; bytes of no character each as U+FFFD.
std::u16string Utf16Of(std::string_view utf8);

// How many lines a program shown so has: 1 plus its line ends, a CR LF counting as one, and none
// for the end of its last line.
std::size_t LinesOf(std::string_view shown);
