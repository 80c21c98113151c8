// The Windows file layer: error codes, sharing, attributes and names as Windows has them.
#include "conversion_checks.h"
#include "convert.h"
#include "errors.h"
#include "fileio.h"
#include "process_win32.h"
#include "support.h"
#include "utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <windows.h>

#include <sddl.h>

namespace {

DWORD AttributesOf(const std::string& name) {
    return ::GetFileAttributesW(Widen(name).c_str());
}

TEST(Messages, WindowsErrorsAreTranslatedByMeaning) {
    const std::pair<int, int> cases[] = {
        {ERROR_FILE_NOT_FOUND, 2},       {ERROR_PATH_NOT_FOUND, 3},
        {ERROR_TOO_MANY_OPEN_FILES, 4},  {ERROR_ACCESS_DENIED, 5},
        {ERROR_SHARING_VIOLATION, 32},   {ERROR_DISK_FULL, 101},
        {ERROR_HANDLE_DISK_FULL, 101},   {ERROR_INVALID_NAME, 3},
        {ERROR_FILENAME_EXCED_RANGE, 3}, {ERROR_ALREADY_EXISTS, 183},
        {ERROR_LOCK_VIOLATION, 33},
    };
    for (const auto& [err, code] : cases) {
        EXPECT_EQ(SystemError(err).ErrorCode(), code) << err;
        EXPECT_STREQ(SystemError(err).what(), EInOutError(code).what()) << err;
    }
    EXPECT_STREQ(SystemError(ERROR_SHARING_VIOLATION).what(), "I/O error 32");
    // Windows errors that share a number with a message of the run time's own keep their number.
    for (const int err : {100, 101, 106}) {
        EXPECT_EQ(SystemError(err).ErrorCode(), err);
        EXPECT_EQ(std::string(SystemError(err).what()), "I/O error " + std::to_string(err));
    }
}

TEST(InPlace, ConvertsFilesWithUnicodeNamesAndKeepsTheirAttributes) {
    const TempDir dir;
    for (const std::string name : {"plain.txt", "Prüfung ∑ 例 😀.txt", "with space.TXT"}) {
        const std::string file = dir / name;
        WriteBytes(file, CatSample);
        ::SetFileAttributesW(Widen(file).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        ConvertCatToFxi(file);
        EXPECT_EQ(ReadBytes(file), FxiSample) << name;
        EXPECT_EQ(AttributesOf(file), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE})
            << name;
        ConvertFxiToCat(file);
        EXPECT_EQ(ReadBytes(file), CatSample) << name;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
        ::SetFileAttributesW(Widen(file).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(Widen(file).c_str());
    }
}

// The names a watcher of the folder (ReadDirectoryChangesW, as the shell's view uses) is told are
// in it at the end of a conversion of p.txt, counting from those there before; and the story it
// was told.
std::pair<std::vector<std::string>, std::string> WatchedConversion(const TempDir& dir) {
    const HANDLE folder =
        ::CreateFileW(Widen(dir.path()).c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(folder, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<DWORD> buffer(16384);
    const auto watch = [&] {
        ::ResetEvent(overlapped.hEvent);
        return ::ReadDirectoryChangesW(folder, buffer.data(), DWORD(buffer.size() * sizeof(DWORD)),
                                       FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &overlapped,
                                       nullptr) != 0;
    };
    std::vector<std::string> shown = dir.Names();
    EXPECT_TRUE(watch());
    ConvertCatToFxi(dir / "p.txt");
    WriteBytes(dir / "end", {}); // told last
    std::string story;
    for (bool end = false; !end;) {
        DWORD got = 0;
        if (::WaitForSingleObject(overlapped.hEvent, 10000) != WAIT_OBJECT_0 ||
            !::GetOverlappedResult(folder, &overlapped, &got, FALSE) || got == 0) {
            story += "(no more)";
            break;
        }
        for (const char* at = reinterpret_cast<const char*>(buffer.data());;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
            const std::string name =
                Narrow(std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR)));
            story += std::to_string(info->Action) + " " + name + "; ";
            if (info->Action == FILE_ACTION_REMOVED ||
                info->Action == FILE_ACTION_RENAMED_OLD_NAME) {
                std::erase(shown, name);
            } else if (info->Action == FILE_ACTION_ADDED ||
                       info->Action == FILE_ACTION_RENAMED_NEW_NAME) {
                shown.push_back(name);
            }
            end = end || name == "end";
            if (info->NextEntryOffset == 0) {
                break;
            }
            at += info->NextEntryOffset;
        }
        if (!end) {
            EXPECT_TRUE(watch());
        }
    }
    ::CancelIo(folder);
    ::CloseHandle(overlapped.hEvent);
    ::CloseHandle(folder);
    std::erase(shown, "end");
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    return {shown, story};
}

TEST(InPlace, AWatcherOfTheFolderIsToldTheConvertedFileIsInPlace) {
    for (const bool linked : {false, true}) { // replaced, and written back
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        if (linked) {
            ASSERT_TRUE(::CreateHardLinkW(Widen(dir / "q.txt").c_str(),
                                          Widen(dir / "p.txt").c_str(), nullptr));
        }
        const auto [shown, story] = WatchedConversion(dir);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
        std::vector<std::string> expected = {"p.txt"};
        if (linked) {
            expected.push_back("q.txt");
        }
        EXPECT_TRUE(std::includes(shown.begin(), shown.end(), expected.begin(), expected.end()))
            << story;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "p.txtcontmp"), 0) << story;
        std::printf("told: %s\n", story.c_str());
    }
}

