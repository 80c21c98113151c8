#include "convertbytes.h"

#include <algorithm>
#include <cstring>

namespace {

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, rest_.size());
        std::memcpy(buffer, rest_.data(), n);
        rest_.remove_prefix(n);
        return n;
    }

  private:
    std::string_view rest_;
};

class MemorySink : public ByteSink {
  public:
    void Write(const std::uint8_t* data, std::size_t size) override {
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    std::string bytes;
};

} // namespace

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
