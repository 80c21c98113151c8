// Large files, whose converted text the disk stores while it is being written: past the size
// where the background syncing starts, the whole text still arrives, and a failure still fails
// the conversion and leaves the file.
#include "conversion_checks.h"
#include "convert.h"
#include "support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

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

} // namespace
