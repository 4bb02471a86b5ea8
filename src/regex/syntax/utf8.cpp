#include "regex/syntax/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

std::size_t firstInvalid(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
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
