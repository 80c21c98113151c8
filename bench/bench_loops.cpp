// Speed of the two byte loops in memory, with each kind of loop the processor runs, on a realistic
// program text: mostly ASCII, about 10% symbol bytes, lines of 5 to 40 characters. A block is as
// large as a conversion's buffer; memcpy of such a block is the yardstick.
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

// The argument is the kind of loop, as a number; the label names it.
constexpr int LastLoops = static_cast<int>(std::size(AllLoops)) - 1;
BENCHMARK(CatToFxi)->DenseRange(0, LastLoops)->ArgName("loops");
BENCHMARK(FxiToCat)->DenseRange(0, LastLoops)->ArgName("loops");
BENCHMARK(Memcpy);

} // namespace

BENCHMARK_MAIN();
