// The search a plan makes (plan.h): its parts, and how a search goes
// through them. Every engine is asked through Engine::find() alone.
//
//   whole        an engine that answers alone (a plain string, one run of a
//                class, or the one engine a test named)
//   ending       where none of the strings every match ends with follows,
//                no match does (one scan serves many searches)
//   prefilter    the places a match can begin; the finder tries each,
//                anchored, until the tries cost more than they spare
//   finder       where the match is: the backtracker (with backreferences,
//                groups and all), the literal automaton or the DFA (groups
//                then from the exact engines on its span), the loose
//                search (long lookaheads), or the Pike VM
//   exact        the bounded backtracker and the Pike VM: groups of a known
//                span, a try at one place, and the whole search where a
//                DFA gives up
#ifndef RX_STRATEGY_H
#define RX_STRATEGY_H

#include <memory>

#include "regex/backtrack.h"
#include "regex/bounded_backtrack.h"
#include "regex/dfa.h"
#include "regex/exact.h"
#include "regex/literal_set.h"
#include "regex/loose.h"
#include "regex/matcher.h"
#include "regex/pikevm.h"
#include "regex/prefilter.h"
#include "regex/program.h"

namespace rx {

// Each role held by its engine's own type (all final), so that asking one
// through Engine::find() costs no indirect call.
struct Parts {
    std::unique_ptr<Engine> whole;
    std::unique_ptr<Prefilter> prefilter;
    std::unique_ptr<Prefilter> ending;
    std::unique_ptr<LiteralSetEngine> literalSet;  // where its groups need the exact engines
    std::unique_ptr<Backtracker> backtracker;
    std::unique_ptr<Dfa> dfa;
    std::unique_ptr<Loose> loose;
    std::unique_ptr<BoundedBacktracker> bounded;
    std::unique_ptr<PikeVM> pike;
};

class Strategy final : public Matcher {
public:
    // `parts` must outlive the strategy (the plan owns both).
    Strategy(const Program& prog, const Parts& parts, Slots& slots);

    std::size_t groupCount() const override { return prog_.groups; }
    bool search(const Input& input, Cache& cache, Captures& captures) const override;

private:
    struct PrefilterScratch;
    struct EndingScratch;

    bool endingFollows(const Input& input, Cache& cache) const;
    Outcome tryAt(const Input& here, Cache& cache, Captures& captures) const;
    bool searchFrom(const Input& input, Cache& cache, Captures& captures) const;

    const Program& prog_;
    const Parts& parts_;
    const Engine* whole_;
    std::unique_ptr<Exact> exact_;
    Slot<PrefilterScratch> prefilterSlot_;
    Slot<EndingScratch> endingSlot_;
};

}  // namespace rx

#endif
