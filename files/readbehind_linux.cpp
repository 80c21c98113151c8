#include "readbehind.h"

#include "signals_posix.h"

#include <algorithm>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
// How large a file is for its pages to be let go of, and how much more is read before the thread
// lets go each time: steps of 16, 32 and 64 MiB measured alike.
constexpr std::uint64_t ThreadFrom = 16 * MiB;
constexpr std::uint64_t StepSize = 32 * MiB;
// How far below the furthest read other threads may still be reading: the parts of a text
// decoded side by side, a few of half a MiB each.
constexpr std::uint64_t Margin = 8 * MiB;
// What the thread is asked to let go of once the file has been read: all of it.
constexpr std::uint64_t ToTheEnd = UINT64_MAX;

// The counts of the system's call cachestat (Linux 6.5), which the C library here does not wrap
// yet: its number is the same on every processor.
constexpr long CacheStatCall = 451;
struct CacheRange {
    std::uint64_t offset;
    std::uint64_t length; // 0: to the end
};
struct CacheStat {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
};

// False when pages of the first length bytes of fd wait to be written, as those of a file written
// just before: letting go of them would start writing them, while a replaced file's are never
// written at all. Where the system cannot tell, true.
bool Clean(int fd, std::uint64_t length) {
    CacheRange range{0, length};
    CacheStat stat{};
    return ::syscall(CacheStatCall, fd, &range, &stat, 0) != 0 || stat.dirty == 0;
}

} // namespace

ReadBehind::~ReadBehind() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ReadBehind::Read(std::size_t size) {
    const std::lock_guard lock(mutex_);
    Reached(inOrder_ += size);
}

void ReadBehind::ReadUpTo(std::uint64_t end) {
    const std::lock_guard lock(mutex_);
    Reached(end);
}

void ReadBehind::Reached(std::uint64_t end) {
    furthest_ = std::max(furthest_, end);
    if (wanted_ != ToTheEnd && furthest_ >= wanted_ + Margin + StepSize) {
        Ask(furthest_ - Margin);
    }
}

void ReadBehind::ReadThrough() {
    const std::lock_guard lock(mutex_);
    if (furthest_ >= ThreadFrom) {
        Ask(ToTheEnd);
    }
}

void ReadBehind::Ask(std::uint64_t wanted) {
    wanted_ = wanted;
    if (!thread_.joinable()) {
        const ThreadsWithoutSignals blocked;
        try {
            thread_ = std::thread(&ReadBehind::Run, this);
        } catch (const std::system_error&) { // no more threads: the close lets go of it all
        }
    }
    wake_.notify_one();
}

void ReadBehind::Run() {
    std::unique_lock lock(mutex_);
    for (std::uint64_t done = 0;;) {
        wake_.wait(lock, [&] { return stop_ || wanted_ > done; });
        if (wanted_ == done) {
            return;
        }
        const std::uint64_t length = wanted_ == ToTheEnd ? 0 : wanted_;
        done = wanted_;
        lock.unlock();
        // From the start each time: a large page across the end of one step is let go of only
        // with the next, whose range holds all of it. Only a hint: whatever it fails at stays
        // cached until the close.
        if (Clean(fd_, length)) {
            ::posix_fadvise(fd_, 0, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
        }
        lock.lock();
    }
}
