// The engine's threads and how they wait for each other: each wait sleeps on a condition of its
// own, and whoever changes what a waiter waits for tells it.
#include "inorder.h"

#include <algorithm>
#include <system_error>
#include <utility>

InOrder::InOrder(Plan plan)
    : work_(std::move(plan.work)), take_(std::move(plan.take)),
      window_(std::max<std::size_t>(1, plan.parts == Handed ? plan.window
                                                            : std::min(plan.window, plan.parts))),
      lowWater_((window_ + 1) / 2), counted_(plan.parts != Handed),
      workersLowWater_(counted_ ? lowWater_ : 1), count_(plan.parts),
      handed_(plan.parts == Handed ? 0 : plan.parts), done_(window_, 0), failed_(window_) {
    // A single part is done where it is taken: nothing to gain from a thread.
    const std::size_t threads = plan.parts == Handed ? plan.threads
                                : plan.parts > 1     ? std::min(plan.threads, plan.parts)
                                                     : 0;
    Start(threads);
}

InOrder::~InOrder() {
    Stop();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    if (taker_.joinable()) {
        taker_.join();
    }
}

void InOrder::Start(std::size_t threads) {
    try {
        if (take_) {
            taker_ = std::thread(&InOrder::TakeInOrder, this);
        }
        // Without a thread to take the parts in order, the caller does all in turn.
        for (std::size_t t = 0; work_ && (!take_ || taker_.joinable()) && t < threads; ++t) {
            workers_.emplace_back(&InOrder::Work, this);
        }
    } catch (const std::system_error&) { // no more threads: fewer do the work
    }
}

std::optional<std::size_t> InOrder::Next() {
    std::unique_lock lock(mutex_);
    if (taken_ > released_) {
        GiveBack();
    }
    if (stopped_ || taken_ == count_) {
        return std::nullopt;
    }
    const std::size_t i = taken_;
    const std::size_t slot = i % window_;
    if (workers_.empty()) {
        claimed_ = i + 1;
        lock.unlock();
        Do(i);
        lock.lock();
    }
    arrived_.wait(lock, [&] { return done_[slot] != 0; });
    done_[slot] = 0;
    ++taken_;
    if (failed_[slot]) {
        Fail(std::exchange(failed_[slot], nullptr));
        std::rethrow_exception(error_);
    }
    return i;
}

std::size_t InOrder::Blank() {
    std::unique_lock lock(mutex_);
    if (handed_ == released_ + window_) {
        // Woken once several slots are free, rather than once for each.
        WaitForRoom(lock, [&] { return released_ + window_ - handed_ >= lowWater_; });
    }
    if (error_) {
        std::rethrow_exception(error_);
    }
    return handed_;
}

void InOrder::Hand() {
    std::unique_lock lock(mutex_);
    const std::size_t i = handed_++;
    if (!workers_.empty()) {
        claimable_.notify_one();
        return;
    }
    lock.unlock();
    Do(i); // no thread does the work: here, or nothing for parts without work
    if (taker_.joinable()) {
        return;
    }
    // Nor one that takes it: here as well, at once.
    lock.lock();
    const std::size_t slot = i % window_;
    done_[slot] = 0;
    ++taken_;
    const std::exception_ptr failed = std::exchange(failed_[slot], nullptr);
    lock.unlock();
    if (failed) {
        std::rethrow_exception(failed);
    }
    take_(i);
    lock.lock();
    GiveBack();
}

void InOrder::Finish() {
    std::unique_lock lock(mutex_);
    count_ = handed_;
    claimable_.notify_all();
    arrived_.notify_all();
    WaitForRoom(lock, [&] { return released_ == count_; });
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void InOrder::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!(claimed_ < handed_ && claimed_ < released_ + window_)) {
            // Woken once several parts may begin, rather than once for each.
            claimable_.wait(lock, [&] {
                return stopped_ || claimed_ == count_ ||
                       (claimed_ < handed_ && released_ + window_ - claimed_ >= workersLowWater_);
            });
        }
        if (stopped_ || claimed_ == count_) {
            return;
        }
        const std::size_t i = claimed_++;
        lock.unlock();
        Do(i);
        lock.lock();
    }
}

void InOrder::TakeInOrder() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::size_t slot = taken_ % window_;
        arrived_.wait(lock, [&] { return stopped_ || done_[slot] != 0 || taken_ == count_; });
        if (stopped_ || done_[slot] == 0) {
            return;
        }
        const std::size_t i = taken_++;
        done_[slot] = 0;
        std::exception_ptr failed = std::exchange(failed_[slot], nullptr);
        lock.unlock();
        if (!failed) {
            try {
                take_(i);
            } catch (...) {
                failed = std::current_exception();
            }
        }
        lock.lock();
        if (failed) {
            Fail(failed);
            return;
        }
        GiveBack();
    }
}

void InOrder::WaitForRoom(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
    while (!error_ && !ready()) {
        roomWanted_ = true;
        room_.wait(lock);
    }
}

void InOrder::GiveBack() {
    ++released_;
    if (roomWanted_ && (released_ + window_ - handed_ >= lowWater_ || released_ == count_)) {
        roomWanted_ = false;
        room_.notify_one();
    }
    if (counted_ && released_ + window_ - claimed_ >= workersLowWater_) {
        claimable_.notify_all();
    }
}

void InOrder::Do(std::size_t i) {
    std::exception_ptr failed;
    if (work_) {
        try {
            work_(i);
        } catch (...) {
            failed = std::current_exception();
        }
    }
    const std::lock_guard lock(mutex_);
    done_[i % window_] = 1;
    failed_[i % window_] = failed;
    if (i == taken_) { // the part awaited: whoever takes it may sleep
        arrived_.notify_one();
    }
}

void InOrder::Fail(std::exception_ptr error) {
    if (!error_) {
        error_ = std::move(error);
    }
    stopped_ = true;
    claimable_.notify_all();
    arrived_.notify_all();
    room_.notify_all();
}

void InOrder::Stop() {
    const std::lock_guard lock(mutex_);
    Fail(nullptr);
}
