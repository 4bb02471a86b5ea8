#include "regex/strategy.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "regex/backtrack.h"
#include "regex/bounded_backtrack.h"
#include "regex/class_run.h"
#include "regex/dfa.h"
#include "regex/error.h"
#include "regex/lazy_dfa.h"
#include "regex/literal.h"
#include "regex/pikevm.h"
#include "regex/prefilter.h"

namespace rx {

namespace {

// Every match ends with one of these strings: the prefixes of the reversed
// program, turned round. Where there are several, their last bytes will do,
// if few. None when nothing short says so.
std::unique_ptr<Prefilter> requiredEnding(const Program& reversed) {
    std::vector<std::string> endings = reversed.facts.prefixes;
    if (endings.empty()) return nullptr;
    for (std::string& e : endings) std::reverse(e.begin(), e.end());
    if (endings.size() > 1) {
        std::vector<std::string> lastBytes;
        for (const std::string& e : endings) lastBytes.push_back(e.substr(e.size() - 1));
        std::sort(lastBytes.begin(), lastBytes.end());
        lastBytes.erase(std::unique(lastBytes.begin(), lastBytes.end()), lastBytes.end());
        if (lastBytes.size() > 3) return nullptr;
        endings = std::move(lastBytes);
    }
    return std::make_unique<Prefilter>(std::move(endings));
}

class Strategy final : public Matcher {
public:
    explicit Strategy(const Programs& p) : prog_(p.forward) {
        literal_ = Literal::of(prog_);
        if (literal_) return;
        classRun_ = ClassRun::of(prog_);
        if (classRun_) return;
        prefilter_ = Prefilter::of(prog_);
        if ((!prefilter_ || !prefilter_->beatsAutomaton()) && p.inner) {
            auto inner = std::make_unique<Prefilter>(p.inner->bytes, p.inner->minOffset, p.inner->maxOffset);
            if (inner->beatsAutomaton()) prefilter_ = std::move(inner);
        }
        if (!p.reversed.insts.empty()) ending_ = requiredEnding(p.reversed);
        if (prog_.hasBackrefs) {
            backtracker_.emplace(prog_);
            return;
        }
        pike_.emplace(prog_);
        if (BoundedBacktracker::supports(prog_)) bounded_.emplace(prog_);
        if (Dfa::supports(prog_)) dfa_.emplace(p.forward, p.reversed);
        else if (!p.looseForward.insts.empty() && Dfa::supports(p.looseForward) && Dfa::supports(p.looseReversed)) {
            looseDfa_.emplace(p.looseForward, p.looseReversed);
            looseSplit_ = p.looseSplit;
            if (!p.looseStarts.insts.empty() && LazyDfa::supports(p.looseStarts))
                startsDfa_.emplace(p.looseStarts, LazyDfa::Direction::Reverse);
        }
        // The DFA skips over bytes that cannot begin a match by itself;
        // a prefilter must do better than that to be worth its tries.
        if ((dfa_ || looseDfa_) && prefilter_ && !prefilter_->beatsAutomaton()) prefilter_.reset();
    }

    std::size_t groupCount() const override { return prog_.groups; }

    bool search(const Input& input, Cache& cache, Captures& captures) const override {
        if (literal_) return literal_->search(input, cache, captures);
        if (classRun_) return classRun_->search(input, cache, captures);
        if (ending_ && !endingFollows(input, cache)) return false;
        if (!prefilter_ || input.anchored) return searchFrom(input, cache, captures);
        // A match begins only where the prefilter says one can: try those
        // places in order, each with an anchored search. Should the tries
        // read far more than the search advances (each one running long and
        // failing), one unanchored search takes over, linear again; should
        // the places come thick in this text, an engine that skips by
        // itself (a DFA, or the backtracker's own loop) is faster alone, and
        // the prefilter is left out for the rest of it.
        PrefilterScratch& ps =
            cache.get<PrefilterScratch>(&prefilter_, [] { return std::make_unique<PrefilterScratch>(); });
        if (ps.givenUp) return searchFrom(input, cache, captures);
        const std::string_view text = input.text;
        std::size_t pos = input.from;
        std::size_t spent = 0;
        for (;;) {
            const std::size_t at = prefilter_->find(text, pos);
            if (at == npos) return false;
            ps.skipped += at - pos;
            // A place its first byte rules out counts as a try too: finding
            // it cost about as much.
            if ((dfa_ || looseDfa_ || backtracker_) && ++ps.tries > 64 && ps.tries * kBytesPerTry > ps.skipped) {
                ps.givenUp = true;
                return searchFrom(Input{text, at, false, input.nonEmptyAtStart && at == input.from}, cache, captures);
            }
            if (!mayBeginAt(text, at)) {
                // (A prefilter that gives a range of places, most of which
                // a byte rules out.)
                pos = at + 1;
                continue;
            }
            const Input here{text, at, true, input.nonEmptyAtStart && at == input.from};
            std::size_t read = 0;
            const std::optional<bool> found = searchAnchored(here, cache, captures, read);
            if (!found) return pike_->search(Input{text, at, false, here.nonEmptyAtStart}, cache, captures);
            if (*found) return true;
            spent += read;
            pos = at + 1;
            if (spent > 2 * (pos - input.from) + 4096) return searchFrom(Input{text, pos}, cache, captures);
        }
    }

private:
    // A try costs about what a DFA takes for this many bytes: where the
    // prefilter skips fewer per try, it does not pay.
    static constexpr std::size_t kBytesPerTry = 8;

