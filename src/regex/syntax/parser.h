// Pattern text -> syntax tree, for the ECMAScript grammar over bytes as the
// C++ standard library's std::regex accepts it, with a few of its faults
// mended (byte ranges compare unsigned, \cX is a control byte, \u above 0xFF
// and numbers beyond int are refused instead of wrapping).
//
// The parser keeps its own stack of open groups instead of recursing, so any
// nesting depth works. Every rejection throws PatternError with a Czech
// reason.
//
// Unicode mode (SyntaxOptions::unicode) reads the pattern as UTF-8 and
// makes it match characters: `.` and classes take one whole character,
// ranges compare code points, `\u{…}`, `\uXXXX` and `\xHH` name code
// points, \p{…} and \P{…} name Unicode properties, \w and \s are
// Unicode's (\d stays [0-9]), and `(?i)` at the start or `(?i:…)` groups
// compare by simple case folding (literals and classes widened here, each
// to the characters that fold alike; a backreference is marked `caseless`
// for the engine). Everything still compiles to bytes: a character outside
// ASCII is its UTF-8 bytes, a class with such characters a Chars node.
// No match begins inside a character: a pattern that can match empty gets
// a guard in front (parser.cpp says how). \b and \B stay byte assertions
// over ASCII word bytes.
#ifndef RX_SYNTAX_PARSER_H
#define RX_SYNTAX_PARSER_H

#include <string_view>

#include "regex/syntax/ast.h"

namespace rx {

// Repeat counts above this are refused as too large; the compiled program
// has its own size limit besides.
inline constexpr std::uint32_t kMaxRepeatCount = 1'000'000;

struct SyntaxOptions {
    bool unicode = false;
};

Ast parse(std::string_view pattern, const SyntaxOptions& options = {});

}  // namespace rx

#endif