TEST(InPlace, ConvertsTheFileALinkPointsToAndKeepsTheLink) {
    const TempDir dir;
    WriteBytes(dir / "target.txt", CatSample);
    ::CreateSymbolicLinkW(Widen(dir / "link.txt").c_str(), L"target.txt",
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!Exists(dir / "link.txt")) {
        GTEST_SKIP() << "symbolic links cannot be made here";
    }
    ConvertCatToFxi(dir / "link.txt");
    EXPECT_EQ(ReadBytes(dir / "target.txt"), FxiSample);
    EXPECT_NE(AttributesOf(dir / "link.txt") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.txt", "target.txt"}));
}

// The refusal of a file whose temporary file is there already, after the temporary's name.
const std::string LeftoverMessage =
    " is there already; if an interrupted conversion left it, it holds the file's converted or old "
    "text. Move it away or delete it, then convert again";

TEST(Temporary, ALeftoverStaysAndItsFileIsRefusedBeforeAnythingIsWritten) {
    for (const char* kind : {"file", "read-only file", "folder"}) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        const std::string leftover = dir / "p.txtcontmp";
        if (kind == std::string("folder")) {
            ASSERT_TRUE(::CreateDirectoryW(Widen(leftover).c_str(), nullptr));
        } else {
            WriteBytes(leftover, FxiSample, kind == std::string("file") ? 0644 : 0444);
        }
        ExpectFailure([&] { ConvertCatToFxi(dir / "p.txt"); }, 183, leftover + LeftoverMessage,
                      dir);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample) << kind;
        if (kind != std::string("folder")) {
            EXPECT_EQ(ReadBytes(leftover), FxiSample) << kind;
        }
    }
}

TEST(InPlace, RefusesAReadOnlyFileBeforeWritingAnything) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample, 0444);
    ExpectFailure([&] { ConvertCatToFxi(dir / "p.txt"); }, 5, "File access denied", dir);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
    EXPECT_NE(AttributesOf(dir / "p.txt") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(InPlace, ReportsMissingFilesAndFoldersAndBadNames) {
    const TempDir dir;
    ExpectFailure([&] { ConvertCatToFxi(dir / "missing.txt"); }, 2, "File not found", dir);
    ExpectFailure([&] { ConvertCatToFxi(dir / "missing/p.txt"); }, 3, "Invalid filename", dir);
    ExpectFailure([&] { ConvertCatToFxi(dir / "bad|name?.txt"); }, 3, "Invalid filename", dir);
    ExpectFailure([&] { ConvertCatToFxi(dir.path()); }, 5, "File access denied", dir);
    ExpectFailure([&] { ConvertCatToFxi("NUL"); }, 5, "File access denied", dir); // a device
}

TEST(InPlace, ANameWithNoRoomForTheTemporaryNameTouchesNothing) {
    const TempDir dir;
    const std::string name = std::string(250, 'a') + ".txt"; // 255 characters at most
    WriteBytes(dir / name, CatSample);
    ExpectFailure([&] { ConvertCatToFxi(dir / name); }, 3, "Invalid filename", dir);
    EXPECT_EQ(ReadBytes(dir / name), CatSample);
}

TEST(InPlace, RefusesAFileWhoseAccessListForbidsWriting) {
    const TempDir dir;
    const std::wstring file = Widen(dir / "p.txt");
    WriteBytes(dir / "p.txt", CatSample);
    // Everyone may do anything but write or append to it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(D;;0x6;;;WD)(A;;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    const BOOL set = ::SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ASSERT_TRUE(set);
    const HANDLE h =
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        GTEST_SKIP() << "this system does not enforce access lists on files";
    }
    ExpectFailure([&] { ConvertCatToFxi(dir / "p.txt"); }, 5, "File access denied", dir);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
}

