// The operations the AVX-512 loops are written with, done one byte or bit at a time as the
// processor manual describes the instructions, so that the loops can be tested on any processor.
#pragma once

#include "tokens.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

using Bytes64 = std::array<std::uint8_t, 64>;
using Table64 = ByteTable;

inline Bytes64 Load(const std::uint8_t* p) {
    Bytes64 x;
    std::memcpy(x.data(), p, x.size());
    return x;
}

inline Table64 LoadTable(const ByteTable& table) {
    return table;
}

inline Bytes64 Lookup(const Table64& table, Bytes64 x) {
    for (auto& b : x) {
        b = table[b];
    }
    return x;
}

// Bit i stands for byte i: a block that starts 7, 9, 7 sets bits 0 and 2 for b = 7. Widened before
// the shift, which goes up to 63.
inline std::uint64_t Equal(Bytes64 x, std::uint8_t b) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        bits |= std::uint64_t{x[i] == b} << i;
    }
    return bits;
}

// Writes 64 bytes however few are kept, so out needs room for them all: keep 0b1010 stores x[1],
// x[3] and 62 zeros.
inline void StoreCompressed(std::uint8_t* out, Bytes64 x, std::uint64_t keep) {
    Bytes64 packed{};
    int at = 0;
    for (int i = 0; i < 64; ++i) {
        if ((keep >> i & 1) != 0) {
            packed[at++] = x[i];
        }
    }
    std::memcpy(out, packed.data(), packed.size());
}

// Bytes of x are used up in order, only at set bits: places 0b101 stores x[0], fill, x[1], then
// fill to the end.
inline void StoreExpanded(std::uint8_t* out, Bytes64 x, std::uint64_t places, std::uint8_t fill) {
    int next = 0;
    for (int i = 0; i < 64; ++i) {
        out[i] = (places >> i & 1) != 0 ? x[next++] : fill;
    }
}

inline Bytes64 UpperHalf(Bytes64 x) {
    Bytes64 upper{};
    std::memcpy(upper.data(), x.data() + 32, 32);
    return upper;
}

// The low bits of value go to the set bits of mask in turn: 0b101 into 0b11010 gives 0b10010.
inline std::uint64_t Deposit(std::uint64_t value, std::uint64_t mask) {
    std::uint64_t result = 0;
    for (int i = 0; i < 64; ++i) {
        if ((mask >> i & 1) != 0) {
            result |= (value & 1) << i;
            value >>= 1;
        }
    }
    return result;
}

// The way back from Deposit: 0b10010 under 0b11010 gives 0b101.
inline std::uint64_t Extract(std::uint64_t value, std::uint64_t mask) {
    std::uint64_t result = 0;
    int at = 0;
    for (int i = 0; i < 64; ++i) {
        if ((mask >> i & 1) != 0) {
            result |= (value >> i & 1) << at++;
        }
    }
    return result;
}

} // namespace
