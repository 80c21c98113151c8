// Strict UTF-8 judged one byte at a time by the table of well-formed sequences: the plain form
// that the quick check is checked against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

inline bool IsUtf8Plain(const std::uint8_t* p, std::size_t n) {
    // The table of well-formed byte sequences: by range of lead bytes, the range of the second
    // byte and the number of bytes after the lead; every later byte is 80 to BF.
    struct Row {
        unsigned leadFrom, leadTo, low, high;
        std::size_t more;
    };
    constexpr Row Rows[] = {
        {0x00, 0x7F, 0x80, 0xBF, 0}, {0xC2, 0xDF, 0x80, 0xBF, 1}, {0xE0, 0xE0, 0xA0, 0xBF, 2},
        {0xE1, 0xEC, 0x80, 0xBF, 2}, {0xED, 0xED, 0x80, 0x9F, 2}, {0xEE, 0xEF, 0x80, 0xBF, 2},
        {0xF0, 0xF0, 0x90, 0xBF, 3}, {0xF1, 0xF3, 0x80, 0xBF, 3}, {0xF4, 0xF4, 0x80, 0x8F, 3},
    };
    for (std::size_t i = 0; i < n;) {
        const Row* row = std::find_if(std::begin(Rows), std::end(Rows), [&](const Row& r) {
            return p[i] >= r.leadFrom && p[i] <= r.leadTo;
        });
        if (row == std::end(Rows) || n - i <= row->more) {
            return false;
        }
        for (std::size_t k = 1; k <= row->more; ++k) {
            const unsigned low = k == 1 ? row->low : 0x80;
            const unsigned high = k == 1 ? row->high : 0xBF;
            if (p[i + k] < low || p[i + k] > high) {
                return false;
            }
        }
        i += row->more + 1;
    }
    return true;
}
