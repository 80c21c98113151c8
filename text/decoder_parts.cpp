// Where the parts of a text start, and how each is decoded ahead of the reader.
#include "decoder_parts.h"

#include "processors.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>

namespace {

// A few parts decoded ahead by each thread; the text's conversion and writing have threads of
// their own.
constexpr std::size_t MostThreads = 6;

} // namespace

CharactersInParts::CharactersInParts(RewindableSource& in, TextEncoding encoding,
                                     const CodePage& page)
    : in_(in), encoding_(encoding), page_(page), mark_(MarkLength(encoding)),
      length_(std::max(in.Length(), mark_) - mark_), parts_(length_ / CharacterPartSize + 1),
      slots_(Threads() + 3),
      engine_({parts_, Threads(), slots_.size(), [this](std::size_t i) { Decode(i); }}) {}

std::size_t CharactersInParts::Threads() const {
    return std::min<std::size_t>({parts_ - 1, MostThreads, ProcessorsBesideConversion()});
}

std::size_t CharactersInParts::Read(std::uint8_t* buffer, std::size_t size) {
    const std::uint8_t* data = nullptr;
    const std::size_t n = Take(buffer, data, size);
    if (data != buffer) {
        std::memcpy(buffer, data, n);
    }
    return n;
}

std::size_t CharactersInParts::Take(std::uint8_t* buffer, const std::uint8_t*& data,
                                    std::size_t size) {
    data = buffer;
    while (current_ == nullptr || taken_ == current_->size) {
        if (padding_) {
            return padding_->Read(buffer, size);
        }
        const std::optional<std::size_t> i = engine_.Next();
        if (!i) {
            return 0;
        }
        current_ = &slots_[*i % slots_.size()];
        next_ = *i + 1;
        taken_ = 0;
        if (!current_->inText && next_ < parts_) { // the rest is padding
            rest_.emplace(in_, mark_ + Start(next_), mark_ + length_);
            padding_.emplace(*rest_, encoding_, page_, false);
            engine_.Stop();
        }
    }
    const std::size_t n = std::min(size, current_->size - taken_);
    data = current_->bytes.get() + taken_;
    taken_ += n;
    return n;
}

// Where part i starts, after the mark: at the start of the character there, where a UTF-8
// character or a pair of UTF-16 surrogates begun before it ends.
std::uint64_t CharactersInParts::Start(std::size_t i) const {
    if (i == 0 || i == parts_) {
        return i == 0 ? 0 : length_;
    }
    const std::uint64_t at = mark_ + i * CharacterPartSize;
    const auto read = [this](std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
        return in_.ReadAt(offset, buffer, size);
    };
    if (!IsUtf16(encoding_)) {
        return Utf8PartStart(at, mark_ + length_, read) - mark_;
    }
    std::uint8_t unit[2] = {};
    const bool whole = ReadFullAt(read, at, unit, 2) == 2;
    const unsigned high = LittleEndian(encoding_) ? unit[1] : unit[0];
    return at - mark_ + (whole && high >= 0xDC && high < 0xE0 ? 2 : 0);
}

// Into its slot, whose buffer the part before left there.
void CharactersInParts::Decode(std::size_t i) {
    Part& part = slots_[i % slots_.size()];
    const std::uint64_t start = Start(i);
    const auto length = static_cast<std::size_t>(Start(i + 1) - start);
    PartOf bytes(in_, mark_ + start, mark_ + start + length);
    CharacterSource characters(bytes, encoding_, page_);
    // Each character is a byte, and so is each byte of padding.
    if (!part.bytes) {
        part.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(Longest);
    }
    part.size = 0;
    try {
        for (std::size_t n = 1; n > 0 && part.size < length; part.size += n) {
            n = characters.Read(part.bytes.get() + part.size, length - part.size);
        }
    } catch (Unconvertible& failure) {
        failure.offset += start; // in the whole text
        throw;
    }
    part.inText = characters.InText();
}
