// The exact engines of a plan, for what the automata cannot say: the groups
// of a match whose span is known, and whether a match begins at one place.
//
// Groups come from where the pattern's shape puts them (analysis.h), where
// it says; else from the bounded backtracker over the match's span alone,
// where its bits cover the span; else from the Pike VM over that span
// (Input::end at the match's end, so neither reads beyond it). A try at one
// place is the bounded backtracker's, in a window that grows as needed,
// else the Pike VM's.
#ifndef RX_EXACT_H
#define RX_EXACT_H

#include "regex/bounded_backtrack.h"
#include "regex/matcher.h"
#include "regex/placed.h"
#include "regex/pikevm.h"
#include "regex/program.h"

namespace rx {

struct Exact {
    const Program& prog;
    const BoundedBacktracker* bounded;  // none where it cannot run the program
    const PikeVM& pike;

    // Fills `captures` for the match `match`, known to be the first that
    // `input` allows.
    void report(const Input& input, Span match, Cache& cache, Captures& captures) const {
        if (!captures.wantsGroups() || placesKnown(captures)) {
            reportPlaced(prog, input.text, match, captures);
            return;
        }
        Input span = input;
        span.from = match.begin;
        span.end = match.end;
        span.anchored = true;
        span.nonEmptyAtStart = input.nonEmptyAtStart && match.begin == input.from;
        if (bounded && bounded->find(span, cache, captures) != Outcome::GaveUp) return;
        pike.find(span, cache, captures);
    }

    // Whether a match begins at here.from (anchored); notes how far the
    // engine read where it says.
    bool at(const Input& here, Cache& cache, Captures& captures) const {
        cache.noteRead(0);
        if (bounded) {
            const Outcome found = bounded->find(here, cache, captures);
            if (found != Outcome::GaveUp) return found == Outcome::Match;
        }
        return pike.find(here, cache, captures) == Outcome::Match;
    }

private:
    bool placesKnown(const Captures& captures) const {
        if (prog.facts.allPlacesKnown) return true;
        const std::vector<GroupPlace>& places = prog.facts.groupPlaces;
        for (std::size_t g = 1; g < captures.size() && g < places.size(); ++g)
            if (captures.wanted(g) && !places[g].known()) return false;
        return true;
    }
};

}  // namespace rx

#endif
