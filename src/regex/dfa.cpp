#include "regex/dfa.h"

#include "regex/registry.h"
#include "regex/tuning.h"

namespace rx {

Dfa::Dfa(const Program& forward, const Program& reversed, Slots& slots)
    : forward_(forward),
      forwardDfa_(forward, LazyDfa::Direction::Forward, slots),
      reverseDfa_(reversed, LazyDfa::Direction::Reverse, slots),
      endsAtTextEnd_(reversed.facts.anchoredAtTextEnd),
      tries_(slots.take<AnchoredTries>()) {}

Outcome Dfa::find(const Input& input, Cache& cache, Captures& captures) const {
    Span match;
    const Outcome found = locate(input, cache, match);
    if (found == Outcome::Match) {
        captures.clear();
        captures[0] = match;
    }
    return found;
}

Outcome Dfa::locate(const Input& input, Cache& cache, Span& match) const {
    const std::string_view text = input.text;
    const std::size_t stop = input.stop();
    const StartPlaces& starts = forward_.facts.starts;
    if (input.anchored) {
        std::size_t end = npos;
        std::size_t read = 0;
        if (!forwardDfa_.findEnd(input, cache, end, &read)) return Outcome::GaveUp;
        cache.noteRead(read);
        if (end == npos) return Outcome::NoMatch;
        match = Span{input.from, end};
        return Outcome::Match;
    }
    if ((endsAtTextEnd_ || forward_.facts.atAnEdge) && stop == text.size()) {
        // Every match ends where the text does (`() $`), or else begins at
        // its start (`^ | $`, one anchored scan there): the leftmost start
        // of the others is the furthest the reverse DFA gets back from the
        // end, and the match from it, whatever way it takes, ends there too.
        // The bytes before that start are never read.
        if (!endsAtTextEnd_ && input.from == 0) {
            Input here = input;
            here.anchored = true;
            const Outcome found = locate(here, cache, match);
            if (found != Outcome::NoMatch) return found;
        }
        std::size_t start = npos;
        if (!reverseDfa_.findStart(text, text.size(), input.from, cache, start)) return Outcome::GaveUp;
        if (start == npos || (input.nonEmptyAtStart && start == input.from && start == text.size()))
            return Outcome::NoMatch;
        match = Span{start, text.size()};
        return Outcome::Match;
    }
    std::size_t end = npos;
    Input here = input;
    bool mayBegin = true;
    if (!starts.anyByte()) {
        // No match can be empty here, so nonEmptyAtStart has nothing to
        // forbid: on to the first place a match may begin (next() has
        // checked that place; with a match every few bytes, asking again
        // was 8 % of the instructions).
        here.from = starts.next(text, input.from, stop);
        if (here.from == npos) return Outcome::NoMatch;
    } else {
        mayBegin = starts.mayBeginAt(text, here.from);
    }
    if (mayBegin) {
        AnchoredTries& tries = cache.get(tries_, [] { return std::make_unique<AnchoredTries>(); });
        if (!tries.stopped) {
            here.anchored = true;
            std::size_t read = 0;
            if (!forwardDfa_.findEnd(here, cache, end, &read)) return Outcome::GaveUp;
            if (end != npos) {
                tries.saved += end - here.from + tuning::kAnchoredTryCost;
                match = Span{here.from, end};
                return Outcome::Match;
            }
            tries.wasted += read + tuning::kAnchoredTryCost;
            if (tries.wasted > tries.saved + tuning::kAnchoredTriesSlack) {
                tries.stopped = true;
                ++cache.counts().anchoredTriesStopped;
            }
        }
    }
    here.anchored = false;
    if (!forwardDfa_.findEnd(here, cache, end)) return Outcome::GaveUp;
    if (end == npos) return Outcome::NoMatch;
    std::size_t start = npos;
    if (!reverseDfa_.findStart(text, end, here.from, cache, start)) return Outcome::GaveUp;
    match = Span{start, end};
    return Outcome::Match;
}

const EngineEntry& dfaEngine() {
    static const EngineEntry entry{
        "dfa", Needs::Reversed, [](const Programs& p) { return Dfa::supports(p.forward, p.reversed); },
        [](const Programs& p, Slots& slots) -> std::unique_ptr<Engine> {
            return std::make_unique<Dfa>(p.forward, p.reversed, slots);
        }};
    return entry;
}

}  // namespace rx
