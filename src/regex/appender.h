// Appends to a string through a small block of its own. A replace-all run
// appends two short pieces per match (the text since the previous match,
// then the expansion), and where matches come every few bytes, a string's
// append per piece (its checks and a copy call) cost more than the bytes:
// here a piece of up to 32 bytes is two fixed-size moves into the block, and
// the string grows a block at a time. A piece longer than half a block goes
// to the string directly. Nothing reaches the string before flush().
#ifndef RX_APPENDER_H
#define RX_APPENDER_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace rx {

class Appender {
public:
    explicit Appender(std::string& out) : out_(out) {}
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    void append(std::string_view piece) { append(piece.data(), piece.size()); }

    void append(const char* p, std::size_t n) {
        if (n > kBlock - used_) {
            flush();
            if (n > kBlock / 2) {
                out_.append(p, n);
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
        out_.append(block_, used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 4096;
    std::string& out_;
    std::size_t used_ = 0;
    char block_[kBlock];
};

}  // namespace rx

#endif
