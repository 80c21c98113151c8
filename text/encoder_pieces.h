// The converted text written out on a thread of its own, in order, beside the conversion: as
// characters, encoded in pieces on a few threads first, or as the bytes they are.
#pragma once

#include "characters_common.h"
#include "codepage.h"
#include "encoder.h"
#include "inorder.h"
#include "translate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The code page's bytes written as characters of the text's encoding, after its byte-order mark
// where it has one: gathered into pieces, each encoded on one of a few threads, and written in
// order on a thread of its own, beside the conversion of the bytes after them. Or, for single-byte
// text, the bytes as they are, written on that thread.
class CharactersOut final : public ByteSink {
  public:
    CharactersOut(ByteSink& out, TextEncoding encoding, const CodePage& page);
    // Bytes as they are, written while the next pieces are gathered: three pieces of 256 KiB
    // under way, all the thread needs, held in as little memory as that.
    explicit CharactersOut(ByteSink& out);

    void Write(const std::uint8_t* data, std::size_t size) override;

    // Writes what is left, once all before it is written; raises what the writing met.
    void Finish();

  private:
    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::unique_ptr<std::uint8_t[]> characters; // encoded, for characters
        std::size_t length = 0;                     // theirs
    };
    void Hand();
    void Encode(std::size_t i);
    void WriteOut(std::size_t i);

    ByteSink& out_;
    const std::optional<CharacterEncoder> encoder_; // none for bytes as they are
    const std::size_t pieceSize_;
    const std::size_t encoders_;
    std::vector<Piece> slots_; // of the pieces under way: gathered, handed on, not written yet
    Piece* filling_ = nullptr; // not handed yet
    // Started with the first piece handed: a text of less than one is written here at the end.
    std::optional<InOrder> engine_;
};
