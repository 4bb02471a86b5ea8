// Rewrites of a syntax tree that give a different, related pattern: used to
// build over-approximations for the search, never to change what a pattern
// matches.
#ifndef RX_SYNTAX_REWRITE_H
#define RX_SYNTAX_REWRITE_H

#include "regex/syntax/ast.h"

namespace rx {

// The tree with every positive lookahead that ends the pattern (nothing
// follows it on any way to the end: the last item of the pattern, of an
// alternative of it, of a group so placed, or of such a lookahead's body)
// read as ordinary pattern, its body consumed.
//
// `X(?=Y)` and `XY` then have the same set of places where a match can
// begin: X matches from s to m and Y holds at m exactly when XY matches
// from s to some end. Which match a place gives differs, so only where a
// match begins may be taken from the rewritten pattern. Group numbers and
// everything else stay as they were. Returns false, leaving `ast` alone,
// when no lookahead ends the pattern.
bool consumeEndingLookaheads(Ast& ast);

}  // namespace rx

#endif
