/*
 * Converts text held in memory. The judge watches during the conversion, so confirmation comes
 * afterwards, and a refusal discards the finished output.
 */
#include "convertbytes.h"

#include "encoding.h"

std::optional<std::string> ConvertBytes(Direction direction, std::string_view bytes,
                                        const ConfirmHook& confirm) {
    MemorySource in(bytes);
    MemorySink out;
    TextJudge judge(direction);
    ConvertStream(direction, in, out, &judge);
    if (!Confirmed(judge, confirm)) {
        return std::nullopt;
    }
    return std::move(out.bytes);
}
