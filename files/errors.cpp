/*
 * Builds the errors of the file layer from a code, with a message from a small table or the
 * numbered form where the table has none, and readies messages for display.
 */
#include "errors.h"

namespace {

std::string MessageFor(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        // No endless recursion: NumberedError passes its message along and so never comes back
        // here.
        return NumberedError(code).what();
    }
}

} // namespace

EInOutError::EInOutError(int code) : EInOutError(code, MessageFor(code)) {}

EInOutError::EInOutError(int code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

EInOutError NumberedError(int code) {
    return EInOutError(code, "I/O error " + std::to_string(code));
}

std::string WithFinalPoint(std::string_view message) {
    std::string shown(message);
    // Unsigned, so that bytes from 0x80 up count as after "."; a final ")" gets no point.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') {
        shown += '.';
    }
    return shown;
}
