// Deterministic Czech-like prose for the benchmarks: words with diacritics
// (UTF-8), one-letter prepositions, numbers with units, dates, number ranges,
// straight quotes, parentheses with inner spaces, stray spaces before commas,
// doubled spaces, tabs, non-breaking spaces. It holds no line feed (lines are
// already joined the way prepis joins them) and never the byte '#'.
#ifndef PREPIS_BENCH_TEXTGEN_H
#define PREPIS_BENCH_TEXTGEN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Whole sentences up to `size` bytes, then padded with spaces to exactly
// `size` bytes, so quotes and parentheses stay balanced. The same seed gives
// the same text on every machine.
std::string czechText(std::size_t size, std::uint64_t seed = 1);

// `count` distinct Czech-looking words (UTF-8): the words czechText uses
// first, then made-up ones of two or three syllables with diacritics, which
// share beginnings and endings with them and with one another.
std::vector<std::string> czechWords(std::size_t count, std::uint64_t seed = 7);

}  // namespace bench

#endif
