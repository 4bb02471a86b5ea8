#include "regex/syntax/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RX_HAVE_AVX2_UTF8 1
#endif

namespace rx::utf8 {

int encode(char32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::string encode(char32_t c) {
    char b[4];
    return std::string(b, static_cast<std::size_t>(encode(c, b)));
}

Decoded decode(std::string_view text, std::size_t at) {
    const std::size_t n = text.size();
    if (at >= n) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return {b0, 1};
    // The second byte's range depends on the first: it rules out overlong
    // forms (E0, F0), surrogates (ED) and code points above 10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    int len;
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {};
    }
    if (n - at < static_cast<std::size_t>(len)) return {};
    const unsigned char b1 = byte(at + 1);
    if (b1 < lo || b1 > hi) return {};
    c = (c << 6) | (b1 & 0x3F);
    for (int k = 2; k < len; ++k) {
        const unsigned char b = byte(at + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) return {};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, len};
}

namespace {

// The check a byte at a time (eight at a time over ASCII).
std::size_t firstInvalidFrom(std::string_view text, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    while (i < n) {
        if (n - i >= 8) {
            // ASCII eight bytes at a time, and then straight to the first
            // byte that is not (prose has one every few words).
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            const std::uint64_t high = w & 0x8080808080808080ull;
            if (high == 0) {
                i += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
            else i += static_cast<std::size_t>(std::countl_zero(high)) / 8;
        } else if (p[i] < 0x80) {
            ++i;
            continue;
        }
        // Two bytes, as most letters with diacritics: checked here.
        if (p[i] >= 0xC2 && p[i] <= 0xDF) {
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return i;
            i += 2;
            continue;
        }
        const Decoded d = decode(text, i);
        if (d.length == 0) return i;
        i += static_cast<std::size_t>(d.length);
    }
    return npos;
}

#if defined(RX_HAVE_AVX2_UTF8)
// Thirty-two bytes at a time by three table lookups on the nibbles of each
// byte and of the one before it (the lookup method of Keiser and Lemire):
// each bit of the tables stands for one way a pair of bytes breaks UTF-8,
// and a pair breaks it where all three lookups have the bit. A third or
// fourth byte is told by the bytes two and three before. The blocks are
// only passed over: from the first block that breaks a rule (or the last
// bytes), the check a byte at a time finds the exact place, starting at
// the character that crosses into the block.
constexpr std::uint8_t kTooShort = 1 << 0;   // a lead or ASCII byte, then a continuation byte missing
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation byte
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90.., F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;   // a continuation byte after one that ends a character
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i lookup(__m256i nibbles, const std::uint8_t (&table)[16]) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(t), nibbles);
}

// The 32 bytes before `cur` that `prev` ends with, shifted in by `k` bytes.
template <int k>
__attribute__((target("avx2"))) inline __m256i before(__m256i cur, __m256i prev) {
    return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - k);
}

__attribute__((target("avx2"))) std::size_t firstBadBlock(const unsigned char* p, std::size_t n) {
    static constexpr std::uint8_t byte1High[16] = {
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,
        kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
        kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    static constexpr std::uint8_t byte1Low[16] = {
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
        kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000};
    static constexpr std::uint8_t byte2High[16] = {
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooShort, kTooShort, kTooShort, kTooShort};
    const __m256i low = _mm256_set1_epi8(0x0F);
    // Above these, the last three bytes of a block begin a character that
    // goes on into the next one.
    const __m256i maxValue = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, static_cast<char>(0xEF), static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m256i prev = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // A block of ASCII after a whole character: nothing to check.
        const __m256i unfinished = _mm256_subs_epu8(prev, maxValue);
        if (_mm256_movemask_epi8(cur) == 0 && _mm256_testz_si256(unfinished, unfinished)) {
            prev = cur;
            continue;
        }
        const __m256i prev1 = before<1>(cur, prev);
        const __m256i sc = _mm256_and_si256(
            _mm256_and_si256(lookup(_mm256_and_si256(_mm256_srli_epi16(prev1, 4), low), byte1High),
                             lookup(_mm256_and_si256(prev1, low), byte1Low)),
            lookup(_mm256_and_si256(_mm256_srli_epi16(cur, 4), low), byte2High));
        const __m256i prev2 = before<2>(cur, prev);
        const __m256i prev3 = before<3>(cur, prev);
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
        const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        const __m256i error = _mm256_xor_si256(must23, sc);
        if (!_mm256_testz_si256(error, error)) return i;
        prev = cur;
    }
    return i;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

std::size_t firstInvalid(std::string_view text) {
#if defined(RX_HAVE_AVX2_UTF8)
    if (kHasAvx2 && text.size() >= 64) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t block = firstBadBlock(p, text.size());
        // Back to a character that begins in the three bytes before the
        // block and may go on into it: every sequence that ends before the
        // block is whole, so the check a byte at a time may start there.
        std::size_t from = block;
        for (std::size_t k = 1; k <= 3 && k <= block; ++k) {
            if (p[block - k] >= 0xC0) {
                from = block - k;
                break;
            }
            if (p[block - k] < 0x80) break;
        }
        return firstInvalidFrom(text, from);
    }
#endif
    return firstInvalidFrom(text, 0);
}

Place placeOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    Place p;
    p.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    p.byte = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return p;
}

std::size_t previousStart(std::string_view text, std::size_t end) {
    if (end == 0) return 0;
    std::size_t i = end - 1;
    for (int k = 0; k < 3 && i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k) --i;
    return i;
}

}  // namespace rx::utf8