TEST(Sharing, AFileAnotherProgramHoldsOpenIsRefused) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    for (const char* access : {"write", "read"}) {
        const HeldOpen other(dir / "p.txt", access);
        ExpectFailure([&] { ConvertCatToFxi(dir / "p.txt"); }, 32, "I/O error 32", dir);
    }
    EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
    ConvertCatToFxi(dir / "p.txt");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
}

TEST(Sharing, NobodyMayWriteRenameOrDeleteTheFileWhileItIsConverted) {
    const TempDir dir;
    const std::wstring file = Widen(dir / "p.txt");
    const std::wstring other = Widen(dir / "other.txt");
    WriteBytes(dir / "p.txt", B({'A', 0, 10}));
    WriteBytes(dir / "other.txt", B("other"));
    std::vector<DWORD> errors; // of writing, deleting and replacing it, in that order
    const bool converted =
        ConvertFile(Direction::FxiToCat, dir / "p.txt", SystemReading(), [&](const Verdict&) {
            const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
            errors.push_back(h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0);
            if (h != INVALID_HANDLE_VALUE) {
                ::CloseHandle(h);
            }
            errors.push_back(::DeleteFileW(file.c_str()) ? 0 : ::GetLastError());
            errors.push_back(::MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)
                                 ? 0
                                 : ::GetLastError());
            return true;
        });
    EXPECT_TRUE(converted);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_NE(errors[1], 0u);
    EXPECT_NE(errors[2], 0u);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), B({'A', 0, 183, 10}));
    EXPECT_EQ(ReadBytes(dir / "other.txt"), B("other"));
}

TEST(Sharing, ConversionsRacingOnOneFileNeverSplitIt) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", RaceSample);
    std::vector<int> statuses(8);
    std::vector<std::thread> children;
    for (int& status : statuses) {
        children.emplace_back([&] { status = RunChild({"convert", dir / "p.txt"}).status; });
    }
    for (std::thread& child : children) {
        child.join();
    }
    ExpectConvertedInTurn(statuses, dir);
}

TEST(Sharing, TheFileStaysLockedUntilItIsReplaced) {
    // Another conversion that starts once the converted file is closed, just before it takes the
    // file's place, fails at once instead of finding the temporary file in its way.
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    int other = -1;
    const AtStep second("replacing", [&] { other = RunChild({"convert", dir / "p.txt"}).status; });
    ConvertCatToFxi(dir / "p.txt");
    EXPECT_EQ(other, 32);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

TEST(InPlace, AFileWithTwoNamesIsConvertedUnderBoth) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    ASSERT_TRUE(
        ::CreateHardLinkW(Widen(dir / "q.txt").c_str(), Widen(dir / "p.txt").c_str(), nullptr));
    ConvertCatToFxi(dir / "p.txt");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), FxiSample);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"p.txt", "q.txt"}));
}

