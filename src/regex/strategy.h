// The strategy layer: which engine answers, per pattern and per search.
//
//   a plain byte string,      Literal (the string's places, each checked
//   perhaps with ^ $ \b \B,   for the assertions; groups from where the
//   short lookaheads and      pattern puts them)
//   groups at fixed places
//   one run of a class,       ClassRun (the first byte of the class, the
//   perhaps with groups at    run's end, sixteen bytes at a time)
//   its ends
//   endings known             where none of the strings every match ends
//                             with follows, no match does (one scan)
//   prefixes known            the Prefilter finds where a match can begin
//   (or a string a few        (for a string a few bytes in, the places
//   bytes in)                 before it), and the engine below tries there,
//                             anchored
//   backreferences            Backtracker, the only engine that has them
//   short lookaheads at most  Dfa for where the match is; for its groups,
//                             when the caller wants any, the pattern's shape,
//                             or the BoundedBacktracker on that span alone
//                             when it fits, or else the Pike VM on it; the
//                             Pike VM for everything when a DFA gives up
//   long lookaheads           a Dfa over the program with them taken to hold
//                             (one that ends the pattern read as pattern, so
//                             that its matches begin exactly where the
//                             pattern's do) finds the leftmost place a match
//                             can begin, an exact engine anchored there
//                             decides, and so on; where only that lookahead
//                             was read so and the part before it or the
//                             lookahead has one length, the loose match
//                             says where the match ends, with no other
//                             engine; where the part before it has one
//                             length and matches come thick, one pass back
//                             from the text's end marks where they begin
//   otherwise                 PikeVM
//
// EngineKind names the engines one by one, for tests and benchmarks that
// want one engine's answer and nothing else: makeEngine() then refuses
// (EngineRefused) a pattern that engine cannot run, and the engine refuses a
// search it cannot answer, instead of handing it to another.
#ifndef RX_STRATEGY_H
#define RX_STRATEGY_H

#include <memory>
#include <optional>

#include "regex/matcher.h"
#include "regex/program.h"
#include "regex/syntax/inner_literal.h"
#include "regex/syntax/rewrite.h"

namespace rx {

enum class EngineKind { Auto, Literal, ClassRun, Dfa, PikeVM, BoundedBacktracker, Backtracker };

// The pattern compiled forwards and, where an engine reads backwards,
// reversed (otherwise empty).
struct Programs {
    Program forward;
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
};

// Whether the engine can run this program at all (Auto always can).
bool engineSupports(EngineKind kind, const Program& prog);

// The engine of that kind over `programs`, which must outlive it.
std::unique_ptr<Matcher> makeEngine(EngineKind kind, const Programs& programs);

}  // namespace rx

#endif
