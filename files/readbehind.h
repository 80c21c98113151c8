// Lets the system go of the cached pages of a large input as soon as they have been read for the
// last time. A replaced file's pages are otherwise all freed when it is closed, on the critical
// path; let go while the rest is still being converted, they leave that close little to do. Only a
// hint: nothing depends on it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <condition_variable>
#include <mutex>
#include <thread>

// For the file read through fd from its start to its end. Once 16 MiB have been read, a thread of
// its own lets go of what has been read, every 32 MiB and at the end of the file, so small files
// pay nothing. When it goes, that thread ends once it has let go of what it was asked to.
class ReadBehind {
  public:
    explicit ReadBehind(int fd) : fd_(fd) {}
    ~ReadBehind();
    ReadBehind(const ReadBehind&) = delete;
    ReadBehind& operator=(const ReadBehind&) = delete;

    // Tells that size more bytes have been read; 0 at the end of the file.
    void Read(std::size_t size);

  private:
    void Run();

    const int fd_;
    std::uint64_t read_ = 0;  // bytes read so far
    std::uint64_t asked_ = 0; // of which the thread has been asked to let go
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t wanted_ = 0; // under mutex_, with stop_
    bool stop_ = false;
    std::thread thread_;
};
#else
// Elsewhere the pages go when the file is closed.
class ReadBehind {
  public:
    template <class Handle> explicit ReadBehind(Handle) {}
    void Read(std::size_t) {}
};
#endif
