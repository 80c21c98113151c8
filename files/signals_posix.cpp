#include "signals_posix.h"

#include "fileio.h"

#include <array>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// The named temporary files of the running conversions, and the folders of their own that hold
// them, for the signal handler, which only has to remove them. A slot holds the name of a file or
// folder that exists while the slot is set. Where the file
// system has no unnamed files, every file of a group has one until it is put in place.
constexpr std::size_t SignalSlots = 1024;
std::array<std::atomic<const char*>, SignalSlots> signalTemporaries{};

constexpr std::array<int, 4> CleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemoveTemporaryAndDie(int signal) {
    for (const auto& slot : signalTemporaries) {
        if (const char* name = slot.load()) {
            ::unlink(name);
        }
    }
    // Then the folders of a run's own, emptied by now.
    for (const auto& slot : signalTemporaries) {
        if (const char* name = slot.load()) {
            ::rmdir(name);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal); // delivered, with its usual effect, once the handler returns
}

} // namespace

void ArmSignalCleanup(const std::string& name) {
    for (auto& slot : signalTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, name.c_str())) {
            return;
        }
    }
    throw EInOutError(4); // more temporary files at once than a group ever holds
}

void DisarmSignalCleanup(const std::string& name) {
    for (auto& slot : signalTemporaries) {
        const char* mine = name.c_str();
        slot.compare_exchange_strong(mine, nullptr);
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : CleanupSignals) {
        sigaddset(&held, signal);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

ThreadsWithoutSignals::ThreadsWithoutSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous_);
}

ThreadsWithoutSignals::~ThreadsWithoutSignals() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void RemoveTemporaryFileOnSignals() {
    for (const int signal : CleanupSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            struct sigaction action {};
            action.sa_handler = RemoveTemporaryAndDie;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    }
}
