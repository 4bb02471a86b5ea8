// The end of a run of bytes of one set, sixteen bytes at a time: the loop
// over `[\w\x80-\xFF]+` or `[^"]*` that reads a word or a quotation whole.
//
// A set is looked up by its bytes' two halves (nibbles): the low half picks
// a mask from one sixteen-byte table, the high half from another, and the
// byte is in the set where the two masks share a bit. That is exact where
// the set's rows (for each high half, the low halves it holds) come in at
// most eight different shapes, as the classes patterns are written with do;
// other sets, and machines without the byte shuffle (SSSE3), get no
// ByteRun and read a byte at a time.
#ifndef RX_BYTE_RUN_H
#define RX_BYTE_RUN_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "regex/syntax/byteset.h"

namespace rx {

class ByteRun {
public:
    static std::unique_ptr<ByteRun> of(const ByteSet& set);

    // The first offset in [p, limit) whose byte is not in the set, or
    // `limit`. Reads nothing at or past `limit`.
    std::size_t end(const unsigned char* bytes, std::size_t p, std::size_t limit) const;

private:
    alignas(16) std::uint8_t low_[16] = {};
    alignas(16) std::uint8_t high_[16] = {};
    bool table_[256] = {};
};

}  // namespace rx

#endif
