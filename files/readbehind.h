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

// For the file read through fd from its start to its end, in order or in parts side by side. Once
// 40 MiB have been read, a thread of its own lets go of what lies more than 8 MiB below the
// furthest read, every 32 MiB, and of all of a file of 16 MiB or more once it has been read, so
// small files pay nothing. When it goes, that thread ends once it has let go of what it was asked
// to.
class ReadBehind {
  public:
    explicit ReadBehind(int fd) : fd_(fd) {}
    ~ReadBehind();
    ReadBehind(const ReadBehind&) = delete;
    ReadBehind& operator=(const ReadBehind&) = delete;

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
    void Run();

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t inOrder_ = 0; // under mutex_, like all below
    std::uint64_t furthest_ = 0;
    std::uint64_t wanted_ = 0; // what the thread has been asked to let go of
    bool stop_ = false;
    std::thread thread_;
};
#else
// Elsewhere the pages go when the file is closed.
class ReadBehind {
  public:
    template <class Handle> explicit ReadBehind(Handle) {}
    void Read(std::size_t) {}
    void ReadUpTo(std::uint64_t) {}
    void ReadThrough() {}
};
#endif