    // How the prefilter has done on one text.
    struct PrefilterScratch : Scratch {
        std::size_t tries = 0;
        std::size_t skipped = 0;  // bytes skipped over to reach the places tried
        bool givenUp = false;
    };

    // Where the next ending begins, for one text: searches go forwards, so
    // one scan serves all the searches that start before what it found.
    // Where the scans keep finding an ending a few bytes on (a match every
    // few bytes), they cannot spare the search anything, and stop for the
    // rest of the text.
    struct EndingScratch : Scratch {
        std::size_t scannedFrom = npos;
        std::size_t found = npos;
        std::size_t scans = 0;
        std::size_t reach = 0;  // bytes from each scan's start to what it found
        bool givenUp = false;
    };
    static constexpr std::size_t kEndingScans = 64;
    static constexpr std::size_t kEndingReach = 256;  // on average, for a scan to pay

    // Whether one of the strings every match ends with occurs at or after
    // input.from; where none does, no match can start there.
    bool endingFollows(const Input& input, Cache& cache) const {
        EndingScratch& e = cache.get<EndingScratch>(&ending_, [] { return std::make_unique<EndingScratch>(); });
        if (e.givenUp) return true;
        const bool known = e.scannedFrom != npos && input.from >= e.scannedFrom && (e.found == npos || input.from <= e.found);
        if (!known) {
            e.scannedFrom = input.from;
            e.found = ending_->find(input.text, input.from);
            if (e.found != npos) {
                e.reach += e.found - input.from;
                if (++e.scans == kEndingScans) {
                    e.givenUp = e.reach < kEndingScans * kEndingReach;
                    e.scans = 0;
                    e.reach = 0;
                }
            }
        }
        return e.found != npos;
    }

    // Whether the byte at `at` can begin a match (one beginning with ^ at
    // the text's start aside), as far as the analysis knows.
    bool mayBeginAt(std::string_view text, std::size_t at) const {
        const Facts& f = prog_.facts;
        if (at == 0 && f.beginsWithCaret) return true;
        const ByteSet* first = !f.bytesAt.empty() ? &f.bytesAt[0] : (!f.mayBeEmpty ? &f.firstBytes : nullptr);
        return !first || (at < text.size() && first->contains(static_cast<unsigned char>(text[at])));
    }

    // One try at input.from; nullopt when the DFA gave up there.
    std::optional<bool> searchAnchored(const Input& here, Cache& cache, Captures& captures, std::size_t& read) const {
        if (backtracker_) return backtracker_->search(here, cache, captures);
        if (dfa_) {
            Span match;
            const std::optional<bool> found = dfa_->findAnchored(here, cache, match, read);
            if (!found || !*found) return found;
            return report(here, match, cache, captures);
        }
        return exactAt(here, cache, captures, read);
    }

    // A match at here.from, anchored: the bounded backtracker in a window
    // that grows as needed, or the Pike VM.
    bool exactAt(const Input& here, Cache& cache, Captures& captures, std::size_t& read) const {
        if (bounded_) {
            if (const std::optional<bool> found = bounded_->searchAnchored(here, cache, captures)) return *found;
        }
        return pike_->search(here, cache, captures, read);
    }

    // The search without a prefilter.
    bool searchFrom(const Input& input, Cache& cache, Captures& captures) const {
        if (backtracker_) return backtracker_->search(input, cache, captures);
        if (looseDfa_ && !input.anchored) return searchLoosely(input, cache, captures);
        if (dfa_) {
            Span match;
            if (const std::optional<bool> found = dfa_->find(input, cache, match)) {
                if (!*found) return false;
                return report(input, match, cache, captures);
            }
        }
        return pike_->search(input, cache, captures);
    }

