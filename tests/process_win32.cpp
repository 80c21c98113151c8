/*
 * Starts child processes whose standard streams are pipes or files, and gathers what they write
 * and their exit status. The callers of Start first take inheritance away from the pipe ends they
 * keep, and afterwards close their own copies of the ends given to the child. Both matter because
 * a ReadAll ends only once no process holds the write end. Streams are read to their end before
 * Wait, so that a child never sits blocked on a full pipe while the parent waits for it.
 */
#include "process_win32.h"

#include "utf16.h"

#include <stdexcept>
#include <thread>
#include <windows.h>

namespace {

// One argument as the C run time's parser reads it back: quoted, with backslashes doubled
// where they precede a quote.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. One before a
        // quote becomes 2 * 1 + 1 = 3, so a\"b is written a\\\"b, while a\b keeps its single one.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// Owns both ends of a pipe. Either can be closed early, and the destructor closes what is left.
struct Pipe {
    Pipe() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!::CreatePipe(&read, &write, &inherit, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void CloseRead() { Close(read); }
    void CloseWrite() { Close(write); }
    static void Close(HANDLE& h) {
        if (h != nullptr) {
            ::CloseHandle(h);
            // Null marks the end as closed, so a second Close does nothing.
            h = nullptr;
        }
    }
    // Everything until the other end is closed.
    Bytes ReadAll() {
        Bytes bytes;
        std::uint8_t buffer[4096];
        DWORD n = 0;
        // Once the last write handle is closed and the pipe is empty, ReadFile fails, which ends
        // the loop normally.
        while (::ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }
    HANDLE read = nullptr, write = nullptr;
};

// Starts program with the three standard handles, in folder (or this program's current folder
// where it is empty); the parent's ends must not be inheritable. Children started at once from
// several threads inherit each other's pipe ends as well, which only delays the end of their
// output until all of them have ended.
HANDLE Start(const std::string& program, const std::vector<std::string>& args, HANDLE in,
             HANDLE out, HANDLE err, const std::string& folder = {}) {
    std::wstring line = Quoted(Widen(program));
    for (const std::string& arg : args) {
        line += L" " + Quoted(Widen(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    const std::wstring current = Widen(folder);
    // CreateProcessW may write into the command line, so it gets the string's own buffer. TRUE
    // lets the child inherit handles, without which the three standard ones would mean nothing to
    // it.
    if (!::CreateProcessW(Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          current.empty() ? nullptr : current.c_str(), &startup, &info)) {
        throw std::runtime_error("cannot start " + program);
    }
    ::CloseHandle(info.hThread);
    // The caller owns the process handle and gives it up to Wait.
    return info.hProcess;
}

// Closes process as well, so it can be called only once for each handle.
int Wait(HANDLE process) {
    ::WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process, &status);
    ::CloseHandle(process);
    return static_cast<int>(status);
}

} // namespace

std::string BuiltProgram(const std::string& relative) {
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, n);
    // Keeps the last separator: C:\t\tests.exe leaves C:\t\, ready for relative to be appended.
    // With no separator, npos + 1 is 0 and the folder is empty.
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return Narrow(folder) + relative;
}

Output RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const Bytes& input, const std::string& folder) {
    Pipe in, out, err;
    ::SetHandleInformation(in.write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out.read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err.read, HANDLE_FLAG_INHERIT, 0);
    const HANDLE process = Start(program, args, in.read, out.write, err.write, folder);
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();

    // Fed from its own thread: a child that writes much before reading all its input would
    // otherwise block on its output while this side blocked on its input.
    std::thread feed([&] {
        DWORD written = 0;
        if (!input.empty()) {
            ::WriteFile(in.write, input.data(), static_cast<DWORD>(input.size()), &written,
                        nullptr);
        }
        // This is the child's end of input; without it, a child reading to the end would never
        // finish.
        in.CloseWrite();
    });
    Bytes errors;
    // Errors are drained alongside the output, since either pipe could fill while only the other
    // was being read.
    std::thread drain([&] { errors = err.ReadAll(); });
    Output result{0, out.ReadAll(), {}};
    feed.join();
    drain.join();
    result.status = Wait(process);
    result.err.assign(errors.begin(), errors.end());
    return result;
}

Output RunOnFiles(const std::string& program, const std::vector<std::string>& args,
                  const std::string& in, const std::string& out) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Each open must allow the other's access, or the second would fail when in and out are the
    // same file.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE input =
        ::CreateFileW(Widen(in).c_str(), GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    // Append access without general write access sends each write to the end of the file, whatever
    // its length by then.
    const HANDLE output = ::CreateFileW(Widen(out).c_str(), FILE_APPEND_DATA, share, &inherit,
                                        OPEN_ALWAYS, 0, nullptr);
    Pipe err;
    ::SetHandleInformation(err.read, HANDLE_FLAG_INHERIT, 0);
    const HANDLE process = Start(program, args, input, output, err.write);
    ::CloseHandle(input);
    ::CloseHandle(output);
    err.CloseWrite();
    const Bytes errors = err.ReadAll();
    return {Wait(process), {}, std::string(errors.begin(), errors.end())};
}

Output RunChild(const std::vector<std::string>& args) {
    return RunProgram(BuiltProgram(TEST_CHILD), args);
}

HeldOpen::HeldOpen(const std::string& file, const std::string& access) {
    Pipe in, out;
    ::SetHandleInformation(in.write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out.read, HANDLE_FLAG_INHERIT, 0);
    process_ = Start(BuiltProgram(TEST_CHILD), {access, file}, in.read, out.write,
                     ::GetStdHandle(STD_ERROR_HANDLE));
    out.CloseWrite();
    // The child writes a line once the file is open, or ends without one.
    const Bytes ready = out.ReadAll();
    // Takes the write end out of the Pipe, whose destructor would otherwise close it here and so
    // end the child's input at once.
    input_ = in.write;
    in.write = nullptr;
    if (ready != B("open\n")) {
        throw std::runtime_error("the child could not open " + file);
    }
}

// The input must be closed first: its end is what tells the child to finish, and Wait has no time
// limit.
HeldOpen::~HeldOpen() {
    ::CloseHandle(input_);
    Wait(process_);
}
