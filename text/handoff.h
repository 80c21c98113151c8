// Where threads hand work to each other hundreds of times a second. A thread asleep is woken by a
// system call of the thread that tells it, which costs that thread 10 to 30 microseconds on the
// virtual machines measured: more than many of these waits last, and a conversion is as fast as
// its busiest thread. So a waiter first watches, without the lock, for the state to change, and
// is then told for nothing; for as long as such watching has lately paid, and only where there are
// processors to spare for it.
#pragma once

#include "processors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class Handoff {
  public:
    // A waiter that is not watching goes to sleep at once: for waits whose teller is not the
    // busiest thread.
    explicit Handoff(bool watching = true) : watching_(watching) {}

    // Under the lock that guards the state: it has changed as one waiter (or all) waits for.
    void TellOne() {
        changes_.fetch_add(1, std::memory_order_relaxed);
        condition_.notify_one();
    }
    void TellAll() {
        changes_.fetch_add(1, std::memory_order_relaxed);
        condition_.notify_all();
    }

    // Under lock, until ready() holds.
    template <class Ready> void Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        if (ready()) {
            return;
        }
        if (!watching_ || !SpareProcessors()) {
            condition_.wait(lock, ready);
            return;
        }
        const Clock::time_point start = Clock::now();
        const Clock::duration watched{watched_.load(std::memory_order_relaxed)};
        for (const Clock::time_point until = start + watched; Clock::now() < until;) {
            const std::uint64_t seen = changes_.load(std::memory_order_relaxed);
            lock.unlock();
            Watch(seen, until);
            lock.lock();
            if (ready()) {
                // Long enough for waits twice this long.
                const Clock::duration took = Clock::now() - start;
                watched_.store(std::min(Most, std::max(watched, 2 * took)).count(),
                               std::memory_order_relaxed);
                return;
            }
        }
        condition_.wait(lock, ready);
        watched_.store(std::max(Least, watched / 2).count(), std::memory_order_relaxed);
    }

  private:
    using Clock = std::chrono::steady_clock;
    // Watching for longer costs more than being woken.
    static constexpr Clock::duration Most = std::chrono::milliseconds(1);
    // Where waits have lately been long: cheap beside them, and enough to find that they are not.
    static constexpr Clock::duration Least = std::chrono::microseconds(20);

    // Until the state has changed since seen, or until then.
    void Watch(std::uint64_t seen, Clock::time_point until) const {
        while (changes_.load(std::memory_order_relaxed) == seen && Clock::now() < until) {
            for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
    }

    // Watching takes a processor that a thread at work might otherwise have.
    static bool SpareProcessors() {
        static const bool spare = AvailableProcessors() >= 12;
        return spare;
    }

    const bool watching_;
    std::condition_variable condition_;
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<Clock::rep> watched_{Most.count()};
};
