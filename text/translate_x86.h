// The conversion loops for x86-64 processors: 32 bytes a step with AVX2, 64 with AVX-512, with the
// same results as the plain loops. Each converts the leading whole steps of the input and says how
// far it got; the caller finishes the rest byte by byte.
#pragma once

#include "translate.h"

struct BlockProgress {
    std::size_t read = 0;
    std::size_t written = 0;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VARNEL_VECTOR_LOOPS 1

// True when this processor can run the AVX2 loops.
bool HaveAvx2Loops();
BlockProgress CatToFxiAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
BlockProgress FxiToCatAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           FxiToCatState& state);

// True when this processor can run the AVX-512 loops with whole-table lookups (VBMI) and byte
// compress and expand (VBMI2).
bool HaveAvx512VbmiLoops();
BlockProgress CatToFxiAvx512Vbmi(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
BlockProgress FxiToCatAvx512Vbmi(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                 FxiToCatState& state);
#else
#define VARNEL_VECTOR_LOOPS 0
#endif