TEST(Temporary, AFileSwappedInUnderTheTemporaryNameNeverTakesTheFilesPlace) {
    // Another program takes the converted file away in the moment between its closing and its
    // replacing the input, and puts its own under that name, or nothing. The input stays or comes
    // back, the other program's file goes back under the name it was put under, and nothing else
    // is left in the folder.
    for (const bool planted : {false, true}) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        const AtStep swapper("replacing", [&] {
            ASSERT_TRUE(
                ::MoveFileW(Widen(dir / "p.txtcontmp").c_str(), Widen(dir / "away").c_str()));
            if (planted) {
                WriteBytes(dir / "p.txtcontmp", B("not converted"));
            }
        });
        ExpectError([&] { ConvertCatToFxi(dir / "p.txt"); }, 32,
                    "I/O error 32; " + dir / "p.txtcontmp" +
                        " is not the file this conversion wrote, so nothing was put in place");
        EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample) << planted;
        EXPECT_EQ(ReadBytes(dir / "away"), FxiSample);
        if (planted) {
            EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), B("not converted"));
            EXPECT_EQ(dir.Names(), (std::vector<std::string>{"away", "p.txt", "p.txtcontmp"}));
        } else {
            EXPECT_EQ(dir.Names(), (std::vector<std::string>{"away", "p.txt"}));
        }
    }
}

// Converts dir/p.txt, which fails with "I/O error 32; DIR/p.txt WHY; the file as it was is kept
// in NAME", and returns what the file of that name holds.
Bytes KeptAsideText(const TempDir& dir, const std::string& why) {
    std::string message;
    try {
        ConvertCatToFxi(dir / "p.txt");
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 32);
        message = e.what();
    }
    const std::string prefix =
        "I/O error 32; " + dir / "p.txt" + " " + why + "; the file as it was is kept in ";
    if (message.substr(0, prefix.size()) != prefix) {
        ADD_FAILURE() << message;
        return {};
    }
    return ReadBytes(message.substr(prefix.size()));
}

TEST(Temporary, AnOldFileThatCannotGoBackIsKeptAside) {
    // Another program's file has taken the input's place, and yet another has taken the temporary
    // name it would go back to: the input stays under the backup name, which the message names.
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    const AtStep swapper("replacing", [&] {
        ASSERT_TRUE(::MoveFileW(Widen(dir / "p.txtcontmp").c_str(), Widen(dir / "away").c_str()));
        WriteBytes(dir / "p.txtcontmp", B("not converted"));
    });
    const AtStep third("replaced", [&] { WriteBytes(dir / "p.txtcontmp", B("a third")); });
    EXPECT_EQ(KeptAsideText(dir, "was replaced by a file this conversion did not write"),
              CatSample);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), B("not converted"));
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), B("a third"));
    EXPECT_EQ(ReadBytes(dir / "away"), FxiSample);
}

