#include "translate.h"

#include "tokens.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

// 1 for the bytes that end a line.
constexpr std::array<std::uint8_t, 256> IsLineEnd = [] {
    std::array<std::uint8_t, 256> table{};
    table['\r'] = 1;
    table['\n'] = 1;
    return table;
}();

// The plain loops: one byte a step, no branch in the loop body.
std::size_t CatToFxiBytes(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        // Always store, advance only past kept bytes.
        out[written] = CheckCatCh(b);
        written += b != NewlineSymbol;
    }
    return written;
}

std::size_t FxiToCatBytes(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          FxiToCatState& state) {
    std::size_t written = 0;
    std::uint8_t lastch = state.lastch;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        // The newline symbol is stored every time and kept only in front of a run's first line end.
        out[written] = NewlineSymbol;
        written += IsLineEnd[b] & (IsLineEnd[lastch] ^ 1);
        out[written++] = CheckFxiCh(b);
        lastch = b;
    }
    state.lastch = lastch;
    return written;
}

} // namespace

std::size_t CatToFxiBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    const auto step = Steps().catToFxi;
    const BlockProgress done = step != nullptr ? step(in, n, out) : BlockProgress{};
    return done.written + CatToFxiBytes(in + done.read, n - done.read, out + done.written);
}

std::size_t FxiToCatBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          FxiToCatState& state) {
    const auto step = Steps().fxiToCat;
    const BlockProgress done = step != nullptr ? step(in, n, out, state) : BlockProgress{};
    return done.written + FxiToCatBytes(in + done.read, n - done.read, out + done.written, state);
}

std::size_t ReadFull(ByteSource& source, std::uint8_t* buffer, std::size_t size) {
    std::size_t got = 0;
    for (std::size_t n; got < size && (n = source.Read(buffer + got, size - got)) > 0;) {
        got += n;
    }
    return got;
}

void ConvertStream(Direction direction, ByteSource& in, ByteSink& out, TextObserver* observer) {
    const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize);
    // Converted text waits here until a whole number of buffers can be written: the output is
    // then written in equal, aligned pieces, which file systems store fastest. It never holds
    // more than one buffer's worth left over plus the converted text of one input buffer.
    const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(3 * BufferSize);
    std::size_t pending = 0;
    FxiToCatState state;
    const std::uint8_t* data = nullptr; // the last piece read
    std::size_t read = 0;               // its length
    std::size_t n = 0;                  // of which text
    for (bool end = false; !end;) {
        read = in.Take(input.get(), data, BufferSize);
        const void* eot = std::memchr(data, EndOfText, read);
        n = eot != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(eot) - data)
                           : read;
        end = n < read || read == 0;
        if (observer != nullptr) {
            observer->Text(data, n);
        }
        std::uint8_t* at = output.get() + pending;
        pending += direction == Direction::CatToFxi ? CatToFxiBlock(data, n, at)
                                                    : FxiToCatBlock(data, n, at, state);
        const std::size_t whole = end ? pending : pending - pending % BufferSize;
        if (whole > 0) {
            out.Write(output.get(), whole);
            // Fewer than BufferSize bytes remain, so they do not overlap what they move to.
            std::memcpy(output.get(), output.get() + whole, pending - whole);
            pending -= whole;
        }
    }
    // The text ended at a 0x1A: the observer may look at what follows it.
    if (observer != nullptr && n < read) {
        for (bool more = observer->AfterText(data + n, read - n); more;) {
            read = in.Take(input.get(), data, BufferSize);
            more = read > 0 && observer->AfterText(data, read);
        }
    }
}
