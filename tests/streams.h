// A byte source that hands out its bytes in pieces of chosen sizes, and a sink that keeps what it
// is given: for driving the streaming conversion in tests and the fuzzer.
#pragma once

#include "translate.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class PiecewiseSource : public ByteSource {
  public:
    // Hands out at most pieces[0] bytes at the first read, pieces[1] at the next, and so on round.
    PiecewiseSource(std::vector<std::uint8_t> bytes, std::vector<std::size_t> pieces)
        : bytes_(std::move(bytes)), pieces_(std::move(pieces)) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t piece = pieces_[turn_++ % pieces_.size()];
        const std::size_t n = std::min({size, piece, bytes_.size() - at_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer);
        at_ += n;
        return n;
    }
    std::size_t consumed() const { return at_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> pieces_;
    std::size_t at_ = 0, turn_ = 0;
};

class CollectingSink : public ByteSink {
  public:
    void Write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
    }
    std::vector<std::uint8_t> bytes;
};
