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

namespace rx {

// One part considered: its name, whether the plan took it, and why (Czech,
// for the checker and for review).
struct Decision {
    std::string part;
    bool taken;
    std::string why;
};

class Plan {
public:
    // The plan for a pattern. Throws PatternError (Czech reason) when it is
    // not valid, std::bad_alloc when memory runs out.
    explicit Plan(std::string_view pattern);
    // Only the one engine, answering alone; EngineRefused when it cannot
    // run the pattern.
    Plan(std::string_view pattern, const EngineEntry& engine);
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
    void decide(std::string part, bool taken, std::string why);

    Programs programs_;
    Slots slots_;
    Parts parts_;
    std::unique_ptr<Strategy> strategy_;
    const Matcher* matcher_ = nullptr;  // the strategy, or the one engine named
    std::vector<Decision> decisions_;
    std::string summary_;
};

}  // namespace rx

#endif
