/*
 * Finds matches by running a looser DFA pair to find candidates, then having the exact engines
 * confirm or report them. When the DFA gives up, or candidate tries cost too much per byte
 * advanced, the search falls back to the Pike VM. With a split, a loose match fixes the match's
 * end directly. Once matches come densely, a reverse lazy DFA marks every later start in a bitset,
 * and searches from there only read the next marked bit. The per-text state (cost, advanced,
 * givenUp, marks) lives in a Scratch in the cache, so it carries across successive find calls on
 * one text.
 */
#include "regex/loose.h"

#include "regex/bounded_backtrack.h"
#include "regex/pikevm.h"

#include "regex/registry.h"
#include "regex/tuning.h"

namespace rx {

Loose::Loose(const Programs& p, const Exact& exact, Slots& slots)
    : prog_(p.forward), exact_(exact), loose_(p.looseForward, p.looseReversed, slots), split_(p.looseSplit),
      slot_(slots.take<Scratch>()) {
    // A marker is made only with a split, a non-empty looseStarts program, and lazy DFA support
    // for it.
    if (split_ && !p.looseStarts.insts.empty() && LazyDfa::supports(p.looseStarts))
        marker_.emplace(p.looseStarts, LazyDfa::Direction::Reverse, slots);
}

bool Loose::supports(const Programs& p) {
    return !p.forward.hasBackrefs && !p.looseForward.insts.empty() && Dfa::supports(p.looseForward) &&
           Dfa::supports(p.looseReversed);
}

Outcome Loose::byPike(const Input& input, Cache& cache, Captures& captures) const {
    return exact_.pike.find(input, cache, captures);
}

Outcome Loose::find(const Input& input, Cache& cache, Captures& captures) const {
    Scratch& ls = cache.get(slot_, [] { return std::make_unique<Scratch>(); });
    // Once marks exist, any search starting at or after marksFrom is answered from them alone;
    // earlier starts take the usual path.
    if (ls.marksFrom != npos && input.from >= ls.marksFrom) return fromMarks(input, ls, cache, captures);
    // givenUp is never cleared here, so every later search in this cache goes straight to the Pike
    // VM.
    if (ls.givenUp) return byPike(input, cache, captures);
    if (input.anchored) {
        // One place only: the exact engine decides it.
        return exact_.at(input, cache, captures) ? Outcome::Match : Outcome::NoMatch;
    }
    const std::string_view text = input.text;
    std::size_t pos = input.from;
    for (;;) {
        // The non-empty requirement applies only at the original start; retries begin past it.
        const bool nonEmpty = input.nonEmptyAtStart && pos == input.from;
        const Input rest{text, pos, false, nonEmpty, input.end};
        const Outcome found = loose_.find(rest, cache, captures);
        // The Pike VM resumes from pos, so candidates already rejected are not searched again.
        if (found == Outcome::GaveUp) {
            ++cache.counts().pikeAfterDfa;
            return byPike(rest, cache, captures);
        }
        if (found == Outcome::NoMatch) return Outcome::NoMatch;
        const Span loose = captures[0];
        // Anchored at the candidate's start, so the exact engine judges only that one place.
        const Input here{text, loose.begin, true, input.nonEmptyAtStart && loose.begin == input.from, input.end};
        if (split_) {
            // The loose match is the pattern's with its lookahead's bytes:
            // no exact engine needed to say where it ends.
            const std::size_t end = split_->headFixed ? loose.begin + split_->head : loose.end - split_->tail;
            if (marker_ && !ls.marked) {
                if (ls.firstFrom == npos) ls.firstFrom = input.from;
                // Marking starts after kMarkAfter matches, and only if they are dense: fewer than
                // kMarkGap bytes per match from the first search's start to this end. marked is
                // set either way, so marking is tried at most once.
                if (++ls.found >= tuning::kMarkAfter && end - ls.firstFrom < tuning::kMarkGap * ls.found) {
                    ls.marked = true;
                    // The next search begins at this match's end or later.
                    if (marker_->markStarts(text, end, cache, ls.marks)) {
                        ls.marksFrom = end;
                        ++cache.counts().placesMarked;
                    } else {
                        ls.marks = {};
                        ++cache.counts().markingGaveUp;
                    }
                }
            }
            exact_.report(here, Span{loose.begin, end}, cache, captures);
            return Outcome::Match;
        }
        // Resets the read counter, so cache.read() below counts only this try's bytes.
        cache.noteRead(0);
        const bool matched = exact_.at(here, cache, captures);
        // A try costs what it read, matched or not: one that matches after
        // reading far past its match (a preferred alternative that fails
        // late) makes the search as quadratic as one that fails.
        ls.cost += tuning::kCandidateTryCost + 2 * (loose.end - pos) + cache.read();
        if (matched) {
            // The +1 makes every try count as advancing, even for an empty match at pos: pos 10
            // with a match ending at 10 adds 1.
            ls.advanced += captures[0].end + 1 - pos;
            // Giving up affects later calls only; this match is still returned.
            if (ls.cost > tuning::kPikeCostPerByte * ls.advanced + tuning::kCandidateSlack) {
                ls.givenUp = true;
                ++cache.counts().looseGivenUp;
            }
            return Outcome::Match;
        }
        ls.advanced += loose.begin + 1 - pos;
        // Retries one byte past the rejected candidate's start.
        pos = loose.begin + 1;
        if (pos > input.stop()) return Outcome::NoMatch;
        if (ls.cost > tuning::kPikeCostPerByte * ls.advanced + tuning::kCandidateSlack) {
            ls.givenUp = true;
            ++cache.counts().looseGivenUp;
            return byPike(Input{text, pos, false, false, input.end}, cache, captures);
        }
    }
}

// The first marked place at or after input.from: the match begins there.
Outcome Loose::fromMarks(const Input& input, const Scratch& ls, Cache& cache, Captures& captures) const {
    // Example: marksFrom 100 and from 170 give bit 70, which is word 1; the mask drops bits 0 to 5
    // of that word, and the start is 100 + 64 + the lowest remaining bit.
    const std::size_t bit = input.from - ls.marksFrom;
    std::size_t word = bit >> 6;
    if (word >= ls.marks.size()) return Outcome::NoMatch;
    std::uint64_t bits = ls.marks[word] & (~std::uint64_t{0} << (bit & 63));
    while (bits == 0) {
        if (++word == ls.marks.size()) return Outcome::NoMatch;
        bits = ls.marks[word];
    }
    const std::size_t start = ls.marksFrom + (word << 6) + static_cast<std::size_t>(__builtin_ctzll(bits));
    // An anchored search succeeds only when the next mark is exactly at from.
    if (input.anchored && start != input.from) return Outcome::NoMatch;
    // A marked match spans exactly head bytes, so it must end by stop.
    if (start + split_->head > input.stop()) return Outcome::NoMatch;
    const Input here{input.text, start, true, input.nonEmptyAtStart && start == input.from, input.end};
    exact_.report(here, Span{start, start + split_->head}, cache, captures);
    return Outcome::Match;
}

namespace {

// The loose search alone, with exact engines of its own.
class LooseAlone final : public Engine {
public:
    // The bounded backtracker is made only when supported; otherwise Exact gets null. pike_ and
    // bounded_ are declared before loose_, so both exist when Exact refers to them.
    LooseAlone(const Programs& p, Slots& slots)
        : pike_(p.forward, slots),
          bounded_(BoundedBacktracker::supports(p.forward) ? std::make_unique<BoundedBacktracker>(p.forward, slots)
                                                           : nullptr),
          loose_(p, Exact{p.forward, bounded_.get(), pike_}, slots) {}
    std::size_t groupCount() const override { return loose_.groupCount(); }
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override {
        return loose_.find(input, cache, captures);
    }

private:
    PikeVM pike_;
    std::unique_ptr<BoundedBacktracker> bounded_;
    Loose loose_;
};

}  // namespace

// The entry is built once and serves every request for the loose engine.
const EngineEntry& looseEngine() {
    static const EngineEntry entry{
        "loose", Needs::Loose, [](const Programs& p) { return Loose::supports(p); },
        [](const Programs& p, Slots& slots) -> std::unique_ptr<Engine> { return std::make_unique<LooseAlone>(p, slots); }};
    return entry;
}

}  // namespace rx
