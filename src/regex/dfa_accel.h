// Acceleration of a DFA state that most bytes lead back to: the scan jumps
// straight to the next byte that leaves it (or, reading backwards, the
// previous one). One such byte is found with
// memchr, two or three, or up to three ranges of bytes (digits, say),
// sixteen bytes at a time with vector compares, anything else with a table
// loop. The prefilter looks for bytes the same way.
#ifndef RX_DFA_ACCEL_H
#define RX_DFA_ACCEL_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "regex/syntax/byteset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rx {

class Escapes {
public:
    // From the bytes that leave the state; none when too few bytes stay
    // for the jump to pay (or none leave: such a state is dead or a loop
    // the scan reads anyway).
    static std::unique_ptr<Escapes> of(const ByteSet& set) {
        const int count = set.count();
        if (count == 0 || count > 128) return nullptr;
        auto e = std::make_unique<Escapes>();
        for (unsigned b = 0; b < 256; ++b) e->table_[b] = set.contains(static_cast<unsigned char>(b));
        if (count <= 3) {
            const std::array<std::uint64_t, 4>& w = set.words();
            for (unsigned i = 0; i < 4; ++i)
                for (std::uint64_t bits = w[i]; bits != 0; bits &= bits - 1)
                    e->bytes_[e->count_++] = static_cast<unsigned char>(i * 64 + __builtin_ctzll(bits));
#if defined(__SSE2__)
            for (unsigned i = 0; i < 3; ++i)
                e->vectors_[i] = _mm_set1_epi8(static_cast<char>(e->bytes_[i < e->count_ ? i : 0]));
#endif
            return e;
        }
        for (unsigned b = 0; b < 256; ++b) {
            if (!e->table_[b] || (b > 0 && e->table_[b - 1])) continue;
            unsigned hi = b;
            while (hi + 1 < 256 && e->table_[hi + 1]) ++hi;
            if (e->ranges_ == 3) {
                e->ranges_ = 0;  // too many: the table it is
                break;
            }
            e->low_[e->ranges_] = static_cast<unsigned char>(b);
            e->span_[e->ranges_] = static_cast<unsigned char>(hi - b);
            ++e->ranges_;
        }
#if defined(__SSE2__)
        for (unsigned r = 0; r < e->ranges_; ++r) {
            e->vectors_[r] = _mm_set1_epi8(static_cast<char>(e->low_[r]));
            e->spans_[r] = _mm_set1_epi8(static_cast<char>(e->span_[r]));
        }
#endif
        return e;
    }

    // The first offset in [p, limit) holding an escape byte, or `limit`.
    std::size_t skip(const unsigned char* bytes, std::size_t p, std::size_t limit) const {
#if defined(__SSE2__)
        // Sixteen bytes at once from the start, where the vectors do it:
        // where escape bytes are frequent, the one branch (a hit among
        // them or not) is foreseeable where a byte loop's exit is not.
        if ((count_ > 0 || ranges_ > 0) && p + 16 <= limit) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits(v)));
            if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
            p += 16;
        }
#endif
        // The first few bytes one at a time: where escape bytes are
        // frequent the jump is short, and a call to memchr would cost more
        // than it saves.
        for (const std::size_t stop = std::min(limit, p + 4); p < stop; ++p)
            if (table_[bytes[p]]) return p;
        if (count_ == 0) {
#if defined(__SSE2__)
            if (ranges_ > 0) p = skipRanges(bytes, p, limit);
#endif
            while (p < limit && !table_[bytes[p]]) ++p;
            return p;
        }
        if (count_ == 1) {
            const void* hit = std::memchr(bytes + p, bytes_[0], limit - p);
            return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes) : limit;
        }
#if defined(__SSE2__)
        // Sixteen bytes at a time, compared with each escape byte at once: as
        // fast where an escape byte is frequent as where it is rare.
        {
            for (; p + 16 <= limit; p += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(byteHits(v)));
                if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
            }
            for (; p < limit; ++p)
                if (bytes[p] == bytes_[0] || bytes[p] == bytes_[1 % count_] || bytes[p] == bytes_[2 % count_]) return p;
            return limit;
        }
#else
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
#endif
    }

    // The same backwards, for a scan that reads towards the text's start:
    // the last offset in [low, p) holding an escape byte, or npos.
    std::size_t skipBack(const unsigned char* bytes, std::size_t low, std::size_t p) const {
        for (const std::size_t stop = p - std::min<std::size_t>(p - low, 4); p > stop; --p)
            if (table_[bytes[p - 1]]) return p - 1;
        if (count_ == 1) {
            const void* hit = ::memrchr(bytes + low, bytes_[0], p - low);
            return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes) : npos_;
        }
#if defined(__SSE2__)
        for (; (count_ > 0 || ranges_ > 0) && p >= low + 16; p -= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p - 16));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits(v)));
            if (mask != 0) return p - 16 + static_cast<std::size_t>(31 - __builtin_clz(mask));
        }
#endif
        for (; p > low; --p)
            if (table_[bytes[p - 1]]) return p - 1;
        return npos_;
    }

private:
    static constexpr std::size_t npos_ = static_cast<std::size_t>(-1);

#if defined(__SSE2__)
    // The escape bytes among sixteen: compared with each byte (count_ 2 or
    // 3; the first repeated where there are two), or tested against each
    // range (b is in [low, low + span] when b - low, unsigned, is at most
    // span); hits() takes whichever this set has (none with the table alone).
    __m128i byteHits(__m128i v) const {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vectors_[0]), _mm_cmpeq_epi8(v, vectors_[1])),
                            _mm_cmpeq_epi8(v, vectors_[2]));
    }
    __m128i rangeHits(__m128i v) const {
        __m128i in = _mm_setzero_si128();
        for (unsigned r = 0; r < ranges_; ++r) {
            const __m128i d = _mm_sub_epi8(v, vectors_[r]);
            in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_max_epu8(d, spans_[r]), spans_[r]));
        }
        return in;
    }
    __m128i hits(__m128i v) const { return count_ > 0 ? byteHits(v) : rangeHits(v); }

    // Sixteen bytes at a time while none is in a range. Returns the first
    // one found, or where the blocks end (the table loop reads the rest).
    std::size_t skipRanges(const unsigned char* bytes, std::size_t p, std::size_t limit) const {
        for (; p + 16 <= limit; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(rangeHits(v)));
            if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        return p;
    }
#endif

    unsigned count_ = 0;  // 1 to 3 with `bytes_`; 0 with `table_` alone (and the ranges)
    unsigned char bytes_[3] = {};
    std::array<bool, 256> table_{};  // every escape byte, whatever the count
    unsigned ranges_ = 0;  // 1 to 3 with low_ and span_: the table's bytes as ranges
    unsigned char low_[3] = {};
    unsigned char span_[3] = {};
#if defined(__SSE2__)
    // Broadcast once, not at every jump: the bytes (count_ 2 or 3, the
    // first repeated), or the ranges' lows and spans.
    __m128i vectors_[3] = {};
    __m128i spans_[3] = {};
#endif
};

}  // namespace rx

#endif
