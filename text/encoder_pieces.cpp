// The pieces gathered, encoded on a few threads and written in order on one of its own.
#include "encoder_pieces.h"

#include "processors.h"

#include <algorithm>
#include <cstring>

namespace {

// What one thread hands to another at a time: large, so that the threads seldom wait on each other.
constexpr std::size_t PieceSize = 8 * BufferSize;

} // namespace

CharactersOut::CharactersOut(ByteSink& out, TextEncoding encoding, const CodePage& page)
    : out_(out), encoder_(std::in_place, encoding, page), pieceSize_(PieceSize),
      encoders_(std::min<std::size_t>(3, ProcessorsBesideConversion())), slots_(7) {}

CharactersOut::CharactersOut(ByteSink& out)
    : out_(out), pieceSize_(4 * BufferSize), encoders_(0), slots_(3) {}

void CharactersOut::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (filling_ == nullptr) {
            // Once the slot is free: as many pieces under way as the threads take and a few more.
            filling_ = &slots_[(engine_ ? engine_->Blank() : 0) % slots_.size()];
            if (!filling_->bytes) {
                filling_->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(pieceSize_);
            }
            filling_->size = 0;
        }
        const std::size_t n = std::min(size, pieceSize_ - filling_->size);
        std::memcpy(filling_->bytes.get() + filling_->size, data, n);
        filling_->size += n;
        data += n;
        size -= n;
        if (filling_->size == pieceSize_) {
            Hand();
        }
    }
}

void CharactersOut::Finish() {
    if (engine_) {
        if (filling_ != nullptr) {
            Hand();
        }
        engine_->Finish();
        return;
    }
    // Less than a piece: written here, as it is or encoded.
    const Piece empty;
    const Piece& piece = filling_ != nullptr ? *filling_ : empty;
    if (!encoder_) {
        out_.Write(piece.bytes.get(), piece.size);
        return;
    }
    std::uint8_t mark[4];
    out_.Write(mark, encoder_->Mark(mark));
    if (piece.size > 0) {
        const auto characters =
            std::make_unique_for_overwrite<std::uint8_t[]>(CharacterEncoder::Room(piece.size));
        out_.Write(characters.get(),
                   encoder_->Encode(piece.bytes.get(), piece.size, characters.get()));
    }
}

// Hands the piece filled to the threads, started with the first one.
void CharactersOut::Hand() {
    if (!engine_) {
        engine_.emplace(InOrder::Plan{InOrder::Handed, encoders_, slots_.size(),
                                      encoder_ ? InOrder::Step{[this](std::size_t i) { Encode(i); }}
                                               : InOrder::Step{},
                                      [this](std::size_t i) { WriteOut(i); }});
    }
    filling_ = nullptr;
    engine_->Hand();
}

void CharactersOut::Encode(std::size_t i) {
    Piece& piece = slots_[i % slots_.size()];
    if (!piece.characters) {
        piece.characters =
            std::make_unique_for_overwrite<std::uint8_t[]>(CharacterEncoder::Room(pieceSize_));
    }
    piece.length = encoder_->Encode(piece.bytes.get(), piece.size, piece.characters.get());
}

// In order: the mark first, then each piece.
void CharactersOut::WriteOut(std::size_t i) {
    const Piece& piece = slots_[i % slots_.size()];
    if (!encoder_) {
        out_.Write(piece.bytes.get(), piece.size);
        return;
    }
    if (i == 0) {
        std::uint8_t mark[4];
        out_.Write(mark, encoder_->Mark(mark));
    }
    out_.Write(piece.characters.get(), piece.length);
}
