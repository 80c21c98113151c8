// What the in-place conversion tests of every system share: a sample of each text and the check
// of a failed conversion.
#pragma once

#include "errors.h"
#include "support.h"

#include <gtest/gtest.h>
#include <string>

inline const Bytes CatSample = B({'2', 135, 'A', 183, 13, 10, 165, '2', 183, 13, 10});
inline const Bytes FxiSample = B({'2', 222, 'A', 13, 10, 134, '2', 13, 10});

// Expects convert to fail with code and message, and the folder to hold just what it held.
template <typename F>
void ExpectFailure(F convert, int code, const std::string& message, const TempDir& dir) {
    const auto before = dir.Names();
    const BeepCounter beeps;
    try {
        convert();
        ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(beeps.count(), 0);
}
