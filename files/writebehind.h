// Lets the disk store a large converted text while the rest of it is still being converted, so
// that the final sync before the text takes the input's place finds little left to wait for. The
// final sync stays as it was: this only moves work forward, it promises nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <condition_variable>
#include <mutex>
#include <thread>

// For the file being written through fd. Every 2 MiB written it starts the disk writing them;
// once the file has grown past 16 MiB, a thread of its own waits for each further 8 MiB to be on
// the disk, so small files pay nothing.
class WriteBehind {
  public:
    explicit WriteBehind(int fd) : fd_(fd) {}
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Tells that size more bytes have been written to the end of the file.
    void Written(std::size_t size);
    // Ends the background syncing; where it ran, syncs the file too, while the last background
    // sync may still be under way, and raises the error any of them met. Called before the final
    // sync, which then finds nothing left to wait for.
    void Finish();

  private:
    void Run();
    void TellToStop();
    void Stop();

    const int fd_;
    std::uint64_t written_ = 0;   // bytes written so far
    std::uint64_t started_ = 0;   // of which the disk has been told to write
    std::uint64_t requested_ = 0; // of which the thread has been asked to wait for
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t wanted_ = 0; // under mutex_, with the two below
    bool stop_ = false;
    int error_ = 0;
    std::thread thread_;
};
#else
// Elsewhere the final sync does all the flushing.
class WriteBehind {
  public:
    template <class Handle> explicit WriteBehind(Handle) {}
    void Written(std::size_t) {}
    void Finish() {}
};
#endif
