// Helpers shared by the tests: byte strings, scratch folders, files, and running a piece of code
// in a child process (as another user, or under a limit).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Bytes from a mix of character and number literals: B({'2', 135, 'A', 183, 13, 10}).
Bytes B(std::initializer_list<int> values);
// Bytes of a string literal, without its terminator.
Bytes B(const std::string& text);

// A new empty folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder, sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
};

void WriteBytes(const std::string& name, const Bytes& bytes, mode_t mode = 0644);
Bytes ReadBytes(const std::string& name);
bool Exists(const std::string& name); // anything at all, a dangling link too

#ifndef _WIN32
// Sets an environment variable for as long as it lives.
class Environment {
  public:
    Environment(const char* name, const std::string& value);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A user of the test's own while it lives, whose home (dir/home) and data folder (dir/data, with
// the home trash) are in dir: the window program's trash is never that of the user running the
// tests.
struct TestUser {
    explicit TestUser(const TempDir& dir);
    Environment home, data;
};

// The unprivileged user that permission tests run as when the tests run as root.
constexpr uid_t NobodyId = 65534;
#endif
bool RunningAsRoot();

// Runs body in a child process and returns its exit status (or 128 + signal).
int InChild(const std::function<int()>& body);

// Calls the conversion in a child and returns 0 on success or the error code it raised (the low
// 8 bits of it, as an exit status).
int ConvertInChild(
    const std::function<void()>& convert, const std::function<void()>& before = [] {});

// Makes action run, while it exists, where the file layer reaches step (see FileLayerStep): the
// test stands in there for another program.
class AtStep {
  public:
    AtStep(const char* step, std::function<void()> action);
    ~AtStep();
    AtStep(const AtStep&) = delete;
    AtStep& operator=(const AtStep&) = delete;
};
