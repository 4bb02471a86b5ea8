// The search with two lazy DFAs (lazy_dfa.h): the forward one finds where
// the first match ends, the reverse one, over the reversed program, where it
// starts. It finds only where a match is, never its groups.
//
// A match at the search's start is the leftmost there can be: an anchored
// scan finds its end and no reverse scan is needed (a match spanning the
// rest of the text is read once, not twice). That scan reads no further than
// the unanchored one would; it is skipped where the byte at the start cannot
// begin a match; and the search first skips the bytes no match can begin
// with, so that where matches are many and short (`\b\w+\b`) most are found
// by the anchored scan alone; where those scans read more in vain than they
// spare, they stop. Otherwise the unanchored scan finds the end and
// the reverse one the start. Where every match ends at the text's end (`() +$`), the
// reverse scan from there alone finds the match, reading only its bytes;
// where every match begins at the text's start or ends at its end (`^ | $`),
// an anchored scan at the start and that reverse scan do.
#ifndef RX_DFA_H
#define RX_DFA_H

#include "regex/lazy_dfa.h"
#include "regex/matcher.h"

namespace rx {

class Dfa final : public Engine {
public:
    Dfa(const Program& forward, const Program& reversed, Slots& slots);

    static bool supports(const Program& prog) { return LazyDfa::supports(prog); }
    // Both directions: the reversed program may find a lookahead long that
    // the forward one finds short (one that ends the pattern, analysis.cpp).
    static bool supports(const Program& forward, const Program& reversed) {
        return LazyDfa::supports(forward) && reversed.facts.shortLookaheads.size() == reversed.lookaheads;
    }

    std::size_t groupCount() const override { return forward_.groups; }
    bool givesGroups() const override { return false; }
    // Where the first match that `input` allows is (group 0 only); GaveUp
    // when a DFA's cache thrashes. Notes in the cache how far an anchored
    // search read.
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override;

private:
    // Where a match is, or nullopt when a DFA gave up.
    Outcome locate(const Input& input, Cache& cache, Span& match) const;

    // How the anchored tries at a search's start have paid off in one text:
    // bytes they read in vain against bytes of reverse scan they spared,
    // each try also counted as a few bytes' work. Where the match seldom
    // begins at the first byte that can begin one (`(\d)(?=(?:\d{3})+(?!\d))`
    // inside a long number), a failed try reads as far as the unanchored
    // scan after it, and the tries stop for the rest of the text.
    struct AnchoredTries : Scratch {
        std::size_t wasted = 0;
        std::size_t saved = 0;
        bool stopped = false;
        bool forgetText() override {
            *this = AnchoredTries{};
            return true;
        }
    };

    const Program& forward_;
    LazyDfa forwardDfa_;
    LazyDfa reverseDfa_;
    bool endsAtTextEnd_;  // every match ends at the text's end
    Slot<AnchoredTries> tries_;
};

}  // namespace rx

#endif
