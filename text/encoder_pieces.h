// The converted text written out on a thread of its own, in order, beside the conversion: as
// characters, encoded in pieces on a few threads first, or as the bytes they are.
#pragma once

#include "characters_common.h"
#include "codepage.h"
#include "encoder.h"
#include "handoff.h"
#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The code page's bytes written as characters of the text's encoding, after its byte-order mark
// where it has one: gathered into pieces, each encoded on one of a few threads, and written in
// order on a thread of its own, beside the conversion of the bytes after them. Or, for single-byte
// text, the bytes as they are, written on that thread.
class CharactersOut final : public ByteSink {
  public:
    CharactersOut(ByteSink& out, TextEncoding encoding, const CodePage& page);
    // Bytes as they are, written while the next piece is gathered: all the thread needs, held in
    // as little memory as that. The writing thread sleeps while it waits for a piece: watching
    // for it measured slower for files of 16 MiB.
    explicit CharactersOut(ByteSink& out);
    ~CharactersOut();
    CharactersOut(const CharactersOut&) = delete;
    CharactersOut& operator=(const CharactersOut&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) override;

    // Writes what is left, once all before it is written; raises what the writing met.
    void Finish();

  private:
    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
    };
    Piece Blank();
    void Hand();
    void Encode();
    void WriteOut();
    void Start();
    void Stop();
    void Join();

    ByteSink& out_;
    const std::optional<CharacterEncoder> encoder_; // none for bytes as they are
    const std::size_t pieceSize_;
    const std::size_t window_; // pieces handed on and not written yet, at most
    Piece filling_;            // not handed yet

    std::mutex mutex_;
    Handoff work_;    // for the encoding threads: a piece to encode, or the end
    Handoff encoded_; // for the writing thread: the next piece is encoded
    Handoff room_;    // for the converting thread: a piece written, or an error
    std::deque<std::pair<std::size_t, Piece>> todo_;
    std::map<std::size_t, Piece> done_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spareBytes_;
    std::vector<std::unique_ptr<std::uint8_t[]>> spareCharacters_;
    std::size_t handed_ = 0;
    std::size_t written_ = 0;
    bool finished_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;

    std::vector<std::thread> encoders_; // last: they start once all the rest is there
    std::thread writer_;
};
