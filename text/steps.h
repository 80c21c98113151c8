// The vector steps of each kind of processor, one table per kind: its translating, checking,
// decoding and encoding steps, each taking the leading whole blocks it can and saying how far it
// got, for the plain loops to finish. The table in use is chosen once.
#pragma once

#include <cstddef>
#include <cstdint>

// The kinds of processor, each with the same results: one byte a step; on x86-64 processors,
// 32 bytes a step with AVX2, and 64 with AVX-512 VBMI and VBMI2 (whole-table lookups, byte
// compress and expand). A processor with AVX-512 but without VBMI runs the AVX2 steps: 64 bytes a
// step looked up in rows of 16 measured no faster.
enum class Loops { Plain, Avx2, Avx512Vbmi };

// The previous byte read, as read; a run of CR and LF bytes gets one newline symbol in front of
// its first byte. A fresh text starts as if after the letter a.
struct FxiToCatState {
    std::uint8_t lastch = 'a';
};

struct BlockProgress {
    std::size_t read = 0;
    std::size_t written = 0;
};

// Each byte's character in UTF-8: its bytes and how many there are, for the bytes from 0x80 on.
struct Utf8Code {
    std::uint8_t first[128];
    std::uint8_t second[128];
    std::uint8_t third[128];
    std::uint8_t length[128];
};

// Each byte's unit of UTF-16, as its two bytes in the text's order.
struct Utf16Code {
    std::uint16_t unit[256];
};

// The steps of a kind; none where it has no step of its own for that, and the plain loop does it
// all.
struct VectorSteps {
    Loops kind;
    const char* name; // "plain", "avx2", "avx512vbmi"
    bool (*canRun)(); // none: every processor
    // CAT text to FXI text, and back: at most as many bytes as read, and twice as many.
    BlockProgress (*catToFxi)(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
    BlockProgress (*fxiToCat)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                              FxiToCatState& state);
    // Strict UTF-8 checked in whole blocks of 32 bytes, last being the block before and whether it
    // ends within a character, both updated; false at the first error.
    bool (*checkUtf8)(const std::uint8_t* p, std::size_t blocks, std::uint8_t* last,
                      bool& incomplete);
    // UTF-8 decoded while at least 67 bytes are there and out has room for 64, in blocks of 64
    // bytes of ASCII and characters of 2 and 3 bytes with a byte in the code page (byteOf: by
    // character of the Basic Multilingual Plane, the byte or -1).
    BlockProgress (*decodeUtf8)(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                std::size_t room, const std::int16_t* byteOf);
    // UTF-16 decoded while at least 64 bytes are there and out has room for 32, 32 units at a
    // time while none is U+001A and each has a byte in the code page.
    BlockProgress (*decodeUtf16)(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                 std::size_t room, const std::int16_t* byteOf, bool little);
    // Whole blocks of 64 bytes encoded as UTF-8, ASCII as itself, into out, which has room for 3
    // bytes each and 16 more; of 32 bytes as UTF-16, with room for 2 bytes each.
    BlockProgress (*encodeUtf8)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                const Utf8Code& code);
    BlockProgress (*encodeUtf16)(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                 const Utf16Code& code);
};

// The steps in use: those of the fastest kind the processor runs, or of the kind that the
// environment variable VARNEL_LOOPS names ("plain", "avx2" or "avx512vbmi") where it runs it, so
// that each kind can be measured and tested on any processor that has it.
const VectorSteps& Steps();
// Every kind's, in the order of Loops.
const VectorSteps& StepsOf(Loops loops);

// Every kind, the fastest first.
inline constexpr Loops AllLoops[] = {Loops::Avx512Vbmi, Loops::Avx2, Loops::Plain};

// A kind's name, for tests and benchmarks.
const char* NameOf(Loops loops);
bool CanRun(Loops loops);
// Makes the conversions use the steps of that kind from now on, so that tests and benchmarks can
// reach each kind. Returns false, and changes nothing, where the processor cannot run them.
bool UseLoops(Loops loops);
// Makes the conversions use the fastest kind the processor runs again.
void UseFastestLoops();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VARNEL_VECTOR_LOOPS 1

// The steps of each kind, in files named after it.
bool HaveAvx2Loops();
BlockProgress CatToFxiAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
BlockProgress FxiToCatAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                           FxiToCatState& state);
bool CheckUtf8Avx2(const std::uint8_t* p, std::size_t blocks, std::uint8_t* last, bool& incomplete);

bool HaveAvx512VbmiLoops();
BlockProgress CatToFxiAvx512Vbmi(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
BlockProgress FxiToCatAvx512Vbmi(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                 FxiToCatState& state);
BlockProgress DecodeUtf8Avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                               std::size_t room, const std::int16_t* byteOf);
BlockProgress DecodeUtf16Avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                std::size_t room, const std::int16_t* byteOf, bool little);
BlockProgress EncodeUtf8Avx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               const Utf8Code& code);
BlockProgress EncodeUtf16Avx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                const Utf16Code& code);
#else
#define VARNEL_VECTOR_LOOPS 0
#endif
