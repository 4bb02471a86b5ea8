// The library's front door: compile a pattern (ECMAScript grammar over bytes)
// into a matcher. Throws PatternError, whose what() is a Czech reason, when
// the pattern is not valid; std::bad_alloc when memory runs out.
#ifndef RX_REGEX_H
#define RX_REGEX_H

#include <memory>
#include <string_view>

#include "regex/error.h"
#include "regex/format.h"
#include "regex/matcher.h"
#include "regex/replace.h"

namespace rx {

// Which engine answers the searches. Tests and benchmarks pick one to
// compare them; the tool always lets the library choose. Patterns with
// backreferences always get the backtracker.
enum class EngineKind { Auto, PikeVM, Backtracker };

std::unique_ptr<Matcher> compile(std::string_view pattern, EngineKind kind = EngineKind::Auto);

}  // namespace rx

#endif
