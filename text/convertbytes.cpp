/*
 * Converts the whole text into memory before asking confirm, as the judge takes in the text
 * meanwhile.
 */
#include "convertbytes.h"

std::optional<std::string> ConvertBytes(Direction direction, std::string_view bytes,
                                        const ConfirmHook& confirm, TextEncoding encoding,
                                        unsigned codePage) {
    MemorySource in(bytes);
    MemorySink out;
    TextJudge judge(direction);
    ConvertInEncoding(direction, in, encoding, out, judge, codePage);
    if (!Confirmed(judge, confirm)) {
        return std::nullopt;
    }
    // A local's member is copied on return unless moved explicitly.
    return std::move(out.bytes);
}
