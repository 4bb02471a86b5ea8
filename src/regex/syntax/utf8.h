// UTF-8 as RFC 3629 defines it: one to four bytes a code point, no overlong
// forms, no surrogates (D800-DFFF), nothing above 10FFFF. Encoding,
// decoding, and the checks that tell a user where a text stops being UTF-8.
#ifndef RX_SYNTAX_UTF8_H
#define RX_SYNTAX_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace rx::utf8 {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// How many bytes c takes (c a scalar value: not a surrogate, at most 10FFFF).
inline int length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
// How many bytes the valid form that begins with `lead` takes (`lead` the
// first byte of a valid form).
inline int formLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Writes c's bytes to `out`; returns how many.
int encode(char32_t c, char out[4]);
std::string encode(char32_t c);

// The character whose form begins at `at`. `length` is 0 where no valid
// form begins there (a stray continuation byte, a cut-off, overlong or
// surrogate form, a byte that never occurs in UTF-8, or `at` at the end).
struct Decoded {
    char32_t c = 0;
    int length = 0;
};
Decoded decode(std::string_view text, std::size_t at);

// The offset where the first invalid byte sequence begins, or npos when the
// whole text is UTF-8. Runs of ASCII are passed eight bytes at a time, and
// two-byte forms without a call.
std::size_t firstInvalid(std::string_view text);

// Where an offset lies, for messages: its line, counted from 1 by line
// feeds, and its byte in that line, counted from 1.
struct Place {
    std::size_t line = 1;
    std::size_t byte = 1;
};
Place placeOf(std::string_view text, std::size_t offset);

// Where the character that ends just before `end` begins: at most three
// continuation bytes back (for a valid text, the previous character).
std::size_t previousStart(std::string_view text, std::size_t end);

}  // namespace rx::utf8

#endif
