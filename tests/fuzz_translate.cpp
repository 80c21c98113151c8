// libFuzzer target: the streaming conversion, fed in pieces of random sizes, must give exactly what
// a plain byte-by-byte model of the conversion gives for the whole text, with every kind of loop
// the processor runs.
#include "guard.h"
#include "streams.h"
#include "tokens.h"
#include "translate.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t ScanPairs(std::uint8_t ch, int from) {
    for (int i = 0; i < NoOfTokens; i += 2) {
        if (tokarr[i + from] == ch) {
            return static_cast<std::uint8_t>(tokarr[i + 1 - from]);
        }
    }
    return ch;
}

Bytes Model(Direction direction, const Bytes& text) {
    Bytes out;
    std::uint8_t lastch = 'a';
    for (const std::uint8_t b : text) {
        if (b == EndOfText) {
            break;
        }
        if (direction == Direction::CatToFxi) {
            if (b != NewlineSymbol) {
                out.push_back(ScanPairs(b, 0));
            }
        } else {
            const bool lineEnd = b == '\r' || b == '\n';
            if (lineEnd && lastch != '\r' && lastch != '\n') {
                out.push_back(NewlineSymbol);
            }
            out.push_back(ScanPairs(b, 1));
            lastch = b;
        }
    }
    return out;
}

Verdict::Kind ModelVerdict(Direction direction, const Bytes& bytes) {
    const auto eot = std::find(bytes.begin(), bytes.end(), EndOfText);
    const Bytes text(bytes.begin(), eot);
    const auto lineEnd = [](std::uint8_t b) { return b == '\r' || b == '\n'; };
    bool marked = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        marked =
            marked || (text[i] == NewlineSymbol && (i + 1 == text.size() || lineEnd(text[i + 1])));
    }
    if (std::find(text.begin(), text.end(), 0) != text.end()) {
        return Verdict::NotProgramText;
    }
    if (std::any_of(eot, bytes.end(), [](std::uint8_t b) { return b != EndOfText; })) {
        return Verdict::DataAfterText;
    }
    const bool lines = std::any_of(text.begin(), text.end(), lineEnd);
    const bool converted = direction == Direction::CatToFxi ? lines && !marked : marked;
    return converted ? Verdict::AlreadyConverted : Verdict::ProgramText;
}

} // namespace

// Layout of the input: one byte for the direction and the number of piece sizes, then the piece
// sizes, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Direction direction = (data[0] & 1) != 0 ? Direction::FxiToCat : Direction::CatToFxi;
    const std::size_t count = std::min<std::size_t>(data[0] >> 1, size - 1);
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        pieces.push_back(1 + data[1 + i] * 301u);
    }
    if (pieces.empty()) {
        pieces.push_back(SIZE_MAX);
    }
    const Bytes text(data + 1 + count, data + size);

    const Bytes expected = Model(direction, text);
    for (const Loops loops : AllLoops) {
        if (!UseLoops(loops)) {
            continue;
        }
        PiecewiseSource source(text, pieces);
        CollectingSink sink;
        ConvertStream(direction, source, sink);
        if (sink.bytes != expected) {
            std::abort();
        }
        // Judged in the same pass, the conversion itself unchanged.
        PiecewiseSource judged(text, pieces);
        CollectingSink judgedSink;
        TextJudge judge(direction);
        ConvertStream(direction, judged, judgedSink, &judge);
        if (judgedSink.bytes != expected || judge.Found() != ModelVerdict(direction, text)) {
            std::abort();
        }
    }
    return 0;
}
