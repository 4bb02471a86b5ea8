#include "regex/strategy.h"

#include "regex/tuning.h"

namespace rx {

// How the prefilter has done on one text.
struct Strategy::PrefilterScratch : Scratch {
    std::size_t tries = 0;
    std::size_t skipped = 0;  // bytes skipped over to reach the places tried
    bool givenUp = false;
    // Kept, emptied, for the next text: making it anew would cost an
    // allocation per rule and document in a batch of small ones.
    bool forgetText() override {
        *this = PrefilterScratch{};
        return true;
    }
};

// Where the next ending begins, for one text: searches go forwards, so one
// scan serves all the searches that start before what it found. Where the
// scans keep finding an ending a few bytes on (a match every few bytes),
// they cannot spare the search anything, and stop for the rest of the text.
struct Strategy::EndingScratch : Scratch {
    std::size_t scannedFrom = npos;
    std::size_t found = npos;
    std::size_t scans = 0;
    std::size_t reach = 0;  // bytes from each scan's start to what it found
    bool givenUp = false;
    bool forgetText() override {
        *this = EndingScratch{};
        return true;
    }
};

Strategy::Strategy(const Program& prog, const Parts& parts, Slots& slots)
    : prog_(prog),
      parts_(parts),
      whole_(parts.whole.get()),
      prefilterSlot_(slots.take<PrefilterScratch>()),
      endingSlot_(slots.take<EndingScratch>()) {
    if (whole_) return;
    if (parts.pike) exact_ = std::make_unique<Exact>(Exact{prog, parts.bounded.get(), *parts.pike});
}

bool Strategy::search(const Input& input, Cache& cache, Captures& captures) const {
    if (whole_) return whole_->find(input, cache, captures) == Outcome::Match;
    if (parts_.ending && !endingFollows(input, cache)) return false;
    if (!parts_.prefilter || input.anchored) return searchFrom(input, cache, captures);
    // A match begins only where the prefilter says one can: try those
    // places in order, each with an anchored search. Should the tries read
    // far more than the search advances (each one running long and
    // failing), one unanchored search takes over, linear again; should the
    // places come thick in this text, an engine that skips by itself (a
    // DFA, or the backtracker's own loop) is faster alone, and the
    // prefilter is left out for the rest of it.
    PrefilterScratch& ps = cache.get(prefilterSlot_, [] { return std::make_unique<PrefilterScratch>(); });
    if (ps.givenUp) return searchFrom(input, cache, captures);
    const std::string_view text = input.text;
    const StartPlaces& starts = prog_.facts.starts;
    const bool skipsAlone = parts_.dfa || parts_.loose || parts_.backtracker;
    std::size_t pos = input.from;
    std::size_t spent = 0;
    for (;;) {
        const std::size_t at = parts_.prefilter->find(text, pos);
        if (at == npos || at > input.stop()) return false;
        ps.skipped += at - pos;
        // A place its first byte rules out counts as a try too: finding it
        // cost about as much.
        if (skipsAlone && ++ps.tries > tuning::kPrefilterTriesBeforeJudging &&
            ps.tries * tuning::kPrefilterBytesPerTry > ps.skipped) {
            ps.givenUp = true;
            ++cache.counts().prefilterGivenUp;
            return searchFrom(Input{text, at, false, input.nonEmptyAtStart && at == input.from, input.end}, cache,
                              captures);
        }
        if (!starts.mayBeginAt(text, at)) {
            // (A prefilter that gives a range of places, most of which a
            // byte rules out.)
            pos = at + 1;
            continue;
        }
        const Input here{text, at, true, input.nonEmptyAtStart && at == input.from, input.end};
        cache.noteRead(0);
        const Outcome tried = tryAt(here, cache, captures);
        if (tried == Outcome::Match) return true;
        if (tried == Outcome::GaveUp) {
            // The DFA gave up, for this text: the Pike VM searches on alone.
            ++cache.counts().pikeAfterDfa;
            return parts_.pike->find(Input{text, at, false, here.nonEmptyAtStart, input.end}, cache, captures) ==
                   Outcome::Match;
        }
        spent += cache.read();
        pos = at + 1;
        if (spent > 2 * (pos - input.from) + tuning::kPrefilterSlack) {
            ++cache.counts().prefilterTriesLong;
            return searchFrom(Input{text, pos, false, false, input.end}, cache, captures);
        }
    }
}

// One try at here.from, anchored; GaveUp where the DFA gave up.
Outcome Strategy::tryAt(const Input& here, Cache& cache, Captures& captures) const {
    if (parts_.backtracker) return parts_.backtracker->find(here, cache, captures);
    if (parts_.dfa) {
        const Outcome found = parts_.dfa->find(here, cache, captures);
        if (found == Outcome::Match) exact_->report(here, captures[0], cache, captures);
        return found;
    }
    return exact_->at(here, cache, captures) ? Outcome::Match : Outcome::NoMatch;
}

// The search without a prefilter: the literal automaton or the DFA (then
// the groups), the backtracker, the loose search, or the Pike VM.
bool Strategy::searchFrom(const Input& input, Cache& cache, Captures& captures) const {
    if (parts_.literalSet) {
        if (parts_.literalSet->find(input, cache, captures) != Outcome::Match) return false;
        exact_->report(input, captures[0], cache, captures);
        return true;
    }
    if (parts_.backtracker) return parts_.backtracker->find(input, cache, captures) == Outcome::Match;
    if (parts_.loose) return parts_.loose->find(input, cache, captures) == Outcome::Match;
    if (parts_.dfa) {
        const Outcome found = parts_.dfa->find(input, cache, captures);
        if (found == Outcome::Match) {
            exact_->report(input, captures[0], cache, captures);
            return true;
        }
        if (found == Outcome::NoMatch) return false;
        ++cache.counts().pikeAfterDfa;
    }
    return parts_.pike->find(input, cache, captures) == Outcome::Match;
}

// Whether one of the strings every match ends with occurs at or after
// input.from; where none does, no match can start there.
bool Strategy::endingFollows(const Input& input, Cache& cache) const {
    EndingScratch& e = cache.get(endingSlot_, [] { return std::make_unique<EndingScratch>(); });
    if (e.givenUp) return true;
    const bool known = e.scannedFrom != npos && input.from >= e.scannedFrom && (e.found == npos || input.from <= e.found);
    if (!known) {
        e.scannedFrom = input.from;
        e.found = parts_.ending->find(input.text, input.from);
        if (e.found != npos) {
            e.reach += e.found - input.from;
            if (++e.scans == tuning::kEndingScans) {
                e.givenUp = e.reach < tuning::kEndingScans * tuning::kEndingReach;
                if (e.givenUp) ++cache.counts().endingScansStopped;
                e.scans = 0;
                e.reach = 0;
            }
        }
    }
    return e.found != npos;
}

}  // namespace rx
