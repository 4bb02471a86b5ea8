// Acceleration of a DFA state that most bytes lead back to: the scan jumps
// straight to the next byte that leaves it. Up to three such bytes are
// found with memchr, more with a table loop.
#ifndef RX_DFA_ACCEL_H
#define RX_DFA_ACCEL_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

namespace rx {

class Escapes {
public:
    // From the bytes that leave the state; none when too few bytes stay
    // for the jump to pay (or none leave: such a state is dead or a loop
    // the scan reads anyway).
    static std::unique_ptr<Escapes> of(const bool leaves[256]) {
        unsigned count = 0;
        for (unsigned b = 0; b < 256; ++b) count += leaves[b];
        if (count == 0 || count > 128) return nullptr;
        auto e = std::make_unique<Escapes>();
        if (count <= 3) {
            for (unsigned b = 0; b < 256; ++b)
                if (leaves[b]) e->bytes_[e->count_++] = static_cast<unsigned char>(b);
        } else {
            std::copy(leaves, leaves + 256, e->table_.begin());
        }
        return e;
    }

    // The first offset in [p, limit) holding an escape byte, or `limit`.
    std::size_t skip(const unsigned char* bytes, std::size_t p, std::size_t limit) const {
        if (count_ == 0) {
            while (p < limit && !table_[bytes[p]]) ++p;
            return p;
        }
        // memchr per byte over windows, so that a rare escape byte is not
        // searched for far past a frequent one.
        constexpr std::size_t window = 4096;
        while (p < limit) {
            const std::size_t stop = std::min(limit, p + window);
            const unsigned char* best = nullptr;
            for (unsigned i = 0; i < count_; ++i) {
                const std::size_t span = static_cast<std::size_t>((best ? best : bytes + stop) - (bytes + p));
                const void* hit = std::memchr(bytes + p, bytes_[i], span);
                if (hit) best = static_cast<const unsigned char*>(hit);
            }
            if (best) return static_cast<std::size_t>(best - bytes);
            p = stop;
        }
        return limit;
    }

private:
    unsigned count_ = 0;  // 1 to 3 with `bytes_`; 0 with `table_`
    unsigned char bytes_[3] = {};
    std::array<bool, 256> table_{};
};

}  // namespace rx

#endif
