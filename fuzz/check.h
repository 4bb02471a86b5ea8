// A broken invariant in a fuzz target: a crash that libFuzzer reports with
// the input that caused it.
#ifndef PREPIS_FUZZ_CHECK_H
#define PREPIS_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "regex/syntax/utf8.h"

#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                               \
        }                                                                               \
    } while (false)

namespace fuzz {

// Texts made of a pattern's own bytes in Unicode mode: the pattern is valid
// UTF-8 there and syntax bytes are ASCII, so only a cut at a length limit
// can split a character; this drops a split one at the end.
inline void keepWholeCharacters(std::string& text) {
    if (text.empty()) return;
    const std::size_t last = rx::utf8::previousStart(text, text.size());
    if (rx::utf8::decode(text, last).length == 0) text.resize(last);
}

// Where a search may start in Unicode mode: between characters.
inline bool betweenCharacters(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace fuzz

#endif