    // Where the program with its long lookaheads taken to hold matches first
    // is the leftmost place where the program itself can match. Where only a
    // lookahead ending the pattern was so read and the pattern's shape tells
    // where its match ends (looseSplit_), that is the match. Otherwise an
    // exact engine anchored there decides; if no match begins there, on from one
    // byte further. Where that costs more than the Pike VM would on its own
    // (the loose matches begin at nearly every byte, as where a lookahead
    // after a word decides), the Pike VM searches alone, for the rest of
    // the text.
    //
    // Where the match is a fixed number of bytes from its start, each search
    // reads forwards to the end of the lookahead's bytes and back again; for
    // a separator put before every third digit of a long number, that is the
    // rest of the number for every match. Where such matches come every few
    // bytes, one pass back from the text's end marks every place a match
    // begins (startsDfa_), and the searches after it read the marks.
    struct LooseScratch : Scratch {
        std::size_t cost = 0;      // tries, and bytes the loose DFA read
        std::size_t advanced = 0;  // bytes the tries got the search on by
        bool givenUp = false;
        std::size_t found = 0;         // matches found search by search
        std::size_t firstFrom = npos;  // where the first of those searches began
        bool marked = false;           // the pass was made (or gave up)
        std::size_t marksFrom = npos;  // the offset of the marks' bit 0, or npos
        std::vector<std::uint64_t> marks;
    };
    static constexpr std::size_t kTryCost = 64;         // a try, in bytes a DFA reads in that time
    static constexpr std::size_t kPikeCostPerByte = 24;
    // The pass is made once this many matches have come at least this
    // close on average.
    static constexpr std::size_t kMarkAfter = 16;
    static constexpr std::size_t kMarkGap = 256;

    bool searchLoosely(const Input& input, Cache& cache, Captures& captures) const {
        LooseScratch& ls = cache.get<LooseScratch>(&looseDfa_, [] { return std::make_unique<LooseScratch>(); });
        if (ls.marksFrom != npos && input.from >= ls.marksFrom) return fromMarks(input, ls, cache, captures);
        if (ls.givenUp) return pike_->search(input, cache, captures);
        const std::string_view text = input.text;
        std::size_t pos = input.from;
        for (;;) {
            const bool nonEmpty = input.nonEmptyAtStart && pos == input.from;
            Span loose;
            const std::optional<bool> found = looseDfa_->find(Input{text, pos, false, nonEmpty}, cache, loose);
            if (!found) return pike_->search(Input{text, pos, false, nonEmpty}, cache, captures);
            if (!*found) return false;
            const Input here{text, loose.begin, true, input.nonEmptyAtStart && loose.begin == input.from};
            if (looseSplit_) {
                // The loose match is the pattern's with its lookahead's
                // bytes: no exact engine needed to say where it ends.
                const std::size_t end = looseSplit_->headFixed ? loose.begin + looseSplit_->head
                                                               : loose.end - looseSplit_->tail;
                if (startsDfa_ && !ls.marked) {
                    if (ls.firstFrom == npos) ls.firstFrom = input.from;
                    if (++ls.found >= kMarkAfter && end - ls.firstFrom < kMarkGap * ls.found) {
                        ls.marked = true;
                        // The next search begins at this match's end or later.
                        if (startsDfa_->markStarts(text, end, cache, ls.marks)) {
                            ls.marksFrom = end;
                        } else {
                            ls.marks = {};
                        }
                    }
                }
                return report(here, Span{loose.begin, end}, cache, captures);
            }
            std::size_t read = 0;
            if (exactAt(here, cache, captures, read)) return true;
            ls.cost += kTryCost + 2 * (loose.end - pos) + read;
            ls.advanced += loose.begin + 1 - pos;
            pos = loose.begin + 1;
            if (pos > text.size()) return false;
            if (ls.cost > kPikeCostPerByte * ls.advanced + 4096) {
                ls.givenUp = true;
                return pike_->search(Input{text, pos}, cache, captures);
            }
        }
    }

