// The signals that end a conversion, on POSIX systems: the named temporary files they remove,
// the replacement they wait for, and the threads that take none.
#pragma once

#include <signal.h>
#include <string>

// Makes the signals remove the file name (or the folder name, once the files are gone), which must
// stay valid until it is disarmed. Called with the signals held, so that the name is set together
// with the file it names.
void ArmSignalCleanup(const std::string& name);
void DisarmSignalCleanup(const std::string& name);

// Holds back the signals that end the program while the input is being replaced, so that the
// replacement is not left half done; they take effect when it goes.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

// Blocks every signal in this thread while it exists, so that the threads it starts take none:
// the signals stay with the thread that holds them back while it replaces a file.
class ThreadsWithoutSignals {
  public:
    ThreadsWithoutSignals();
    ~ThreadsWithoutSignals();
    ThreadsWithoutSignals(const ThreadsWithoutSignals&) = delete;
    ThreadsWithoutSignals& operator=(const ThreadsWithoutSignals&) = delete;

  private:
    sigset_t previous_{};
};
