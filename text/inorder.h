// Work done in order on a few threads: parts handed out, done side by side, taken back in their
// order, a bounded number of them under way. The one engine of the text's long work: checking,
// decoding, encoding and writing aside; the file layer's steps that wait on the disk too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The parts are numbered from 0; part i's slot, the place of its data, is i % window, and is used
// by no other part until part i has been taken and given back. Threads that wait sleep until they
// are told. Where threads cannot start, fewer do the work, down to none: the caller's thread then
// does each part in its turn. An error of doing a part is raised in that part's turn: by Next, or,
// for handed parts, where the caller waits next once they are taken up to it, as is an error of
// taking one; the threads then stop.
class InOrder {
  public:
    using Step = std::function<void(std::size_t part)>;
    // A count for parts handed one at a time (Blank, Hand, Finish) rather than known at the start.
    static constexpr std::size_t Handed = SIZE_MAX;

    struct Plan {
        std::size_t parts;   // how many, or Handed
        std::size_t threads; // the most that do the work at once
        std::size_t window;  // the most parts under way: handed or begun, not given back yet
        Step work;           // does a part; none for parts that need nothing done
        // Handed parts only: takes each part done, in order, on a thread of its own, and gives it
        // back. Without it, the caller takes them by Next.
        Step take = {};
    };

    explicit InOrder(Plan plan);
    // Stops the threads: the parts not taken are left undone.
    ~InOrder();
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;

    // The next part in order, once done, giving back the one it returned before; none after the
    // last, or after an error raised. Without take only.
    std::optional<std::size_t> Next();

    // The part to fill next, once its slot is free. Handed parts only, as are the two below.
    std::size_t Blank();
    // Hands the part filled to the threads.
    void Hand();
    // No more parts: waits until all those handed have been taken.
    void Finish();

    // No more parts wanted: the threads end after the parts they are doing.
    void Stop();

    // How many threads do the work, and whether one takes the parts: for the tests.
    std::size_t Threads() const { return workers_.size(); }
    bool Taking() const { return taker_.joinable(); }

  private:
    void Start(std::size_t threads);
    void Work();
    void TakeInOrder();
    // Does part i, on whichever thread, and tells the thread that takes it if it waits for it.
    void Do(std::size_t i);
    // Under the lock: the error to raise, once, and the threads stopped.
    void Fail(std::exception_ptr error);
    // Under the lock: sleeps until ready() holds or there is an error, told by GiveBack.
    void WaitForRoom(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
    // Under the lock: the part taken last is given back, its slot free again.
    void GiveBack();

    const Step work_;
    const Step take_;
    const std::size_t window_;
    // The free slots that wake a caller waiting for room, and workers waiting for parts to begin:
    // half the window or more, so that each is woken once for several parts. Handed parts wake
    // workers one at a time, as they come.
    const std::size_t lowWater_;
    const bool counted_; // the parts known from the start, not handed
    const std::size_t workersLowWater_;

    std::mutex mutex_;
    std::condition_variable claimable_; // for the workers: a part may begin, or the end
    std::condition_variable arrived_;   // for the taker: the part it waits for is done, or the end
    std::condition_variable room_;      // for the caller: a slot given back, or an error
    std::size_t count_;                 // Handed until Finish
    std::size_t handed_;
    std::size_t claimed_ = 0;
    std::size_t taken_ = 0;
    std::size_t released_ = 0;
    std::vector<char> done_;                 // by slot: its part is done and not taken yet
    std::vector<std::exception_ptr> failed_; // by slot: what doing its part raised
    std::exception_ptr error_;               // to raise
    bool roomWanted_ = false;                // the caller sleeps until there is room
    bool stopped_ = false;

    std::vector<std::thread> workers_; // last: they start once all the rest is there
    std::thread taker_;
};