    // The first marked place at or after input.from: the match begins there.
    bool fromMarks(const Input& input, const LooseScratch& ls, Cache& cache, Captures& captures) const {
        const std::size_t bit = input.from - ls.marksFrom;
        std::size_t word = bit >> 6;
        if (word >= ls.marks.size()) return false;
        std::uint64_t bits = ls.marks[word] & (~std::uint64_t{0} << (bit & 63));
        while (bits == 0) {
            if (++word == ls.marks.size()) return false;
            bits = ls.marks[word];
        }
        const std::size_t start = ls.marksFrom + (word << 6) + static_cast<std::size_t>(__builtin_ctzll(bits));
        const Input here{input.text, start, true, input.nonEmptyAtStart && start == input.from};
        return report(here, Span{start, start + looseSplit_->head}, cache, captures);
    }

    // A match the DFA found: its groups, when wanted, from where the
    // pattern's shape puts them, or else from the Pike VM on that span alone.
    bool report(const Input& input, const Span& match, Cache& cache, Captures& captures) const {
        if (!captures.wantsGroups() || placesKnown(captures)) {
            captures.clear();
            captures[0] = match;
            for (std::size_t g = 1; g < captures.size() && g < prog_.groups; ++g) {
                if (!captures.wanted(g)) continue;
                switch (prog_.groupPlaces[g]) {
                    case GroupPlace::Whole: captures[g] = match; break;
                    case GroupPlace::EmptyAtStart: captures[g] = Span{match.begin, match.begin}; break;
                    case GroupPlace::EmptyAtEnd: captures[g] = Span{match.end, match.end}; break;
                    case GroupPlace::Found: break;
                }
            }
            return true;
        }
        Input at = input;
        at.from = match.begin;
        at.nonEmptyAtStart = input.nonEmptyAtStart && match.begin == input.from;
        if (bounded_) {
            if (const std::optional<bool> found = bounded_->searchEndingAt(at, match.end, cache, captures)) return *found;
        }
        return pike_->searchEndingAt(at, match.end, cache, captures);
    }

    bool placesKnown(const Captures& captures) const {
        if (allPlacesKnown_) return true;
        for (std::size_t g = 1; g < captures.size() && g < prog_.groups; ++g)
            if (captures.wanted(g) && prog_.groupPlaces[g] == GroupPlace::Found) return false;
        return true;
    }

    const Program& prog_;
    // No group's place needs an engine (`()` and whole-match groups only).
    const bool allPlacesKnown_ = std::none_of(prog_.groupPlaces.begin() + (prog_.groupPlaces.empty() ? 0 : 1),
                                              prog_.groupPlaces.end(),
                                              [](GroupPlace p) { return p == GroupPlace::Found; });
    std::optional<Literal> literal_;
    std::optional<ClassRun> classRun_;
    std::unique_ptr<Prefilter> prefilter_;
    std::unique_ptr<Prefilter> ending_;
    std::optional<Backtracker> backtracker_;
    std::optional<PikeVM> pike_;
    std::optional<BoundedBacktracker> bounded_;
    std::optional<Dfa> dfa_;
    std::optional<Dfa> looseDfa_;  // over the program with its long lookaheads taken to hold
    std::optional<SplitAtLookahead> looseSplit_;  // where the loose match gives the pattern's
    std::optional<LazyDfa> startsDfa_;            // marks where those matches begin, all at once
};

}  // namespace

bool engineSupports(EngineKind kind, const Program& prog) {
    switch (kind) {
        case EngineKind::Auto: return true;
        case EngineKind::Literal: return Literal::supports(prog);
        case EngineKind::ClassRun: return ClassRun::supports(prog);
        case EngineKind::Dfa: return Dfa::supports(prog);
        case EngineKind::PikeVM: return PikeVM::supports(prog);
        case EngineKind::BoundedBacktracker: return BoundedBacktracker::supports(prog);
        case EngineKind::Backtracker: return Backtracker::supports(prog);
    }
    return false;
}

std::unique_ptr<Matcher> makeEngine(EngineKind kind, const Programs& p) {
    if (!engineSupports(kind, p.forward)) throw EngineRefused("the chosen engine cannot run this pattern");
    switch (kind) {
        case EngineKind::Auto: return std::make_unique<Strategy>(p);
        case EngineKind::Literal: return std::make_unique<Literal>(p.forward);
        case EngineKind::ClassRun: return std::make_unique<ClassRun>(p.forward);
        case EngineKind::Dfa: return std::make_unique<Dfa>(p.forward, p.reversed);
        case EngineKind::PikeVM: return std::make_unique<PikeVM>(p.forward);
        case EngineKind::BoundedBacktracker: return std::make_unique<BoundedBacktracker>(p.forward);
        case EngineKind::Backtracker: return std::make_unique<Backtracker>(p.forward);
    }
    return nullptr;
}

}  // namespace rx
