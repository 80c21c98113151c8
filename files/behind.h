// Work on a large file's pages moved off the critical path, onto a thread of its own that follows
// the reading or the writing from behind: the pages of an input let go of as soon as they have
// been read for the last time (a replaced file's are otherwise all freed when it is closed), and
// the converted text handed to the disk while the rest is still being converted (so that the
// final sync finds little left to wait for). Both only move work forward: the final sync stays.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// The thread: asked to reach an offset of the file, it does its step from where it got to up to
// there, and sleeps in between. It starts at the first request, taking no signals; where it cannot
// start, the steps are done where they are asked for. After a step that raised, it does no more.
class Behind {
  public:
    using Step = std::function<void(std::uint64_t from, std::uint64_t to)>;
    explicit Behind(Step step) : step_(std::move(step)) {}
    // Once what was asked for is done.
    ~Behind();
    Behind(const Behind&) = delete;
    Behind& operator=(const Behind&) = delete;

    // Asks for the step up to to, further than asked before.
    void Ask(std::uint64_t to);
    // Waits until what was asked for is done and raises the first error a step met.
    void Finish();

  private:
    void Run();
    void Stop();

    const Step step_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t wanted_ = 0; // under mutex_, like all below
    std::uint64_t done_ = 0;
    bool stop_ = false;
    bool here_ = false; // no thread could start
    std::exception_ptr error_;
    std::thread thread_;
};

// For the file read through fd from its start to its end, in order or in parts side by side. Once
// 40 MiB have been read, the thread lets go of what lies more than 8 MiB below the furthest read,
// every 32 MiB, and of all of a file of 16 MiB or more once it has been read, so small files pay
// nothing. When it goes, the thread ends once it has let go of what it was asked to.
class ReadBehind {
  public:
    explicit ReadBehind(int fd);

    // Tells that size more bytes have been read in order, from the start.
    void Read(std::size_t size);
    // Tells that the bytes before end have been read; safe beside other calls of it on other
    // threads.
    void ReadUpTo(std::uint64_t end);
    // Tells that the file has been read for the last time.
    void ReadThrough();

  private:
    void Reached(std::uint64_t end); // under mutex_, as is Ask
    void Ask(std::uint64_t wanted);
    void LetGo(std::uint64_t to) const; // on the thread

    const int fd_;
    std::mutex mutex_;
    std::uint64_t inOrder_ = 0; // under mutex_, like the two below
    std::uint64_t furthest_ = 0;
    std::uint64_t wanted_ = 0; // what the thread has been asked to let go of
    Behind behind_;            // last: it ends first
};

// For the file being written through fd. Every 2 MiB written, the disk is told to start writing
// them: by the writing thread itself up to 16 MiB, where a thread would cost more than it saves,
// and past that by the thread, which then also waits for each further 8 MiB to be on the disk;
// the writing thread only tells it. Files under 2 MiB pay nothing.
class WriteBehind {
  public:
    explicit WriteBehind(int fd);

    // Tells that size more bytes have been written to the end of the file.
    void Written(std::size_t size);
    // Ends the background work; where it synced, syncs the file too, while the last background
    // sync may still be under way, and raises the error any of them met. Called before the final
    // sync, which then finds nothing left to wait for.
    void Finish();

  private:
    void StartStoring(std::uint64_t from, std::uint64_t to) const;
    void Store(std::uint64_t from, std::uint64_t to); // on the thread

    const int fd_;
    std::uint64_t written_ = 0;    // bytes written so far
    std::uint64_t asked_ = 0;      // of which the disk has been told, or the thread asked, to store
    std::uint64_t threadFrom_ = 0; // where the thread took over, set before it started
    std::uint64_t synced_ = 0;     // of which it has waited for, on the thread only
    Behind behind_;                // last: it ends first
};
#else
// Elsewhere the pages go when the file is closed, and the final sync does all the flushing.
class ReadBehind {
  public:
    template <class Handle> explicit ReadBehind(Handle) {}
    void Read(std::size_t) {}
    void ReadUpTo(std::uint64_t) {}
    void ReadThrough() {}
};

class WriteBehind {
  public:
    template <class Handle> explicit WriteBehind(Handle) {}
    void Written(std::size_t) {}
    void Finish() {}
};
#endif
