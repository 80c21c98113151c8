#include "behind.h"

#include "fileio.h"
#include "signals_posix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// Reading. How large a file is for its pages to be let go of, and how much more is read before the
// thread lets go each time: steps of 16, 32 and 64 MiB measured alike.
constexpr std::uint64_t LetGoFrom = 16 * MiB;
constexpr std::uint64_t StepSize = 32 * MiB;
// How far below the furthest read other threads may still be reading: the parts of a text
// decoded side by side, a few of half a MiB each.
constexpr std::uint64_t Margin = 8 * MiB;
// What the thread is asked to let go of once the file has been read: all of it.
constexpr std::uint64_t ToTheEnd = UINT64_MAX;

// Writing. How much is handed to the disk at once; how large the file is before the thread syncs
// it, and how much more it waits for each time. Found by measuring: smaller steps keep the disk
// busier, but each sync also waits for the disk's cache to be written.
constexpr std::uint64_t RangeSize = 2 * MiB;
constexpr std::uint64_t SyncFrom = 16 * MiB;
constexpr std::uint64_t SyncSize = 8 * MiB;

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

Behind::~Behind() {
    Stop();
}

void Behind::Ask(std::uint64_t to) {
    std::unique_lock lock(mutex_);
    wanted_ = to;
    if (!thread_.joinable() && !here_) {
        const ThreadsWithoutSignals blocked;
        try {
            thread_ = std::thread(&Behind::Run, this);
        } catch (const std::system_error&) { // no more threads: done here
            here_ = true;
        }
    }
    if (!here_) {
        wake_.notify_one();
        return;
    }
    if (error_) {
        return;
    }
    const std::uint64_t from = std::exchange(done_, to);
    lock.unlock();
    step_(from, to);
}

void Behind::Finish() {
    Stop();
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void Behind::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || wanted_ > done_; });
        if (wanted_ == done_) {
            return;
        }
        const std::uint64_t from = done_;
        const std::uint64_t to = wanted_;
        lock.unlock();
        try {
            step_(from, to);
        } catch (...) {
            lock.lock();
            error_ = std::current_exception();
            return;
        }
        lock.lock();
        done_ = to;
    }
}

void Behind::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

ReadBehind::ReadBehind(int fd)
    : fd_(fd), behind_([this](std::uint64_t, std::uint64_t to) { LetGo(to); }) {}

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
    if (furthest_ >= LetGoFrom) {
        Ask(ToTheEnd);
    }
}

void ReadBehind::Ask(std::uint64_t wanted) {
    wanted_ = wanted;
    behind_.Ask(wanted);
}

// From the start each time: a large page across the end of one step is let go of only with the
// next, whose range holds all of it. Only a hint: whatever it fails at stays cached until the
// close.
void ReadBehind::LetGo(std::uint64_t to) const {
    const std::uint64_t length = to == ToTheEnd ? 0 : to;
    if (Clean(fd_, length)) {
        ::posix_fadvise(fd_, 0, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
    }
}

WriteBehind::WriteBehind(int fd)
    : fd_(fd), behind_([this](std::uint64_t from, std::uint64_t to) { Store(from, to); }) {}

void WriteBehind::Written(std::size_t size) {
    written_ += size;
    if (written_ - asked_ < RangeSize) {
        return;
    }
    const std::uint64_t from = std::exchange(asked_, written_);
    if (written_ < SyncFrom) { // here, until the file is large: a thread would cost more
        StartStoring(from, written_);
        return;
    }
    if (threadFrom_ == 0) {
        threadFrom_ = from;
    }
    behind_.Ask(written_);
}

void WriteBehind::Finish() {
    if (written_ < SyncFrom) { // the final sync does it all
        behind_.Finish();
        return;
    }
    // Synced while a background sync may still be under way, the two share the disk's work.
    const int result = ::fsync(fd_);
    const int err = errno;
    // A failed background sync has been reported to that sync only, so it is raised here.
    behind_.Finish();
    if (result != 0) {
        throw SystemError(err);
    }
}

void WriteBehind::StartStoring(std::uint64_t from, std::uint64_t to) const {
    // A failure to start writing is a failure of the text's writing; only a system without the
    // call, or a file that cannot take it, leaves all to the syncs.
    if (::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                          SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != ENOSYS && errno != EINVAL && errno != ESPIPE) {
        throw SystemError(errno);
    }
}

void WriteBehind::Store(std::uint64_t from, std::uint64_t to) {
    StartStoring(std::max(from, threadFrom_), to);
    if (to - synced_ >= SyncSize) {
        synced_ = to;
        if (::fdatasync(fd_) != 0) {
            throw SystemError(errno);
        }
    }
}
