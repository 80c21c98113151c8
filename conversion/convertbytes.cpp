#include "convertbytes.h"

#include "encoding.h"

std::optional<std::string> ConvertBytes(Direction direction, std::string_view bytes,
                                        const ConfirmHook& confirm) {
    MemorySource in(bytes);
    MemorySink out;
    TextJudge judge(direction);
    ConvertStream(direction, in, out, &judge);
    const Judgement verdict = judge.Verdict();
    if (verdict != Judgement::ProgramText && confirm && !confirm({verdict, judge.AfterText()})) {
        return std::nullopt;
    }
    return std::move(out.bytes);
}
