// Patterns that are a list of byte strings in disguise: every way through
// them spells a fixed string, so the pattern matches where one of those
// strings stands (regex/literal_set.h searches for them), with at most
// assertions at the ends and capturing groups in the outermost sequence
// (where they lie in a match, the analysis of the compiled program says).
//
//   \b(?:slovo|slova|slov)\b       three strings between word boundaries
//   ^(?:pan|paní) (?:Novák|Nová)   four strings, in the order a backtracking
//                                  search tries them: pan Novák, pan Nová,
//                                  paní Novák, paní Nová
//   ([Nn]ěkdo|nikdo)()             groups around everything, or empty at an
//                                  end, or at a fixed distance from one
//
// The strings are listed in the order the pattern prefers them: for a
// sequence, every choice of its first item before the next choice of it,
// the later items varying fastest; a greedy `?` first with its item, a lazy
// one first without. At the same start the first listed string that
// matches is the pattern's match.
//
// What may stand where:
//   - bytes, byte classes of at most kMaxExpandedClass bytes, alternations,
//     non-capturing groups, `?`, `??` and counted repeats with an upper
//     bound, anywhere;
//   - capturing groups only in the outermost sequence (not inside an
//     alternation or a repeat);
//   - ^ $ \b \B at the strings' ends, the same for every string (an empty
//     string carries both ends' at one place); one inside a string is
//     refused;
//   - last of all, a greedy run of a byte class (a tail), perhaps with \b
//     after it.
// Refused: lookaheads, backreferences, unbounded repeats, bigger classes,
// more than kMaxLiteralStrings strings or kMaxLiteralBytes bytes in all,
// parts nested deeper than kMaxLiteralNesting.
//
// The tree is walked with explicit stacks, so no nesting depth of the
// pattern makes the walk recurse.
#ifndef RX_SYNTAX_LITERAL_ALTERNATION_H
#define RX_SYNTAX_LITERAL_ALTERNATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "regex/syntax/ast.h"
#include "regex/syntax/byteset.h"

namespace rx {

inline constexpr std::size_t kMaxLiteralStrings = 100'000;
inline constexpr std::size_t kMaxLiteralBytes = std::size_t{1} << 20;
inline constexpr int kMaxExpandedClass = 16;
// Nodes nested inside a part of the outermost sequence: a list of words
// hardly nests, and a bound keeps each part's lists from being moved up
// through many levels.
inline constexpr std::uint32_t kMaxLiteralNesting = 100;

// Assertions that all hold at one end of every match.
struct EdgeAssertions {
    bool textBegin = false;        // ^
    bool textEnd = false;          // $
    bool wordBoundary = false;     // \b
    bool notWordBoundary = false;  // \B
    bool charBoundary = false;     // \b over characters (Unicode mode)
    bool notCharBoundary = false;  // \B over characters

    bool any() const {
        return textBegin || textEnd || wordBoundary || notWordBoundary || charBoundary || notCharBoundary;
    }
    bool operator==(const EdgeAssertions&) const = default;
};

struct LiteralAlternation {
    std::vector<std::string> strings;  // in the order the pattern prefers them
    EdgeAssertions before;             // at the start of every match
    EdgeAssertions after;              // at its end (of the string, before any tail)
    // Where the pattern ends with a greedy run of a byte class
    // (`\b(?:slov|měst)\w*`: stems, whatever ending follows), `*` or `+`,
    // perhaps with \b after it where the class holds word bytes alone
    // (`\w+\b`): the class. The match is a string and then the longest run
    // of the class after it. A run that may be empty always matches, so the
    // string's rank alone decides among the strings at a start; where the
    // run must not be empty, or a \b follows, the first listed string for
    // which it holds (a \b that fails after the longest run fails after
    // every shorter one but the empty run: word bytes on both sides). No
    // empty string goes
    // with a tail (the run would make its match non-empty where the search
    // asks for one), nor with \b or \B over characters.
    bool hasTail = false;
    ByteSet tail;
    std::uint32_t tailMin = 0;  // 0 or 1
    bool tailBoundary = false;  // \b after it (over characters in Unicode mode)
};

// Whether the pattern is such a list; fills `found` when it is.
bool findLiteralAlternation(const Ast& ast, LiteralAlternation& found);

}  // namespace rx

#endif
