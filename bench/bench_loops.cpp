// Speed of the two byte loops in memory, with each kind of loop the processor runs, on a realistic
// program text: mostly ASCII, about 10% symbol bytes, lines of 5 to 40 characters. A block is as
// large as a conversion's buffer; memcpy of such a block is the yardstick. Then the same text in
// UTF-8 and UTF-16 converted whole, with the vector steps for characters and without.
#include "codepage.h"
#include "encoding.h"
#include "steps.h"
#include "tokens.h"
#include "translate.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::size_t TextSize = 64 * 1024;

std::vector<std::uint8_t> ProgramText(bool cat) {
    std::mt19937 random(42);
    std::vector<std::uint8_t> text;
    while (text.size() < TextSize) {
        const int length = 5 + static_cast<int>(random() % 36);
        for (int i = 0; i < length; ++i) {
            text.push_back(random() % 10 == 0 ? static_cast<std::uint8_t>(
                                                    tokarr[2 * (random() % NoOfPairs) + !cat])
                                              : static_cast<std::uint8_t>(' ' + random() % 95));
        }
        if (cat) {
            text.push_back(NewlineSymbol);
        }
        text.push_back('\r');
        text.push_back('\n');
    }
    text.resize(TextSize);
    return text;
}

// Picks the kind of loop given as the benchmark's argument and names it; false where it cannot
// run.
bool UseLoopsOf(benchmark::State& state) {
    const auto loops = static_cast<Loops>(state.range(0));
    state.SetLabel(NameOf(loops));
    if (!UseLoops(loops)) {
        state.SkipWithError("this processor cannot run these loops");
        return false;
    }
    return true;
}

void CatToFxi(benchmark::State& state) {
    if (!UseLoopsOf(state)) {
        return;
    }
    const auto text = ProgramText(true);
    std::vector<std::uint8_t> out(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(CatToFxiBlock(text.data(), text.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void FxiToCat(benchmark::State& state) {
    if (!UseLoopsOf(state)) {
        return;
    }
    const auto text = ProgramText(false);
    std::vector<std::uint8_t> out(2 * text.size());
    for (auto _ : state) {
        FxiToCatState lines;
        benchmark::DoNotOptimize(FxiToCatBlock(text.data(), text.size(), out.data(), lines));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Memcpy(benchmark::State& state) {
    const auto text = ProgramText(true);
    std::vector<std::uint8_t> out(text.size());
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Takes what is written and keeps none of it.
class Discard : public ByteSink {
  public:
    void Write(const std::uint8_t* data, std::size_t size) override {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(size);
    }
};

// The program text of 4 MiB in the encoding of the first argument (0 UTF-8, 1 UTF-16), its
// characters those of code page 1252, converted CAT to FXI in memory; the second argument turns
// the vector steps for characters on.
void Characters(benchmark::State& state) {
    const bool utf16 = state.range(0) == 1;
    const bool vectors = state.range(1) == 1;
    state.SetLabel(std::string(utf16 ? "utf-16 " : "utf-8 ") + (vectors ? "vectors" : "plain"));
    if (!UseLoops(vectors ? Loops::Avx512Vbmi : Loops::Plain)) {
        state.SkipWithError("this processor cannot run these steps");
        return;
    }
    const CodePage page(1252);
    std::string text;
    const auto block = ProgramText(true);
    while (text.size() < 64 * TextSize) {
        for (const std::uint8_t byte : block) {
            const char32_t c = page.CharOf(byte);
            if (utf16) {
                text += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            } else if (c < 0x80) {
                text += static_cast<char>(c);
            } else if (c < 0x800) {
                text += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            } else {
                text += {static_cast<char>(0xE0 | (c >> 12)),
                         static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))};
            }
        }
    }
    for (auto _ : state) {
        MemorySource in(text);
        Discard out;
        TextJudge judge(Direction::CatToFxi);
        ConvertInEncoding(Direction::CatToFxi, in,
                          utf16 ? TextEncoding::Utf16LeWithoutMark : TextEncoding::Utf8, out, judge,
                          1252, Writing::InTurn);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    UseFastestLoops();
}

// The argument is the kind of loop, as a number; the label names it.
constexpr int LastLoops = static_cast<int>(std::size(AllLoops)) - 1;
BENCHMARK(CatToFxi)->DenseRange(0, LastLoops)->ArgName("loops");
BENCHMARK(FxiToCat)->DenseRange(0, LastLoops)->ArgName("loops");
BENCHMARK(Memcpy);
BENCHMARK(Characters)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"utf16", "vectors"})
    ->UseRealTime(); // the work is on three threads

} // namespace

BENCHMARK_MAIN();
