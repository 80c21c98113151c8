/*
 * Converts a stream block by block between CAT and FXI text, up to the end-of-text byte or the end
 * of input. ConvertStream reads a block, cuts it at that byte and hands it to the block function
 * for the direction. Towards FXI, newline symbols are dropped; towards CAT, they are put in again,
 * with the last byte carried between blocks in FxiToCatState.
 */
#include "translate.h"

#include "tokens.h"

#include <cstring>
#include <memory>

namespace {

constexpr std::size_t BufferSize = 64 * 1024;

// 1 for the bytes that end a line.
constexpr std::array<std::uint8_t, 256> IsLineEnd = [] {
    std::array<std::uint8_t, 256> table{};
    table['\r'] = 1;
    table['\n'] = 1;
    return table;
}();

} // namespace

std::size_t CatToFxiBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        // Always store, advance only past kept bytes: no branch in the loop.
        out[written] = CheckCatCh(b);
        written += b != NewlineSymbol;
    }
    return written;
}

// out needs room for 2 * n bytes, as a byte can bring a newline symbol with it. The same state
// must be passed for successive blocks: with "\r" ending one and "\n" starting the next, only the
// "\r" gets a symbol.
std::size_t FxiToCatBlock(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          FxiToCatState& state) {
    std::size_t written = 0;
    std::uint8_t lastch = state.lastch;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        // The newline symbol is stored every time and kept only in front of a run's first line end.
        out[written] = NewlineSymbol;
        written += IsLineEnd[b] & (IsLineEnd[lastch] ^ 1);
        out[written++] = CheckFxiCh(b);
        // The comparison uses source bytes, so the untranslated b is kept.
        lastch = b;
    }
    state.lastch = lastch;
    return written;
}

void ConvertStream(Direction direction, ByteSource& in, ByteSink& out) {
    const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize);
    const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(2 * BufferSize);
    FxiToCatState state;
    for (;;) {
        std::size_t n = in.Read(input.get(), BufferSize);
        if (n == 0) {
            return;
        }
        const void* end = std::memchr(input.get(), EndOfText, n);
        if (end != nullptr) {
            n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - input.get());
        }
        const std::size_t m = direction == Direction::CatToFxi
                                  ? CatToFxiBlock(input.get(), n, output.get())
                                  : FxiToCatBlock(input.get(), n, output.get(), state);
        // m is 0 when the end byte comes first or a CAT block holds nothing but newline symbols.
        if (m > 0) {
            out.Write(output.get(), m);
        }
        if (end != nullptr) {
            return;
        }
    }
}
