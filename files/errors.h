// The error raised by a failed file step: an error code and the message shown for it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

class EInOutError : public std::runtime_error {
  public:
    // The message that belongs to code: "File not found" for 2 and so on, "I/O error N" for any
    // code without a message of its own.
    explicit EInOutError(int code);
    EInOutError(int code, const std::string& message);

    int ErrorCode() const { return code_; }

  private:
    int code_;
};

// The error with code and the message "I/O error N", even for a code with a message of its own:
// for system codes that mean something else on this system than the table's.
EInOutError NumberedError(int code);

// The message as the error box shows it: with "." appended when its last character sorts after
// ".".
std::string WithFinalPoint(std::string_view message);
