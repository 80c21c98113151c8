// Running other programs from the Windows tests, with pipes on their standard streams.
#pragma once

#include "support.h"

#include <string>
#include <vector>

// A program built beside the tests, by its path relative to the test program's folder.
std::string BuiltProgram(const std::string& relative);

struct Output {
    int status;
    Bytes out;
    std::string err;
};

// Runs program with args and input on standard input, in folder where one is given; waits for it
// to end.
Output RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const Bytes& input = {}, const std::string& folder = {});

// Runs program with standard input read from the file in and standard output appended to the
// file out, which may be the same file.
Output RunOnFiles(const std::string& program, const std::vector<std::string>& args,
                  const std::string& in, const std::string& out);

// Runs the tests' second process, test_child, with args.
Output RunChild(const std::vector<std::string>& args);

// A second process that holds file open from construction to destruction: "read" opens it for
// reading, "write" for reading and writing, each letting others only read.
class HeldOpen {
  public:
    HeldOpen(const std::string& file, const std::string& access);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

  private:
    void* process_;
    void* input_;
};
