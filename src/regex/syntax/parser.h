// Pattern text -> syntax tree, for the ECMAScript grammar over bytes as the
// C++ standard library's std::regex accepts it, with a few of its faults
// mended (byte ranges compare unsigned, \cX is a control byte, \u above 0xFF
// and numbers beyond int are refused instead of wrapping).
//
// The parser keeps its own stack of open groups instead of recursing, so any
// nesting depth works. Every rejection throws PatternError with a Czech
// reason.
#ifndef RX_SYNTAX_PARSER_H
#define RX_SYNTAX_PARSER_H

#include <string_view>

#include "regex/syntax/ast.h"

namespace rx {

// Repeat counts above this are refused as too large; the compiled program
// has its own size limit besides.
inline constexpr std::uint32_t kMaxRepeatCount = 1'000'000;

Ast parse(std::string_view pattern);

}  // namespace rx

#endif
