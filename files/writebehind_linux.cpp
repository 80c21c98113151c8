#include "writebehind.h"

#include "fileio.h"
#include "signals_posix.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
// How much is handed to the disk at once; how large the file is before the thread starts, and how
// much more it waits for each time. Found by measuring: smaller steps keep the disk busier, but
// each sync also waits for the disk's cache to be written.
constexpr std::uint64_t RangeSize = 2 * MiB;
constexpr std::uint64_t ThreadFrom = 16 * MiB;
constexpr std::uint64_t SyncSize = 8 * MiB;

} // namespace

WriteBehind::~WriteBehind() {
    Stop();
}

void WriteBehind::Written(std::size_t size) {
    written_ += size;
    if (written_ - started_ >= RangeSize) {
        // Only a hint: it waits for nothing, and a failing write is still reported by the
        // final sync.
        ::sync_file_range(fd_, static_cast<off_t>(started_),
                          static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
    if (written_ >= ThreadFrom && written_ - requested_ >= SyncSize) {
        requested_ = written_;
        {
            const std::lock_guard lock(mutex_);
            wanted_ = written_;
        }
        if (!thread_.joinable()) {
            const ThreadsWithoutSignals blocked;
            thread_ = std::thread(&WriteBehind::Run, this);
        }
        wake_.notify_one();
    }
}

void WriteBehind::Finish() {
    if (!thread_.joinable()) {
        return;
    }
    TellToStop();
    // Synced while a background sync may still be under way, the two share the disk's work.
    const int result = ::fsync(fd_);
    const int err = errno;
    thread_.join();
    if (result != 0 && error_ == 0) {
        error_ = err;
    }
    if (error_ != 0) {
        // A failed background sync has been reported to that sync only, so it is raised here.
        throw SystemError(error_);
    }
}

void WriteBehind::Run() {
    std::unique_lock lock(mutex_);
    std::uint64_t synced = 0;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || wanted_ > synced; });
        if (stop_) {
            return;
        }
        synced = wanted_;
        lock.unlock();
        const int result = ::fdatasync(fd_);
        const int err = errno;
        lock.lock();
        if (result != 0 && error_ == 0) {
            error_ = err;
        }
    }
}

void WriteBehind::TellToStop() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
}

void WriteBehind::Stop() {
    if (thread_.joinable()) {
        TellToStop();
        thread_.join();
    }
}
