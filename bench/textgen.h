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

namespace bench {

// Whole sentences up to `size` bytes, then padded with spaces to exactly
// `size` bytes, so quotes and parentheses stay balanced. The same seed gives
// the same text on every machine.
std::string czechText(std::size_t size, std::uint64_t seed = 1);

}  // namespace bench

#endif
