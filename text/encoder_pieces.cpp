// The threads that encode the pieces and the one that writes them in order, and how they wait
// for each other.
#include "encoder_pieces.h"

#include "processors.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

// What one thread hands to another at a time: large, so that the threads seldom wait on each other.
constexpr std::size_t PieceSize = 8 * BufferSize;

} // namespace

CharactersOut::CharactersOut(ByteSink& out, TextEncoding encoding, const CodePage& page)
    : out_(out), encoder_(std::in_place, encoding, page), pieceSize_(PieceSize), window_(6),
      encoded_(true) {}

CharactersOut::CharactersOut(ByteSink& out)
    : out_(out), pieceSize_(4 * BufferSize), window_(2), encoded_(false) {}

CharactersOut::~CharactersOut() {
    Stop();
    Join();
}

void CharactersOut::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (!filling_.bytes) {
            filling_ = Blank();
        }
        const std::size_t n = std::min(size, pieceSize_ - filling_.size);
        std::memcpy(filling_.bytes.get() + filling_.size, data, n);
        filling_.size += n;
        data += n;
        size -= n;
        if (filling_.size == pieceSize_) {
            Hand();
        }
    }
}

void CharactersOut::Finish() {
    if (!writer_.joinable() && !encoder_) { // less than a piece of bytes, written here
        out_.Write(filling_.bytes.get(), filling_.size);
        return;
    }
    if (!writer_.joinable()) { // a text of less than a piece, encoded here
        std::uint8_t mark[4];
        out_.Write(mark, encoder_->Mark(mark));
        if (filling_.size > 0) {
            const auto characters = std::make_unique_for_overwrite<std::uint8_t[]>(
                CharacterEncoder::Room(filling_.size));
            out_.Write(characters.get(),
                       encoder_->Encode(filling_.bytes.get(), filling_.size, characters.get()));
        }
        return;
    }
    if (filling_.size > 0) {
        Hand();
    }
    std::unique_lock lock(mutex_);
    finished_ = true;
    work_.TellAll();
    encoded_.TellOne();
    room_.Wait(lock, [&] { return error_ || written_ == handed_; });
    if (error_) {
        std::rethrow_exception(error_);
    }
}

// A piece to gather bytes into, once there is room for another: as many under way as the
// threads take and a few more.
CharactersOut::Piece CharactersOut::Blank() {
    std::unique_lock lock(mutex_);
    room_.Wait(lock, [&] { return error_ || handed_ - written_ < window_; });
    if (error_) {
        std::rethrow_exception(error_);
    }
    return {Spare(spareBytes_, pieceSize_), 0};
}

// Hands the piece filled to the threads, started with the first one.
void CharactersOut::Hand() {
    if (!writer_.joinable()) {
        Start();
    }
    const std::lock_guard lock(mutex_);
    if (encoder_) {
        todo_.emplace_back(handed_++, std::move(filling_));
        work_.TellOne();
    } else {
        const bool awaited = handed_ == written_;
        done_.emplace(handed_++, std::move(filling_));
        if (awaited) {
            encoded_.TellOne();
        }
    }
    filling_ = Piece{};
}

// An encoding thread: the pieces handed, in turn with the others.
void CharactersOut::Encode() {
    for (;;) {
        std::pair<std::size_t, Piece> job;
        std::unique_ptr<std::uint8_t[]> characters;
        {
            std::unique_lock lock(mutex_);
            work_.Wait(lock, [&] { return stopped_ || finished_ || !todo_.empty(); });
            if (stopped_ || todo_.empty()) {
                return;
            }
            job = std::move(todo_.front());
            todo_.pop_front();
            characters = Spare(spareCharacters_, CharacterEncoder::Room(pieceSize_));
        }
        const std::size_t n =
            encoder_->Encode(job.second.bytes.get(), job.second.size, characters.get());
        const std::lock_guard lock(mutex_);
        spareBytes_.push_back(std::move(job.second.bytes));
        done_.emplace(job.first, Piece{std::move(characters), n});
        if (job.first == written_) {
            encoded_.TellOne();
        }
    }
}

// The writing thread: the mark, then the encoded pieces in order.
void CharactersOut::WriteOut() {
    try {
        std::uint8_t mark[4];
        out_.Write(mark, encoder_ ? encoder_->Mark(mark) : 0);
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(mutex_);
                encoded_.Wait(lock, [&] {
                    return stopped_ || done_.contains(written_) ||
                           (finished_ && written_ == handed_);
                });
                if (stopped_ || !done_.contains(written_)) {
                    return;
                }
                piece = std::move(done_.at(written_));
                done_.erase(written_);
            }
            out_.Write(piece.bytes.get(), piece.size);
            const std::lock_guard lock(mutex_);
            (encoder_ ? spareCharacters_ : spareBytes_).push_back(std::move(piece.bytes));
            ++written_;
            room_.TellOne();
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        error_ = std::current_exception();
        room_.TellAll();
    }
}

void CharactersOut::Start() {
    constexpr std::size_t MostEncoders = 3;
    const std::size_t encoders =
        encoder_ ? std::min<std::size_t>(MostEncoders, ProcessorsBesideConversion()) : 0;
    try {
        writer_ = std::thread([this] { WriteOut(); });
        for (std::size_t t = 0; t < encoders; ++t) {
            encoders_.emplace_back([this] { Encode(); });
        }
    } catch (const std::system_error&) { // fewer encoders do the work, but not none
        if (!writer_.joinable() || encoders_.size() < std::min<std::size_t>(encoders, 1)) {
            Stop();
            Join();
            throw;
        }
    }
}

void CharactersOut::Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    work_.TellAll();
    encoded_.TellAll();
}

void CharactersOut::Join() {
    for (std::thread& encoder : encoders_) {
        if (encoder.joinable()) {
            encoder.join();
        }
    }
    if (writer_.joinable()) {
        writer_.join();
    }
}
