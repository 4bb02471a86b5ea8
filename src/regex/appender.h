// Appends to a string through a small block of its own. A replace-all run
// appends two short pieces per match (the text since the previous match,
// then the expansion), and where matches come every few bytes, a string's
// append per piece (its checks and a copy call) cost more than the bytes:
// here a piece of up to 32 bytes is two fixed-size moves into the block, and
// the string grows a block at a time. A piece longer than half a block goes
// to the string directly. Nothing reaches the string before flush().
//
// Where the string runs out of room, a caller that allocates its buffers its
// own way (huge pages for a document) is asked for the bigger buffer: a
// string's own growth would copy megabytes into memory the kernel then hands
// out a fault per 4 KiB page (a 20 MB text outgrowing its first buffer by a
// few percent spent a quarter of its run in those faults).
#ifndef RX_APPENDER_H
#define RX_APPENDER_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace rx {

// How a caller makes room in a string: `out` is to hold at least `room`
// bytes, of which about `fill` will be written soon.
using MakeRoom = void (*)(std::string& out, std::size_t room, std::size_t fill);

class Appender {
public:
    explicit Appender(std::string& out, MakeRoom makeRoom = nullptr) : out_(out), makeRoom_(makeRoom) {}
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    void append(std::string_view piece) { append(piece.data(), piece.size()); }

    void append(const char* p, std::size_t n) {
        if (n > kBlock - used_) {
            flush();
            if (n > kBlock / 2) {
                toString(p, n);
                return;
            }
        }
        char* d = block_ + used_;
        used_ += n;
        // Two moves of one fixed size that overlap as needed: no call, no
        // loop, and no byte read outside the piece.
        if (n >= 16) {
            if (n > 32) {
                std::memcpy(d, p, n);
                return;
            }
            std::memcpy(d, p, 16);
            std::memcpy(d + n - 16, p + n - 16, 16);
        } else if (n >= 8) {
            std::memcpy(d, p, 8);
            std::memcpy(d + n - 8, p + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(d, p, 4);
            std::memcpy(d + n - 4, p + n - 4, 4);
        } else if (n > 0) {
            d[0] = p[0];
            d[n / 2] = p[n / 2];
            d[n - 1] = p[n - 1];
        }
    }

    void push(char c) {
        if (used_ == kBlock) flush();
        block_[used_++] = c;
    }

    // The string's size once flushed.
    std::size_t size() const { return out_.size() + used_; }

    void flush() {
        toString(block_, used_);
        used_ = 0;
    }

private:
    void toString(const char* p, std::size_t n) {
        const std::size_t need = out_.size() + n;
        if (need > out_.capacity() && makeRoom_) {
            // Into a fresh string, so that the copy lands in memory made the
            // caller's way (advice given after a copy comes too late).
            std::string bigger;
            makeRoom_(bigger, std::max(need, out_.capacity() * 2), need);
            bigger.append(out_);
            out_.swap(bigger);
        }
        out_.append(p, n);
    }

    static constexpr std::size_t kBlock = 4096;
    std::string& out_;
    MakeRoom makeRoom_;
    std::size_t used_ = 0;
    char block_[kBlock];
};

}  // namespace rx

#endif
