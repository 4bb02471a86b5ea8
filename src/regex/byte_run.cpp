/*
 * Finds where a run of one byte set's members ends. ByteRun::of turns the set into two
 * nibble-indexed mask tables, with one bit per distinct row shape, plus a 256-entry table. end()
 * skips whole sixteen-byte blocks with SSSE3 where that is compiled in, then checks single bytes
 * by table.
 */
#include "regex/byte_run.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RX_BYTE_RUN_VECTORS 1
#endif

namespace rx {

namespace {

#if defined(RX_BYTE_RUN_VECTORS)
// Bit i set where bytes[i] is not in the set the tables describe.
__attribute__((target("ssse3"))) inline unsigned outside16(const unsigned char* bytes, __m128i low, __m128i high) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_and_si128(v, nibble);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    const __m128i both = _mm_and_si128(_mm_shuffle_epi8(low, lo), _mm_shuffle_epi8(high, hi));
    // A lane whose two masks share no bit compares equal to zero, so its movemask bit marks a byte
    // outside the set.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128())));
}

__attribute__((target("ssse3"))) std::size_t runEnd(const std::uint8_t* lowTable, const std::uint8_t* highTable,
                                                   const unsigned char* bytes, std::size_t p, std::size_t limit) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(lowTable));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(highTable));
    // Only whole blocks that end by limit are loaded; the shorter tail is left to the table loop.
    for (; p + 16 <= limit; p += 16) {
        const unsigned out = outside16(bytes + p, low, high);
        if (out != 0) return p + static_cast<std::size_t>(__builtin_ctz(out));
    }
    return p;
}
#endif

}  // namespace

std::unique_ptr<ByteRun> ByteRun::of(const ByteSet& set) {
#if defined(RX_BYTE_RUN_VECTORS)
    if (!__builtin_cpu_supports("ssse3")) return nullptr;
    auto run = std::make_unique<ByteRun>();
    // One bit per distinct row shape.
    std::uint16_t shapes[8];
    unsigned count = 0;
    for (unsigned hi = 0; hi < 16; ++hi) {
        std::uint16_t row = 0;
        for (unsigned lo = 0; lo < 16; ++lo)
            if (set.contains(static_cast<unsigned char>(hi * 16 + lo))) row |= static_cast<std::uint16_t>(1u << lo);
        if (row == 0) continue;
        unsigned k = 0;
        while (k < count && shapes[k] != row) ++k;
        if (k == count) {
            // A ninth shape would need a ninth bit in a byte lane.
            if (count == 8) return nullptr;
            shapes[count++] = row;
        }
        // Byte hi:lo is in the set when high_[hi] and low_[lo] share bit k; an empty row leaves
        // high_[hi] zero, so none of its bytes match.
        run->high_[hi] |= static_cast<std::uint8_t>(1u << k);
        for (unsigned lo = 0; lo < 16; ++lo)
            if (row & (1u << lo)) run->low_[lo] |= static_cast<std::uint8_t>(1u << k);
    }
    for (unsigned b = 0; b < 256; ++b) run->table_[b] = set.contains(static_cast<unsigned char>(b));
    return run;
#else
    (void)set;
    return nullptr;
#endif
}

std::size_t ByteRun::end(const unsigned char* bytes, std::size_t p, std::size_t limit) const {
#if defined(RX_BYTE_RUN_VECTORS)
    p = runEnd(low_, high_, bytes, p, limit);
#endif
    while (p < limit && table_[bytes[p]]) ++p;
    return p;
}

}  // namespace rx
