// The decoding and encoding of characters for x86-64 processors with AVX-512 (VBMI and VBMI2):
// 64 bytes of UTF-8 or 32 units of UTF-16 a step, with the same results as the plain steps. Each
// takes the leading whole steps it can and says how far it got; the caller goes on one character
// at a time, and back to the steps after it.
#pragma once

#include "translate_x86.h"

#include <cstddef>
#include <cstdint>

// Whether the characters are decoded and encoded by these steps: where the processor runs them,
// unless turned off, so that tests and benchmarks can reach the plain steps too.
bool CharacterVectors();
// Turns them on or off; false, and off, where the processor cannot run them.
bool UseCharacterVectors(bool on);

#if VARNEL_VECTOR_LOOPS

// Decodes UTF-8 from p while at least 67 bytes are there and out has room for 64, a block of 64
// bytes at a time that holds ASCII and characters of 2 and 3 bytes alone, each with a byte in the
// code page (byteOf: by character of the Basic Multilingual Plane, the byte or -1). Stops before
// a block with anything else, or a character that the code page has no byte for.
BlockProgress DecodeUtf8Avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                               std::size_t room, const std::int16_t* byteOf);

// Decodes UTF-16 from p while at least 64 bytes are there and out has room for 32, 32 units at
// a time while none is U+001A and each has a byte in the code page.
BlockProgress DecodeUtf16Avx512(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                std::size_t room, const std::int16_t* byteOf, bool little);

// Each byte's character in UTF-8: its bytes and how many there are, for the bytes from 0x80 on.
struct Utf8Code {
    std::uint8_t first[128];
    std::uint8_t second[128];
    std::uint8_t third[128];
    std::uint8_t length[128];
};
// Encodes whole blocks of 64 bytes, ASCII as itself, into out, which has room for 3 bytes each
// and 16 more.
BlockProgress EncodeUtf8Avx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                               const Utf8Code& code);

// Each byte's unit of UTF-16, as its two bytes in the text's order.
struct Utf16Code {
    std::uint16_t unit[256];
};
// Encodes whole blocks of 32 bytes into out, which has room for 2 bytes each.
BlockProgress EncodeUtf16Avx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                const Utf16Code& code);

#endif
