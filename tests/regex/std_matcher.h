// A matcher backed by the standard library's std::regex (ECMAScript, classic
// locale): the reference the tests compare our engine with.
//
// Driven by the replace loop (src/regex/replace), it gives what
// std::regex_replace gives, faults included. libstdc++'s iterator keeps the
// previous byte in view (match_prev_avail) for every search after the first
// but one: the retry for a non-empty match right after an empty first
// match, where `^` then holds and `\b` and `\B` see a text's start. That
// retry also passes match_not_null into lookahead bodies, so that one which
// can only match empty fails there ((?=) fails, (?!) holds).
//
// With StdRetry::PreviousByteKept the first retry keeps the byte in view as
// every other search does: libstdc++ with that fault mended, as prepis mends
// it. The not_null leak stays in both.
#ifndef RX_STD_MATCHER_H
#define RX_STD_MATCHER_H

#include <memory>
#include <string_view>

#include "regex/matcher.h"

namespace rx {

enum class StdRetry { AsLibstdcxx, PreviousByteKept };

// Throws PatternError with a Czech reason for a pattern std::regex rejects.
// The searches of one text share a Cache, as the replace loop's do: it
// holds where the iterator stands.
std::unique_ptr<Matcher> compileStd(std::string_view pattern, StdRetry retry = StdRetry::AsLibstdcxx);

}  // namespace rx

#endif
