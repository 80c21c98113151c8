// What the in-place conversion tests of every system share: samples of text, the conversion in
// memory, and the check of a failed conversion.
#pragma once

#include "errors.h"
#include "streams.h"
#include "support.h"
#include "translate.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline const Bytes CatSample = B({'2', 135, 'A', 183, 13, 10, 165, '2', 183, 13, 10});
inline const Bytes FxiSample = B({'2', 222, 'A', 13, 10, 134, '2', 13, 10});
// CAT text with a NUL byte: the conversion asks before it puts this in place.
inline const Bytes OddSample = B({'2', 135, 0, 183, 13, 10});

// Copies of piece, one after another.
inline Bytes Repeated(const Bytes& piece, std::size_t times) {
    Bytes bytes;
    for (std::size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

// The text for conversions racing on one file: a few megabytes of CAT text.
inline const Bytes RaceSample = Repeated(CatSample, 400'000);

inline Bytes Converted(Direction direction, const Bytes& text) {
    PiecewiseSource source(text, {SIZE_MAX});
    CollectingSink sink;
    ConvertStream(direction, source, sink);
    return sink.bytes;
}

// Expects convert to fail with code and message.
template <typename F> void ExpectError(F convert, int code, const std::string& message) {
    try {
        convert();
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The same, and the folder to hold just what it held.
template <typename F>
void ExpectFailure(F convert, int code, const std::string& message, const TempDir& dir) {
    const auto before = dir.Names();
    ExpectError(convert, code, message);
    EXPECT_EQ(dir.Names(), before);
}

// After conversions from CAT text raced on dir/p.txt, which held RaceSample, and ended with
// statuses (0, or the 32 of a file in use): each success converted the whole file as the one
// before had left it.
inline void ExpectConvertedInTurn(const std::vector<int>& statuses, const TempDir& dir) {
    int converted = 0;
    for (const int status : statuses) {
        EXPECT_TRUE(status == 0 || status == 32) << status;
        converted += status == 0;
    }
    EXPECT_GE(converted, 1);
    Bytes expected = RaceSample;
    for (int i = 0; i < converted; ++i) {
        expected = Converted(Direction::CatToFxi, expected);
    }
    EXPECT_TRUE(ReadBytes(dir / "p.txt") == expected) << converted << " conversions";
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"p.txt"});
}
