// Byte classes: the 256 byte values split into the fewest groups that no
// part of a program tells apart (every Byte instruction, every set, and the
// word bytes when \b or \B is used). An automaton keyed by class instead of
// by byte has rows a few entries long instead of 256.
#ifndef RX_BYTE_CLASSES_H
#define RX_BYTE_CLASSES_H

#include <cstdint>
#include <vector>

#include "regex/syntax/byteset.h"

namespace rx {

class ByteClasses {
public:
    // Every byte in one class.
    ByteClasses() {
        for (unsigned b = 0; b < 256; ++b) classOf_[b] = 0;
        representative_[0] = 0;
    }

    // The coarsest split in which each of `sets`, and each of `bytes` on its
    // own, is a union of classes.
    static ByteClasses splitting(const std::vector<ByteSet>& sets, const std::vector<unsigned char>& bytes = {}) {
        // Bit b: a class begins at byte b. A set's boundaries are where
        // its bit differs from the one below, found a word at a time.
        std::uint64_t boundary[4] = {1, 0, 0, 0};
        auto mark = [&](unsigned b) {
            if (b < 256) boundary[b >> 6] |= std::uint64_t{1} << (b & 63);
        };
        for (unsigned char b : bytes) {
            mark(b);
            mark(b + 1u);
        }
        for (const ByteSet& s : sets) {
            const std::array<std::uint64_t, 4>& w = s.words();
            std::uint64_t below = w[0] & 1;  // byte 0 has none below: no boundary of its own
            for (int i = 0; i < 4; ++i) {
                boundary[i] |= w[i] ^ ((w[i] << 1) | below);
                below = w[i] >> 63;
            }
        }
        ByteClasses c;
        int cls = -1;
        for (unsigned b = 0; b < 256; ++b) {
            if ((boundary[b >> 6] >> (b & 63)) & 1) {
                ++cls;
                c.representative_[cls] = static_cast<unsigned char>(b);
            }
            c.classOf_[b] = static_cast<std::uint8_t>(cls);
        }
        c.count_ = static_cast<unsigned>(cls + 1);
        return c;
    }

    unsigned count() const { return count_; }
    std::uint8_t of(unsigned char b) const { return classOf_[b]; }
    // A byte of class `cls`; what holds for it holds for the whole class.
    unsigned char representative(unsigned cls) const { return representative_[cls]; }

private:
    std::uint8_t classOf_[256];
    unsigned char representative_[256] = {};
    unsigned count_ = 1;
};

}  // namespace rx

#endif
