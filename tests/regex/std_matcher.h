// A matcher backed by the standard library's std::regex (ECMAScript, classic
// locale): the reference the tests compare our engine with. Every search
// after offset 0 keeps the previous byte in view, so `^` never matches there
// and `\b` sees the byte on the left.
#ifndef RX_STD_MATCHER_H
#define RX_STD_MATCHER_H

#include <memory>
#include <string_view>

#include "regex/matcher.h"

namespace rx {

// Throws PatternError with a Czech reason for a pattern std::regex rejects.
std::unique_ptr<Matcher> compileStd(std::string_view pattern);

}  // namespace rx

#endif
