/*
 * Gathers evidence from a text as it passes in pieces, then turns it into a verdict or a kind.
 * Text and AfterText only set flags and add to a count; Found and Kind read them without changing
 * anything, so their answer covers just the pieces seen so far. The pieces must come in order,
 * because a newline symbol can end one and its line end begin the next.
 */
#include "guard.h"

#include "tokens.h"

#include <cstring>

namespace {

bool IsLineEnd(std::uint8_t b) {
    return b == '\r' || b == '\n';
}

bool Contains(const std::uint8_t* bytes, std::size_t n, std::uint8_t b) {
    return std::memchr(bytes, b, n) != nullptr;
}

} // namespace

std::string Describe(const Verdict& verdict, Direction direction) {
    switch (verdict.kind) {
    case Verdict::NotProgramText:
        return "is not program text";
    case Verdict::DataAfterText:
        return "has " + std::to_string(verdict.afterText) +
               " bytes after its end-of-text byte 0x1A, which converting drops";
    case Verdict::AlreadyConverted:
        return direction == Direction::CatToFxi ? "looks like FXI text already"
                                                : "looks like CAT text already";
    case Verdict::ProgramText:
        break;
    }
    return "looks like program text";
}

// Each question is settled at most once and then no longer asked, so that a whole file costs a
// few memchr passes at most.
void TextJudge::Text(const std::uint8_t* bytes, std::size_t n) {
    // An empty piece leaves last183_ alone, so a 183 before it still pairs with a line end after
    // it.
    if (n == 0) {
        return;
    }
    nul_ = nul_ || Contains(bytes, n, 0);
    lineEnd_ = lineEnd_ || Contains(bytes, n, '\n') || Contains(bytes, n, '\r');
    if (!markedLineEnd_) {
        // Catches a pair split between pieces: 183 as the last byte of one, CR or LF as the first
        // of this one.
        markedLineEnd_ = last183_ && IsLineEnd(bytes[0]);
        const std::uint8_t* end = bytes + n;
        for (const std::uint8_t* at = bytes; !markedLineEnd_ && at < end;) {
            const auto* symbol =
                static_cast<const std::uint8_t*>(std::memchr(at, NewlineSymbol, end - at));
            if (symbol == nullptr) {
                break;
            }
            markedLineEnd_ = symbol + 1 < end && IsLineEnd(symbol[1]);
            at = symbol + 1;
        }
        // No longer updated once a marked line end is found; Found and Kind join the two flags
        // with "or", so the old value changes nothing.
        last183_ = bytes[n - 1] == NewlineSymbol;
    }
}

// Read to the end, so that the bytes the conversion drops are counted.
bool TextJudge::AfterText(const std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    if (!seenEnd_ && n > 0) {
        seenEnd_ = true; // the end-of-text byte itself
        i = 1;
    }
    // Pieces 1A 1A 41 and then 42 give 2 and then 3: only the very first byte is left out.
    afterText_ += n - i;
    for (; i < n && !trailing_; ++i) {
        trailing_ = bytes[i] != EndOfText;
    }
    return true;
}

Verdict TextJudge::Found() const {
    // The order ranks the findings: a NUL outweighs trailing data, which outweighs the wrong
    // direction. Only the last is lifted by typed_.
    if (nul_) {
        return {Verdict::NotProgramText, afterText_};
    }
    if (trailing_) {
        return {Verdict::DataAfterText, afterText_};
    }
    const bool marked = markedLineEnd_ || last183_; // a 183 as the text's last byte marks its end
    const bool converted =
        !typed_ && (direction_ == Direction::CatToFxi ? lineEnd_ && !marked : marked);
    return {converted ? Verdict::AlreadyConverted : Verdict::ProgramText, afterText_};
}

ProgramKind TextJudge::Kind() const {
    if (nul_) {
        return ProgramKind::None;
    }
    if (typed_ || !lineEnd_) {
        return ProgramKind::Either;
    }
    return markedLineEnd_ || last183_ ? ProgramKind::Cat : ProgramKind::Fxi;
}

std::string_view NameOf(ProgramKind kind) {
    switch (kind) {
    case ProgramKind::Cat:
        return "CAT text";
    case ProgramKind::Fxi:
        return "FXI text";
    case ProgramKind::Either:
        break;
    case ProgramKind::None:
        return "no program text";
    }
    return "program text";
}
