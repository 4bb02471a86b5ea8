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
//                groups and all), the DFA (groups then from the exact
//                engines on its span), the loose search (long lookaheads),
//                or the Pike VM
//   exact        the bounded backtracker and the Pike VM: groups of a known
//                span, a try at one place, and the whole search where a
//                DFA gives up
#ifndef RX_STRATEGY_H
#define RX_STRATEGY_H

#include <memory>

#include "regex/exact.h"
#include "regex/matcher.h"
#include "regex/prefilter.h"
#include "regex/program.h"

namespace rx {

struct Parts {
    std::unique_ptr<Engine> whole;
    std::unique_ptr<Prefilter> prefilter;
    std::unique_ptr<Prefilter> ending;
    std::unique_ptr<Engine> backtracker;
    std::unique_ptr<Engine> dfa;
    std::unique_ptr<Engine> loose;
    std::unique_ptr<Engine> bounded;
    std::unique_ptr<Engine> pike;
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
    const Engine* finder_;  // the backtracker, the DFA, the loose search or the Pike VM
    std::unique_ptr<Exact> exact_;
    Slot<PrefilterScratch> prefilterSlot_;
    Slot<EndingScratch> endingSlot_;
};

}  // namespace rx

#endif