TEST(Replacement, AFileChangedDuringAConversionIsLeftAsItWasLeft) {
    // Another program changes the file once its text is converted, before it is replaced.
    struct Change {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::vector<std::string> names; // in the folder afterwards
    };
    const Change changes[] = {
        {"made hidden",
         [](const TempDir& dir) {
             ASSERT_TRUE(::SetFileAttributesW(Widen(dir / "p.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
         },
         {"p.txt"}},
        {"linked",
         [](const TempDir& dir) {
             ASSERT_TRUE(::CreateHardLinkW(Widen(dir / "q.txt").c_str(),
                                           Widen(dir / "p.txt").c_str(), nullptr));
         },
         {"p.txt", "q.txt"}},
    };
    for (const Change& change : changes) {
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        DWORD changed = 0;
        const AtStep other("synced", [&] {
            change.make(dir);
            changed = AttributesOf(dir / "p.txt");
        });
        ExpectError([&] { ConvertCatToFxi(dir / "p.txt"); }, 32,
                    "I/O error 32; " + dir / "p.txt" + " changed while it was converted");
        EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample) << change.what;
        EXPECT_NE(changed, 0u) << change.what;
        EXPECT_EQ(AttributesOf(dir / "p.txt"), changed) << change.what;
        EXPECT_EQ(dir.Names(), change.names) << change.what;
    }
}

TEST(Replacement, AReplacementThatFailsLeavesTheFileOrWritesItsTextBack) {
    // What another program does just before the converted file takes the file's place, and just
    // after; the message of the "I/O error 32" raised then and what the folder holds afterwards.
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> before;
        std::function<void(const TempDir&)> after;
        std::function<std::string(const TempDir&)> error;
        std::vector<std::pair<std::string, Bytes>> files;
    };
    const auto plain = [](const TempDir&) { return std::string("I/O error 32"); };
    const auto changed = [](const TempDir& dir) {
        return "I/O error 32; " + dir / "p.txt" + " changed while it was converted";
    };
    HANDLE held = INVALID_HANDLE_VALUE;
    const auto attributes = [](const char* name, DWORD set) {
        return [name, set](const TempDir& dir) {
            ASSERT_TRUE(::SetFileAttributesW(Widen(dir / name).c_str(), set));
        };
    };
    const Case cases[] = {
        {"the file taken away",
         [](const TempDir& dir) {
             ASSERT_TRUE(::MoveFileW(Widen(dir / "p.txt").c_str(), Widen(dir / "away").c_str()));
         },
         [](const TempDir&) {},
         plain,
         {{"away", CatSample}}},
        {"the converted file held open",
         [&](const TempDir& dir) {
             held = ::CreateFileW(Widen(dir / "p.txtcontmp").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(held, INVALID_HANDLE_VALUE);
         },
         [&](const TempDir&) { ::CloseHandle(held); },
         plain,
         {{"p.txt", CatSample}}},
        {"saved over by an editor",
         [](const TempDir& dir) {
             ASSERT_TRUE(::MoveFileW(Widen(dir / "p.txt").c_str(), Widen(dir / "old").c_str()));
             WriteBytes(dir / "p.txt", B("saved"));
         },
         [](const TempDir&) {},
         changed,
         {{"old", CatSample}, {"p.txt", B("saved")}}},
        // Not to be replaced, and so to be written back, if it is still as it was read.
        {"the file made read-only and writable again",
         attributes("p.txt", FILE_ATTRIBUTE_READONLY),
         attributes("p.txt", FILE_ATTRIBUTE_NORMAL),
         changed,
         {{"p.txt", CatSample}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        const AtStep before("replacing", [&] { c.before(dir); });
        const AtStep after("replaced", [&] { c.after(dir); });
        ExpectError([&] { ConvertCatToFxi(dir / "p.txt"); }, 32, c.error(dir));
        std::vector<std::string> names;
        for (const auto& [name, text] : c.files) {
            EXPECT_EQ(ReadBytes(dir / name), text) << c.what << ": " << name;
            names.push_back(name);
        }
        EXPECT_EQ(dir.Names(), names) << c.what;
    }
}

// The Wine function of that module, or none where the tests do not run under Wine.
template <typename F> F* WineFunction(const wchar_t* module, const char* name) {
    const HMODULE loaded = ::GetModuleHandleW(module);
    return loaded == nullptr
               ? nullptr
               : reinterpret_cast<F*>(reinterpret_cast<void*>(::GetProcAddress(loaded, name)));
}

// Runs the shell command on the host system that Wine runs on, with the host's names of the files
// as $1, $2 and so on: a program of the host, to which Windows' sharing does not apply. False
// where there is no host system, or the command fails.
bool RunOnHost(const std::string& command, const std::vector<std::string>& files) {
    using Spawn = long(char* const argv[], int wait);
    using UnixName = char*(const wchar_t* name);
    const auto spawn = WineFunction<Spawn>(L"ntdll.dll", "__wine_unix_spawnvp");
    const auto unixName = WineFunction<UnixName>(L"kernel32.dll", "wine_get_unix_file_name");
    if (spawn == nullptr || unixName == nullptr) {
        return false;
    }
    std::vector<std::string> args = {"/bin/sh", "-c", command, "sh"};
    for (const std::string& file : files) {
        const std::unique_ptr<char, void (*)(char*)> name(
            unixName(Widen(file).c_str()), [](char* n) { ::HeapFree(::GetProcessHeap(), 0, n); });
        if (name == nullptr) {
            return false;
        }
        args.emplace_back(name.get());
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return spawn(argv.data(), 1) == 0;
}

TEST(Temporary, AConvertedFileThatAProgramOfTheHostReplacedIsNotPutInPlace) {
    // Under Wine a program of the host may rename the converted file even while it is open, and
    // put its own file under that name: neither is put in place nor read back into the file, and
    // the file itself is not touched.
    if (!RunOnHost("true", {})) {
        GTEST_SKIP() << "no host system to run a program of";
    }
    for (const bool linked : {false, true}) { // replaced, and written back
        SCOPED_TRACE(linked ? "written back" : "replaced");
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        if (linked) {
            ASSERT_TRUE(::CreateHardLinkW(Widen(dir / "q.txt").c_str(),
                                          Widen(dir / "p.txt").c_str(), nullptr));
        }
        bool ran = false;
        const AtStep host("synced", [&] {
            ran = RunOnHost("mv \"$1\" \"$2\" && printf planted > \"$1\"",
                            {dir / "p.txtcontmp", dir / "away"});
        });
        const FileState before = InputFile(dir / "p.txt").State();
        ExpectError([&] { ConvertCatToFxi(dir / "p.txt"); }, 32,
                    "I/O error 32; " + dir / "p.txtcontmp" +
                        " is not the file this conversion wrote, so nothing was put in place");
        EXPECT_TRUE(ran);
        EXPECT_EQ(ReadBytes(dir / "p.txt"), CatSample);
        EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), B("planted"));
        EXPECT_TRUE(Unchanged(before, InputFile(dir / "p.txt").State()));
    }
}

TEST(Replacement, WhereTheConvertedFileCouldNotTakeTheNameItTriesAgain) {
    // A file of the host whose name differs from the file's in case only (Wine finds it under the
    // file's name once that is free): the file is moved aside, but the converted file cannot take
    // its name (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2). Once that file has gone, the converted file
    // takes the name; while it stays, the file as it was is kept aside.
    if (!RunOnHost("true", {})) {
        GTEST_SKIP() << "no host system to run a program of";
    }
    for (const bool stays : {false, true}) {
        SCOPED_TRACE(stays ? "it stays" : "it goes");
        const TempDir dir;
        WriteBytes(dir / "p.txt", CatSample);
        bool ran = false;
        const AtStep before("replacing",
                            [&] { ran = RunOnHost("printf other > \"$1\"/P.TXT", {dir.path()}); });
        const AtStep after("replaced", [&] {
            if (!stays) {
                EXPECT_TRUE(RunOnHost("rm \"$1\"/P.TXT", {dir.path()}));
            }
        });
        if (!stays) {
            ConvertCatToFxi(dir / "p.txt");
            EXPECT_TRUE(ran);
            EXPECT_EQ(ReadBytes(dir / "p.txt"), FxiSample);
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
            continue;
        }
        EXPECT_EQ(KeptAsideText(dir, "was replaced by a file this conversion did not write"),
                  CatSample);
        EXPECT_EQ(ReadBytes(dir / "P.TXT"), B("other"));
    }
}

TEST(Replacement, AFileSavedOverThatCannotGoBackIsKeptAside) {
    // Another program saves over the file just before it is replaced, and the file of the host
    // of the test above keeps the converted file, and then the saved one, from the name: the saved
    // file stays under the backup name, which the message names.
    if (!RunOnHost("true", {})) {
        GTEST_SKIP() << "no host system to run a program of";
    }
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    const AtStep editor("replacing", [&] {
        ASSERT_TRUE(::MoveFileW(Widen(dir / "p.txt").c_str(), Widen(dir / "old").c_str()));
        WriteBytes(dir / "p.txt", B("saved"));
        EXPECT_TRUE(RunOnHost("printf other > \"$1\"/P.TXT", {dir.path()}));
    });
    EXPECT_EQ(KeptAsideText(dir, "changed while it was converted"), B("saved"));
    EXPECT_EQ(ReadBytes(dir / "old"), CatSample);
    EXPECT_EQ(ReadBytes(dir / "P.TXT"), B("other"));
}

TEST(WriteBack, AFileTouchedWhileItIsWrittenBackKeepsTheTemporaryFile) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    ASSERT_TRUE(
        ::CreateHardLinkW(Widen(dir / "q.txt").c_str(), Widen(dir / "p.txt").c_str(), nullptr));
    DWORD writing = 0;
    const AtStep other("written back", [&] {
        // Writing is refused while the text is written back; the file's times are not.
        const HANDLE writer =
            ::CreateFileW(Widen(dir / "q.txt").c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        writing = writer == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (writer != INVALID_HANDLE_VALUE) {
            ::CloseHandle(writer);
        }
        const HANDLE toucher = ::CreateFileW(Widen(dir / "q.txt").c_str(), FILE_WRITE_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(toucher, INVALID_HANDLE_VALUE);
        const FILETIME past{0, 0x01d00000}; // in 2014
        EXPECT_TRUE(::SetFileTime(toucher, nullptr, nullptr, &past));
        ::CloseHandle(toucher);
    });
    ExpectError([&] { ConvertCatToFxi(dir / "p.txt"); }, 32,
                "I/O error 32; the converted text is kept in " + dir / "p.txtcontmp");
    EXPECT_EQ(writing, DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), FxiSample);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), FxiSample);
}

TEST(WriteBack, AKilledWriteBackLeavesTheWholeTextWhichTheNextConversionKeeps) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", CatSample);
    ASSERT_TRUE(
        ::CreateHardLinkW(Widen(dir / "q.txt").c_str(), Widen(dir / "p.txt").c_str(), nullptr));
    EXPECT_EQ(RunChild({"die-written-back", dir / "p.txt"}).status, 3);
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), FxiSample);
    ExpectError([&] { ConvertCatToFxi(dir / "p.txt"); }, 183,
                dir / "p.txtcontmp" + LeftoverMessage);
    EXPECT_EQ(ReadBytes(dir / "p.txtcontmp"), FxiSample);
    EXPECT_EQ(ReadBytes(dir / "q.txt"), FxiSample);
}

