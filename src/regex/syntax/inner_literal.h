// A string every match contains, not at its start but within a few bytes
// of it: `(^|\s)[A-Z]\. [A-Z]` has ". " one to four bytes in. The search can
// look for the string first and try a match only at the places that many
// bytes before each one it finds (prefilter.h).
//
// Found on the pattern's outermost sequence: a run of plain bytes there,
// after items that take a bounded number of bytes. Assertions and
// lookaheads before it take none, and do not change where the string is.
//
// Where no such string is rare enough, the first bytes of an item of that
// sequence may be: `(\S) (?:--?|–) ` in Unicode mode has `-` or the first
// byte of `–` two to five bytes in, where \S takes one to four.
#ifndef RX_SYNTAX_INNER_LITERAL_H
#define RX_SYNTAX_INNER_LITERAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "regex/syntax/ast.h"

namespace rx {

struct InnerLiteral {
    std::string bytes;           // two or more
    std::uint32_t minOffset = 0;  // where it stands in a match: at least
    std::uint32_t maxOffset = 0;  // and at most this many bytes in
};

// The first bytes of an item that takes at least one byte (no match of it
// is empty), a bounded number of bytes into every match.
struct InnerBytes {
    ByteSet set;
    std::uint32_t minOffset = 0;
    std::uint32_t maxOffset = 0;
};

// The longest such string (the first of the longest), with at most
// kMaxInnerOffset bytes before it; false when there is none, or when the
// pattern begins with its string (a prefix, which the analysis finds).
constexpr std::uint32_t kMaxInnerOffset = 16;
// Items looked at, at most: each costs a walk of its subtree, and items
// that take no bytes (`\b\b\b…`) do not move the offset on.
constexpr std::size_t kMaxInnerItems = 64;
bool findInnerLiteral(const Ast& ast, InnerLiteral& found);

// Every item's first bytes, in order, with at most kMaxInnerOffset bytes
// before it and at least one (offset 0 is the prefix's, which the analysis
// finds). Each plain byte is an item of its own.
std::vector<InnerBytes> findInnerBytes(const Ast& ast);

}  // namespace rx

#endif
