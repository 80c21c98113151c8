#include "utf8.h"

#include "inorder.h"
#include "processors.h"
#include "steps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Vectors check only validity, where the kind of processor has a check of its own.
bool HaveVectors() {
    return Steps().checkUtf8 != nullptr;
}

} // namespace

Utf8Sequence Utf8SequenceAt(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t lead = p[0];
    std::size_t length = 0;
    char32_t character = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
        return {Utf8Sequence::Complete, 1, lead};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return {Utf8Sequence::Invalid, 1, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == n) {
            return {Utf8Sequence::Incomplete, length, 0};
        }
        if (p[i] < low || p[i] > high) {
            return {Utf8Sequence::Invalid, i, 0};
        }
        character = (character << 6) | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Sequence::Complete, length, character};
}

void Utf8Check::Character(char32_t character) {
    multibyte_ = true;
    if (byteOf_ == nullptr) {
        byteOf_ = table_();
    }
    mapped_ = mapped_ || (character < 0x10000 && byteOf_[character] >= 0);
    long_ = long_ || character >= 0x800;
    vectors_ = (mapped_ || long_) && HaveVectors();
}

const std::uint8_t* Utf8Check::Scan(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    while (p < end) {
        // ASCII 16 bytes at a time.
        while (end - p >= 16) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + 8, 8);
            if (((a | b) & HighBits) != 0) {
                break;
            }
            p += 16;
        }
        while (p < end && *p < 0x80) { // fewer than 16, short of the end
            ++p;
        }
        if (p == end) {
            break;
        }
        // The usual character of 2 bytes at once; anything else by the strict rules.
        if (end - p >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) {
            Character(((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
            if (vectors_) {
                return p;
            }
            continue;
        }
        const Utf8Sequence s = Utf8SequenceAt(p, static_cast<std::size_t>(end - p));
        if (s.kind == Utf8Sequence::Incomplete) {
            return p;
        }
        if (s.kind == Utf8Sequence::Invalid) {
            valid_ = false;
            return end;
        }
        Character(s.character);
        p += s.length;
        if (vectors_) {
            return p;
        }
    }
    return end;
}

bool Utf8Check::Feed(const std::uint8_t* p, std::size_t n) {
    if (!valid_ || n == 0) {
        return valid_;
    }
    const std::uint8_t* end = p + n;
    if (!vectors_ && carried_ > 0) { // a character begun at the end of the last piece
        const std::size_t more = std::min<std::size_t>(n, 4 - carried_);
        std::memcpy(carry_ + carried_, p, more);
        const Utf8Sequence s = Utf8SequenceAt(carry_, carried_ + more);
        if (s.kind == Utf8Sequence::Invalid) {
            valid_ = false;
            return false;
        }
        if (s.kind == Utf8Sequence::Incomplete) {
            carried_ += more;
            return true;
        }
        Character(s.character);
        p += s.length - carried_;
        carried_ = 0;
    }
    if (!vectors_) {
        const std::uint8_t* rest = Scan(p, end);
        if (!vectors_ || !valid_) {
            carried_ = static_cast<std::size_t>(end - rest);
            std::memcpy(carry_, rest, carried_);
            return valid_;
        }
        p = rest;
    }
    return FeedBlocks(p, end);
}

bool Utf8Check::FeedBlocks(const std::uint8_t* p, const std::uint8_t* end) {
    const auto check = Steps().checkUtf8;
    if (pendingSize_ > 0) {
        const std::size_t more = std::min<std::size_t>(32 - pendingSize_, end - p);
        std::memcpy(pending_ + pendingSize_, p, more);
        pendingSize_ += more;
        p += more;
        if (pendingSize_ < 32) {
            return true;
        }
        valid_ = check(pending_, 1, last_, incomplete_);
        pendingSize_ = 0;
    }
    const std::size_t blocks = static_cast<std::size_t>(end - p) / 32;
    valid_ = valid_ && check(p, blocks, last_, incomplete_);
    pendingSize_ = static_cast<std::size_t>(end - p) - 32 * blocks;
    std::memcpy(pending_, p + 32 * blocks, pendingSize_);
    return valid_;
}

bool Utf8Check::End() {
    if (vectors_ && valid_) {
        // The rest, followed by ASCII: a character cut short shows as one, as it does after a
        // whole block.
        std::memset(pending_ + pendingSize_, 0, 32 - pendingSize_);
        valid_ = Steps().checkUtf8(pending_, 1, last_, incomplete_);
        pendingSize_ = 0;
    }
    return valid_ && carried_ == 0;
}

std::size_t ReadFullAt(const ReadAtOffset& read, std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t size) {
    std::size_t n = 0;
    for (std::size_t got = 1; n < size && got > 0; n += got) {
        got = read(offset + n, buffer + n, size - n);
    }
    return n;
}

std::uint64_t Utf8PartStart(std::uint64_t offset, std::uint64_t length, const ReadAtOffset& read) {
    std::uint8_t bytes[3] = {};
    const std::size_t n = offset < length ? ReadFullAt(read, offset, bytes,
                                                       std::min<std::uint64_t>(3, length - offset))
                                          : 0;
    std::size_t skipped = 0;
    while (skipped < n && (bytes[skipped] & 0xC0) == 0x80) {
        ++skipped;
    }
    return offset + skipped;
}

namespace {

// Checks the bytes from offset to end as a whole text; stops early once stop is set.
Utf8Findings CheckPart(std::uint64_t offset, std::uint64_t end, const ReadAtOffset& read,
                       const ByteTableOf& byteOf, const std::atomic<bool>& stop) {
    constexpr std::size_t Piece = std::size_t{64} << 10;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(Piece);
    Utf8Check check(byteOf);
    bool valid = true;
    while (valid && offset < end && !stop.load(std::memory_order_relaxed)) {
        const std::size_t n =
            read(offset, buffer.get(), std::min<std::uint64_t>(Piece, end - offset));
        if (n == 0) {
            break; // the text is shorter than it was: what is there is checked
        }
        valid = check.Feed(buffer.get(), n);
        offset += n;
    }
    return {valid && check.End(), check.Multibyte(), check.Mapped(), check.LongCharacter()};
}

} // namespace

Utf8Findings CheckUtf8InParts(std::uint64_t length, const ReadAtOffset& read,
                              const ByteTableOf& byteOf) {
    // Where each part starts, the end last.
    std::vector<std::uint64_t> starts{0};
    for (std::uint64_t at = std::min(length, Utf8FirstPart); at < length; at += Utf8PartSize) {
        starts.push_back(Utf8PartStart(at, length, read));
    }
    starts.push_back(length);
    const std::size_t parts = starts.size() - 1;

    std::atomic<bool> stop{false};
    Utf8Findings found = CheckPart(starts[0], starts[1], read, byteOf, stop);
    if (!found.valid || parts == 1) {
        return found;
    }
    // As many threads as there are parts or processors, up to a few: reading the text from memory
    // soon keeps more from going faster. The parts after the first, each found in its slot.
    constexpr std::size_t MostThreads = 8;
    const std::size_t threads =
        std::min({parts - 1, MostThreads, std::size_t{AvailableProcessors()}});
    std::vector<Utf8Findings> slots(2 * threads);
    InOrder checks({parts - 1, threads, slots.size(), [&](std::size_t i) {
                        Utf8Findings& part = slots[i % slots.size()];
                        part = CheckPart(starts[i + 1], starts[i + 2], read, byteOf, stop);
                        // The text is not UTF-8: the parts still being checked need not be.
                        stop = stop || !part.valid;
                    }});
    while (const std::optional<std::size_t> i = checks.Next()) {
        const Utf8Findings& part = slots[*i % slots.size()];
        found.valid = part.valid;
        found.multibyte = found.multibyte || part.multibyte;
        found.mapped = found.mapped || part.mapped;
        found.longCharacter = found.longCharacter || part.longCharacter;
        if (!found.valid) {
            break;
        }
    }
    return found;
}