// The folder of the small file system of that name mounted for the tests, or nothing.
std::optional<std::string> SmallDisk(const std::string& name) {
    const char* folders = std::getenv("VARNEL_SMALL_DISKS");
    if (folders == nullptr) {
        return std::nullopt;
    }
    const std::string folder = std::string(folders) + "/" + name;
    ULARGE_INTEGER total{};
    if (!::GetDiskFreeSpaceExW(Widen(folder).c_str(), nullptr, &total, nullptr) ||
        total.QuadPart > 1 << 20) {
        return std::nullopt;
    }
    return folder;
}

std::uint64_t FreeSpace(const std::string& folder) {
    ULARGE_INTEGER free{};
    EXPECT_TRUE(::GetDiskFreeSpaceExW(Widen(folder).c_str(), &free, nullptr, nullptr));
    return free.QuadPart;
}

TEST(InPlace, AFullDiskIsReportedAndLeavesTheFolderAsItWas) {
    const auto small = SmallDisk("full");
    if (!small) {
        GTEST_SKIP() << "no small file system mounted for the tests";
    }
    const std::string file = *small + "/full.txt";
    WriteBytes(file, Bytes(40'000, 'A'));
    ExpectError([&] { ConvertFxiToCat(file); }, 101, "Disk full");
    EXPECT_EQ(ReadBytes(file), Bytes(40'000, 'A'));
    EXPECT_FALSE(Exists(file + "contmp"));
    ::DeleteFileW(Widen(file).c_str());
}

TEST(WriteBack, AFailureHalfWayKeepsTheWholeConvertedText) {
    const auto small = SmallDisk("write-back");
    if (!small) {
        GTEST_SKIP() << "no small file system mounted for the tests";
    }
    // FXI text that grows by half, on a disk left with room for the converted copy but not for
    // the grown file as well.
    Bytes text;
    while (text.size() < 24 * 1024) {
        text.insert(text.end(), {'A', '\n'});
    }
    Bytes converted;
    while (converted.size() < 36 * 1024) {
        converted.insert(converted.end(), {'A', 183, '\n'});
    }
    const std::string file = *small + "/p.txt";
    const std::string link = *small + "/q.txt";
    const std::string filler = *small + "/filler";
    WriteBytes(file, text);
    ASSERT_TRUE(::CreateHardLinkW(Widen(link).c_str(), Widen(file).c_str(), nullptr));
    WriteBytes(filler, Bytes(FreeSpace(*small) - 40 * 1024, 0));
    ExpectError([&] { ConvertFxiToCat(file); }, 101,
                "Disk full; the converted text is kept in " + file + "contmp");
    EXPECT_TRUE(ReadBytes(file + "contmp") == converted);
    for (const std::string& name : {file, link, filler, file + "contmp"}) {
        ::DeleteFileW(Widen(name).c_str());
    }
}

TEST(Temporary, AConversionEndedAbruptlyLeavesNoTemporaryFile) {
    const TempDir dir;
    WriteBytes(dir / "p.txt", OddSample); // asked about, so the child ends there
    EXPECT_EQ(RunChild({"die", dir / "p.txt"}).status, 3);
    EXPECT_EQ(ReadBytes(dir / "p.txt"), OddSample);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}

} // namespace
