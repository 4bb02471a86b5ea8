// A pattern's plan, as a value: the programs compiled from it, the parts
// that search (strategy.h), and for each part whether it was taken and why.
// Everything a search does beyond reading its plan is a run-time switch
// that the plan names and the text's Cache counts (Counts, matcher.h).
//
// The parts, in the order they are considered (one function decides them
// all, plan.cpp):
//   literal      the pattern is one byte string with checks at fixed places:
//                found as a string, no automaton (literal.h)
//   class run    the pattern is one greedy run of a byte class (class_run.h)
//   character run  in Unicode mode, one greedy run of a class of characters
//                (char_run.h)
//   literal set  the pattern is a list of many strings: an Aho-Corasick
//                automaton, leftmost-first (literal_set.h)
//   backtracker  backreferences: the one engine that has them
//   prefilter    a string or rare bytes where every match begins (or a few
//                bytes in): the places to try (prefilter.h); left out beside
//                an automaton where they are frequent in prose
//   ending       strings every match ends with: where none follows, no match
//   dfa          forward and reverse lazy DFAs: where the match is (dfa.h)
//   loose        long lookaheads taken to hold: candidate places (loose.h)
//   groups       from the pattern's shape, or the bounded backtracker on the
//                match's span, or the Pike VM (exact.h)
//   pike vm      the linear engine, for everything the others leave
#ifndef RX_PLAN_H
#define RX_PLAN_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/matcher.h"
#include "regex/programs.h"
#include "regex/registry.h"
#include "regex/strategy.h"
#include "regex/syntax/parser.h"

namespace rx {

// Why a part was taken or passed over; put in words by Plan::describe().
enum class Why : std::uint8_t {
    Literal,             // the pattern is one byte string
    NotLiteral,
    ClassRun,            // one greedy run of a class
    NotClassRun,
    CharacterRun,        // one greedy run of a class of characters (Unicode mode)
    NotCharacterRun,
    LiteralSet,          // many strings: the literal automaton
    Backreferences,      // the backtracker, the one engine for them
    Dfa,                 // the lazy DFAs find where the match is
    LongLookaheads,      // no DFA: lookaheads it cannot decide
    TooManyKinds,        // no DFA: too many short lookaheads
    Loose,               // the loose search
    NoLoose,
    GroupsByShape,
    GroupsBounded,
    GroupsByPike,
    PikeAfterDfa,        // the Pike VM where a DFA gives up
    PikeAlone,
    NoPrefix,            // no prefilter: nothing to look for
    PrefixFrequent,      // no prefilter: what it would look for is frequent
    Prefilter,
    Ending,
    NoEnding,
    Named,               // one engine, chosen by name
};

// One part considered: which, whether the plan took it, and why.
struct Decision {
    const char* part;
    bool taken;
    Why why;
};

class Plan {
public:
    // The plan for a pattern. Throws PatternError (Czech reason) when it is
    // not valid, std::bad_alloc when memory runs out.
    explicit Plan(std::string_view pattern, const SyntaxOptions& options = {});
    // Only the one engine, answering alone; EngineRefused when it cannot
    // run the pattern.
    Plan(std::string_view pattern, const EngineEntry& engine, const SyntaxOptions& options = {});
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    const Programs& programs() const { return programs_; }
    // The search the plan makes.
    const Matcher& matcher() const { return *matcher_; }
    const std::vector<Decision>& decisions() const { return decisions_; }

    // In a line or two (Czech): what answers, and what it looks for.
    std::string summary() const;
    // Every part considered, taken or passed over, with why: one a line.
    std::string describe() const;
    // The run-time switches counted on a text, in words (Czech), one a
    // line; empty when none fired.
    static std::string describeCounts(const Counts& counts);

private:
    void choose();
    void decide(const char* part, bool taken, Why why) { decisions_.push_back(Decision{part, taken, why}); }
    std::string because(Why why) const;
    bool took(Why why) const;

    Programs programs_;
    Slots slots_;
    Parts parts_;
    std::unique_ptr<Prefilter> frequent_;  // a prefilter passed over as too frequent, for the record
    const char* named_ = nullptr;          // the one engine a test named
    bool unicode_ = false;                 // the pattern is of Unicode mode
    std::unique_ptr<Strategy> strategy_;
    const Matcher* matcher_ = nullptr;  // the strategy, or the engine that answers alone
    std::vector<Decision> decisions_;
};

}  // namespace rx

#endif
