// Where the parts of a text start, and the threads that decode them ahead of the reader.
#include "decoder_parts.h"

#include "processors.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

CharactersInParts::CharactersInParts(RewindableSource& in, TextEncoding encoding,
                                     const CodePage& page)
    : in_(in), encoding_(encoding), page_(page), mark_(MarkLength(encoding)),
      length_(std::max(in.Length(), mark_) - mark_), parts_(length_ / CharacterPartSize + 1) {
    // A few parts decoded ahead by each thread; the text's conversion and writing have
    // threads of their own.
    constexpr std::size_t MostThreads = 6;
    const std::size_t threads =
        std::min<std::size_t>({parts_ - 1, MostThreads, ProcessorsBesideConversion()});
    window_ = threads + 2;
    try {
        for (std::size_t t = 0; t < threads; ++t) {
            threads_.emplace_back([this] { Work(); });
        }
    } catch (const std::system_error&) { // no more threads: fewer do the work
        if (threads_.empty()) {
            window_ = 0;
        }
    }
}

CharactersInParts::~CharactersInParts() {
    Stop();
    for (std::thread& thread : threads_) {
        thread.join();
    }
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
    while (taken_ == current_.size) {
        if (padding_) {
            return padding_->Read(buffer, size);
        }
        if (failure_ || handed_ == parts_) {
            return 0;
        }
        current_ = Next();
        taken_ = 0;
        if (current_.error) {
            std::rethrow_exception(current_.error);
        }
        failure_ = current_.failure;
        if (failure_ || (!current_.inText && handed_ < parts_)) {
            Stop();
        }
        if (!failure_ && !current_.inText && handed_ < parts_) {
            rest_.emplace(in_, mark_ + Start(handed_), mark_ + length_);
            padding_.emplace(*rest_, encoding_, page_, false);
        }
    }
    const std::size_t n = std::min(size, current_.size - taken_);
    data = current_.bytes.get() + taken_;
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

// Into buffer, if it is given one; otherwise into one of its own.
CharactersInParts::Part CharactersInParts::Decode(std::size_t i,
                                                  std::unique_ptr<std::uint8_t[]> buffer) const {
    Part part;
    part.bytes = std::move(buffer);
    try {
        const std::uint64_t start = Start(i);
        const auto length = static_cast<std::size_t>(Start(i + 1) - start);
        PartOf bytes(in_, mark_ + start, mark_ + start + length);
        CharacterSource characters(bytes, encoding_, page_);
        // Each character is a byte, and so is each byte of padding.
        if (!part.bytes) {
            part.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(Longest);
        }
        for (std::size_t n = 1; n > 0 && part.size < length; part.size += n) {
            n = characters.Read(part.bytes.get() + part.size, length - part.size);
        }
        part.failure = characters.Failure();
        if (part.failure) {
            part.failure->offset += start;
        }
        part.inText = characters.InText();
    } catch (...) {
        part.error = std::current_exception();
    }
    return part;
}

// Decodes the parts, the next one not taken yet, a window of them ahead of those handed on.
void CharactersInParts::Work() {
    for (;;) {
        std::size_t i = 0;
        std::unique_ptr<std::uint8_t[]> bytes;
        {
            std::unique_lock lock(mutex_);
            room_.Wait(lock, [&] {
                return stopped_ || claimed_ == parts_ || claimed_ < handed_ + window_;
            });
            if (stopped_ || claimed_ == parts_) {
                return;
            }
            i = claimed_++;
            bytes = Spare(spare_, Longest);
        }
        Part part = Decode(i, std::move(bytes));
        const std::lock_guard lock(mutex_);
        const bool awaited = i == handed_;
        ready_.emplace(i, std::move(part));
        if (awaited) {
            arrived_.TellOne();
        }
    }
}

// The next part in order, decoded here where no thread decodes them. The one before is done
// with.
CharactersInParts::Part CharactersInParts::Next() {
    if (threads_.empty()) {
        return Decode(handed_++, std::move(current_.bytes));
    }
    std::unique_lock lock(mutex_);
    if (current_.bytes) {
        spare_.push_back(std::move(current_.bytes));
    }
    const std::size_t i = handed_;
    arrived_.Wait(lock, [&] { return ready_.contains(i); });
    Part part = std::move(ready_.at(i));
    ready_.erase(i);
    ++handed_;
    room_.TellOne();
    return part;
}

void CharactersInParts::Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.TellAll();
}
