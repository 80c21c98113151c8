// Large files, whose converted text the disk stores while it is being written: past the size
// where the background syncing starts, the whole text still arrives, and a failure still fails
// the conversion and leaves the file.
#include "behind.h"
#include "conversion_checks.h"
#include "convert.h"
#include "encoded_text.h"
#include "fileio.h"
#include "support.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// CAT text of lines of 1 to 60 characters, so that the pieces written fall anywhere.
Bytes LargeCatText(std::size_t size) {
    Bytes text;
    text.reserve(size);
    for (unsigned line = 0; text.size() < size; ++line) {
        for (unsigned i = 0; i < 1 + line * 37 % 60; ++i) {
            text.push_back(i % 5 == 0 ? 135 : static_cast<std::uint8_t>('A' + i % 26));
        }
        const Bytes end = B({183, 13, 10});
        text.insert(text.end(), end.begin(), end.end());
    }
    return text;
}

TEST(LargeFiles, AreConvertedInFullBothWays) {
    const TempDir dir;
    const Bytes text = LargeCatText(24 * MiB);
    const Bytes fxi = Converted(Direction::CatToFxi, text);
    ASSERT_GT(fxi.size(), 16 * MiB);
    WriteBytes(dir / "big.txt", text);
    ConvertCatToFxi(dir / "big.txt");
    // Compared whole: a failure would print 20 MiB of bytes.
    EXPECT_TRUE(ReadBytes(dir / "big.txt") == fxi);
    ConvertFxiToCat(dir / "big.txt");
    EXPECT_TRUE(ReadBytes(dir / "big.txt") == text);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.txt"});
}

// How many pages of the first size bytes of the file fd the system holds cached.
std::size_t CachedPages(int fd, std::size_t size) {
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        ADD_FAILURE() << "mmap failed";
        return 0;
    }
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> cached((size + page - 1) / page);
    EXPECT_EQ(::mincore(mapped, size, cached.data()), 0);
    ::munmap(mapped, size);
    return static_cast<std::size_t>(
        std::count_if(cached.begin(), cached.end(), [](unsigned char c) { return c & 1; }));
}

// The pages of the file being replaced, let go of as the conversion reads them for the last time,
// are no longer cached: seen through the old file kept open. UTF-8 text, which is read through once
// to tell its encoding first, comes out whole as well.
TEST(LargeFiles, LeaveNoPagesOfTheReplacedFileCached) {
    const Bytes cat = LargeCatText(40 * MiB);
    for (const TextEncoding encoding : {TextEncoding::SingleByte, TextEncoding::Utf8}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const TempDir dir;
        const Bytes text = InEncoding(cat, encoding, 1252);
        WriteBytes(dir / "big.txt", text);
        const File old(::open((dir / "big.txt").c_str(), O_RDONLY | O_CLOEXEC), true);
        ASSERT_GE(old.handle(), 0);
        // Pages still to be written are kept, and a file system in memory keeps all of them.
        ::fsync(old.handle());
        ::posix_fadvise(old.handle(), 0, 0, POSIX_FADV_DONTNEED);
        if (CachedPages(old.handle(), text.size()) > 0) {
            GTEST_SKIP() << "the file system of " << dir.path() << " keeps its pages cached";
        }

        const TextReading reading{
            .encoding = EncodingChoice::Auto, .codePage = 1252, .asciiAsUtf8 = false};
        ConvertFile(Direction::CatToFxi, dir / "big.txt", reading);
        EXPECT_TRUE(ReadBytes(dir / "big.txt") ==
                    InEncoding(Converted(Direction::CatToFxi, cat), encoding, 1252));
        EXPECT_EQ(CachedPages(old.handle(), text.size()), 0U);
    }
}

TEST(LargeFiles, AWriteFailingAfterTheSyncingStartedIsADiskFullErrorAndLeavesTheFile) {
    const TempDir dir;
    const Bytes text = LargeCatText(24 * MiB);
    WriteBytes(dir / "big.txt", text);
    const int code = ConvertInChild([&] { ConvertCatToFxi(dir / "big.txt"); },
                                    [] {
                                        std::signal(SIGXFSZ, SIG_IGN);
                                        const rlimit limit{18 * MiB, 18 * MiB};
                                        ::setrlimit(RLIMIT_FSIZE, &limit);
                                    });
    EXPECT_EQ(code, 101);
    EXPECT_TRUE(ReadBytes(dir / "big.txt") == text);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.txt"});
}

// What starting the disk writing meets is raised, where it is started and where it is done by the
// thread of a large file: the calls fail on a descriptor of no file.
TEST(LargeFiles, AFailureToStoreTheTextIsRaised) {
    for (const std::size_t size : {3 * MiB, 17 * MiB}) {
        try {
            WriteBehind behind(-1);
            behind.Written(size);
            behind.Finish();
            ADD_FAILURE() << "no error for " << size;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), EBADF);
        }
    }
}

} // namespace
