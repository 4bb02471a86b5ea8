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

// The fewest and the most bytes a match of the subtree at `node` can take
// (max kUnbounded when there is no bound, or a backreference); walked with
// a list instead of recursion.
struct LengthRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
};
LengthRange lengthOf(const Ast& ast, std::uint32_t node);

// Its length and every byte a match of it that is not empty can begin with
// (all bytes where a backreference may come first), found in one walk.
struct LengthAndFirstBytes {
    LengthRange length;
    ByteSet first;
};
LengthAndFirstBytes lengthAndFirstBytesOf(const Ast& ast, std::uint32_t node);

// Where the pattern is `X(?=Y)` (the lookahead is the last item of the
// whole pattern): how a match of `XY` from s to e gives the match of the
// pattern, or none when it cannot say. With the lookahead consumed by
// consumeEndingLookaheads, the highest-ranked way through XY takes the
// highest-ranked way through X that Y can follow, so the pattern's match
// is X's part of it: from s to s + head when X always takes `head` bytes,
// or to e - tail when Y (as consumed) always takes `tail`. X must take at
// least one byte: an empty match would have to obey the rule against an
// empty match where the last one ended, which XY cannot see.
struct SplitAtLookahead {
    bool headFixed = false;
    std::uint32_t head = 0;  // when headFixed
    std::uint32_t tail = 0;  // otherwise
};
bool splitAtEndingLookahead(const Ast& original, const Ast& consumed, SplitAtLookahead& split);

// The tree followed by `[\s\S]*`: its matches begin where the tree's do,
// whatever follows them (compiled reversed, a pass back from the text's
// end then sees every place a match begins).
Ast followedByAnything(const Ast& ast);

}  // namespace rx

#endif
