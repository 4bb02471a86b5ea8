// The programs a plan compiles from one pattern: always the forward one;
// the others where a part of the plan reads them.
#ifndef RX_PROGRAMS_H
#define RX_PROGRAMS_H

#include <optional>

#include "regex/program.h"
#include "regex/syntax/character_run.h"
#include "regex/syntax/inner_literal.h"
#include "regex/syntax/literal_alternation.h"
#include "regex/syntax/rewrite.h"

namespace rx {

struct Programs {
    Program forward;
    // Compiled back to front, for the DFA that reads backwards and for the
    // strings every match ends with (otherwise empty).
    Program reversed;
    // With long lookaheads: both with those taken to hold (otherwise empty).
    Program looseForward;
    Program looseReversed;
    // Where the loose programs are exact but for a lookahead ending the
    // pattern, which they read as pattern: how their match gives the
    // pattern's (see splitAtEndingLookahead).
    std::optional<SplitAtLookahead> looseSplit;
    // Where that match is a fixed number of bytes from where it begins:
    // the loose program followed by any run of bytes, reversed, whose
    // matches begin wherever the pattern's do (LazyDfa::markStarts).
    Program looseStarts;
    // A string every match has a few bytes in, for the prefilter.
    std::optional<InnerLiteral> inner;
    // And the first bytes of each item a few bytes in, for where no string is.
    std::vector<InnerBytes> innerBytes;
    // Where the pattern is a list of strings: the strings, for the literal
    // automaton.
    std::optional<LiteralAlternation> alternation;
    // Where the pattern is one run of a class of characters (Unicode mode):
    // the class and its \b, for the character run.
    std::optional<CharacterRun> characterRun;
};

}  // namespace rx

#endif
