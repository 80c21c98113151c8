// The two conversion loops over whole buffers, and the streaming conversion that runs them over a
// source of any length with constant memory.
#pragma once

#include "steps.h"

#include <cstddef>
#include <cstdint>

enum class Direction { CatToFxi, FxiToCat };

// CAT text to FXI text: every newline symbol is dropped, every other byte translated, by the
// steps in use (steps.h) and the plain loop. Writes at most n bytes to out and returns how many.
std::size_t CatToFxiBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// FXI text to CAT text. Writes at most 2 * n bytes to out and returns how many.
std::size_t FxiToCatBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          FxiToCatState& state);

class ByteSource {
  public:
    // Up to size bytes; 0 only at the end.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
    // As Read, but a source that holds its bytes in memory already may point data at them rather
    // than copy them to buffer; they stay there until the next call.
    virtual std::size_t Take(std::uint8_t* buffer, const std::uint8_t*& data, std::size_t size) {
        data = buffer;
        return Read(buffer, size);
    }

  protected:
    ~ByteSource() = default;
};

// Reads until size bytes are there or the source has ended; returns how many.
std::size_t ReadFull(ByteSource& source, std::uint8_t* buffer, std::size_t size);

class ByteSink {
  public:
    virtual void Write(const std::uint8_t* data, std::size_t size) = 0;

  protected:
    ~ByteSink() = default;
};

// Sees what a conversion reads, as it reads it.
class TextObserver {
  public:
    // The bytes of the text, in order, in pieces of any size.
    virtual void Text(const std::uint8_t* bytes, std::size_t n) = 0;
    // The bytes from the first 0x1A on; returns false once it has seen enough of them.
    virtual bool AfterText(const std::uint8_t* bytes, std::size_t n) = 0;

  protected:
    ~TextObserver() = default;
};

// How much a conversion reads at a time, and the unit of what it writes.
constexpr std::size_t BufferSize = std::size_t{64} * 1024;

// Converts the text of in, which ends at the first 0x1A or at the end of the source, and writes
// the result to out. Nothing is appended. An observer sees the text and then what follows it, so
// the source is read on past the text for as long as the observer wants.
void ConvertStream(Direction direction, ByteSource& in, ByteSink& out,
                   TextObserver* observer = nullptr);
