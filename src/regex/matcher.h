// The one search interface: every engine, the strategy that picks among
// them, and the standard-library oracle of the tests answer it.
//
//   Input     the text, where to start and where a match must end by,
//             anchored or not, and whether an empty match at the start
//             counts
//   Captures  the group spans the caller asks for, sized by the caller:
//             asking for one span asks only where the match is
//   Cache     what searches learn about one text (a lookahead table,
//             automaton states, scratch space), owned by the caller, with
//             the counts of what the searches did beyond the plain path
//   Matcher   search(): the first match, leftmost, then in the pattern's
//             order of preference
//   Engine    find(): the same search, which may give up (an automaton
//             whose cache thrashes, a bounded backtracker whose bits do not
//             cover the span); the strategy then asks another engine
//
// Offsets are byte offsets into the whole text. The bytes outside
// [from, end) stay visible to assertions (\b looks at the byte on the left,
// $ holds only at the text's end), and ^ holds only at offset 0 of the text
// (look.h).
#ifndef RX_MATCHER_H
#define RX_MATCHER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "regex/error.h"

namespace rx {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// One capturing group of a match: [begin, end), or npos/npos when the group
// took no part in the match.
struct Span {
    std::size_t begin = npos;
    std::size_t end = npos;
    bool matched() const { return begin != npos; }
    bool operator==(const Span&) const = default;
};

struct Input {
    std::string_view text;
    std::size_t from = 0;  // 0 <= from <= text.size()
    // Only a match that starts at `from` counts.
    bool anchored = false;
    // An empty match at `from` does not count (the retry after an empty match).
    bool nonEmptyAtStart = false;
    // A match must end at or before this offset (npos: the text's end); a
    // search reads no byte at or past it as part of a match. With `end` at
    // the end of a match found by another engine, an anchored search gives
    // that same match, at the cost of its span.
    std::size_t end = npos;

    std::size_t stop() const { return end == npos ? text.size() : end; }
};

// The spans of groups 0 .. size()-1 that a caller asks for. A search that
// finds a match sets every one of them: the span of each group that took
// part, npos/npos for the others. Groups outside `wanted` (when given) are
// set to npos/npos without being computed.
class Captures {
public:
    explicit Captures(std::size_t count = 1) : spans_(count == 0 ? 1 : count), wantsGroups_(spans_.size() > 1) {}

    std::size_t size() const { return spans_.size(); }
    Span& operator[](std::size_t g) { return spans_[g]; }
    const Span& operator[](std::size_t g) const { return spans_[g]; }
    const std::vector<Span>& spans() const { return spans_; }

    // Only the groups g with wanted[g] need computing; group 0 always is.
    void setWanted(std::vector<bool> wanted) {
        wanted_ = std::move(wanted);
        wantsGroups_ = false;
        for (std::size_t g = 1; g < spans_.size(); ++g) wantsGroups_ = wantsGroups_ || this->wanted(g);
    }
    bool wanted(std::size_t g) const {
        return g < spans_.size() && (g == 0 || wanted_.empty() || (g < wanted_.size() && wanted_[g]));
    }
    // More than the match itself is wanted (known from setWanted, as a
    // search asks once per match).
    bool wantsGroups() const { return wantsGroups_; }
    void clear() { std::fill(spans_.begin(), spans_.end(), Span{}); }

private:
    std::vector<Span> spans_;
    std::vector<bool> wanted_;
    bool wantsGroups_;
};

// What the searches of one text did beyond the plain path of their plan:
// each run-time switch that fired, counted. A plan names the switches it
// has (plan.h); these say which of them this text set off. Read by tests
// that are named for a path, and by the checker's preview.
struct Counts {
    std::uint32_t prefilterGivenUp = 0;     // its places came too thick: the engine skips alone
    std::uint32_t prefilterTriesLong = 0;   // its tries read far: one unanchored search took over
    std::uint32_t endingScansStopped = 0;   // the required ending kept turning up close by
    std::uint32_t anchoredTriesStopped = 0; // the DFA's tries at a search's start read in vain
    std::uint32_t dfaGaveUp = 0;            // a lazy DFA's cache thrashed
    std::uint32_t pikeAfterDfa = 0;         // searches the Pike VM answered instead
    std::uint32_t dfaCacheCleared = 0;      // a lazy DFA's cache was cleared to make room
    std::uint32_t tailStops = 0;            // a rescan stopped where an earlier scan had died
    std::uint32_t accelerationStopped = 0;  // jumps over a state's bytes were too short to pay
    std::uint32_t characterJumps = 0;       // DFA states that jump over whole UTF-8 characters
    std::uint32_t looseGivenUp = 0;         // candidate places came too thick: the Pike VM alone
    std::uint32_t placesMarked = 0;         // one pass back marked where all matches begin
    std::uint32_t markingGaveUp = 0;        // that pass could not be finished
    std::uint32_t lookaheadPasses = 0;      // a lookahead's table over the whole text was built
    std::uint32_t boundedTooLong = 0;       // spans too long for the bounded backtracker's bits
    // Not a switch: the states lazy DFAs had to build for this text (none
    // where a cache kept from an earlier text had them all).
    std::uint32_t dfaStatesBuilt = 0;

    Counts& operator+=(const Counts& o);
    bool operator==(const Counts&) const = default;
};

inline Counts& Counts::operator+=(const Counts& o) {
    prefilterGivenUp += o.prefilterGivenUp;
    prefilterTriesLong += o.prefilterTriesLong;
    endingScansStopped += o.endingScansStopped;
    anchoredTriesStopped += o.anchoredTriesStopped;
    dfaGaveUp += o.dfaGaveUp;
    pikeAfterDfa += o.pikeAfterDfa;
    dfaCacheCleared += o.dfaCacheCleared;
    tailStops += o.tailStops;
    accelerationStopped += o.accelerationStopped;
    characterJumps += o.characterJumps;
    looseGivenUp += o.looseGivenUp;
    placesMarked += o.placesMarked;
    markingGaveUp += o.markingGaveUp;
    lookaheadPasses += o.lookaheadPasses;
    boundedTooLong += o.boundedTooLong;
    dfaStatesBuilt += o.dfaStatesBuilt;
    return *this;
}

// Scratch space and knowledge of one engine about one text, kept between the
// searches of that text.
struct Scratch {
    virtual ~Scratch() = default;
    // Readies this scratch for another text: forgets what it learned of the
    // last one and keeps what holds for any text (a DFA's states). False
    // where nothing of it is worth keeping; the cache then drops it.
    virtual bool forgetText() { return false; }
};

// A place in a Cache for one kind of scratch: an index handed out when a
// pattern's engines are made (Slots), so that a search finds its scratch by
// that index, and its type by the slot's.
template <class T>
struct Slot {
    std::uint32_t index = 0;
};

// Hands out the slots of one pattern's engines. A part that several engines
// share (a program's lookahead table) is asked for by that program, so that
// they all get the one slot.
class Slots {
public:
    template <class T>
    Slot<T> take() {
        return Slot<T>{next_++};
    }
    template <class T>
    Slot<T> shared(const void* part) {
        for (const auto& [p, index] : shared_)
            if (p == part) return Slot<T>{index};
        shared_.emplace_back(part, next_);
        return Slot<T>{next_++};
    }
    std::uint32_t count() const { return next_; }

private:
    std::uint32_t next_ = 0;
    std::vector<std::pair<const void*, std::uint32_t>> shared_;  // a few at most
};

// Everything the searches of one text keep between calls, made lazily: a
// search that needs nothing allocates nothing. One Cache serves one text
// and one pattern; searching another text (or the same text changed) takes
// a new Cache, or this one after nextText().
class Cache {
public:
    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    Cache(Cache&&) = default;
    Cache& operator=(Cache&&) = default;

    // The scratch kept in `slot`, made by `make` the first time.
    template <class T, class Make>
    T& get(Slot<T> slot, Make make) {
        if (slot.index >= slots_.size()) slots_.resize(slot.index + 1);
        std::unique_ptr<Scratch>& s = slots_[slot.index];
        if (!s) s = make();
        return static_cast<T&>(*s);
    }

    // The searches to come are of another text (or of this one changed):
    // what was learned of the last is forgotten, what holds for any text of
    // the pattern is kept, so that many small texts do not build the same
    // automaton states again each.
    void nextText() {
        for (std::unique_ptr<Scratch>& s : slots_)
            if (s && !s->forgetText()) s.reset();
        counts_ = Counts{};
        read_ = 0;
    }

    Counts& counts() { return counts_; }
    const Counts& counts() const { return counts_; }

    // How many bytes past its start the last search read, where the engine
    // that answered says so (a caller weighing tries against their cost
    // clears it first).
    void noteRead(std::size_t bytes) { read_ = bytes; }
    std::size_t read() const { return read_; }

private:
    std::vector<std::unique_ptr<Scratch>> slots_;
    Counts counts_;
    std::size_t read_ = 0;
};

class Matcher {
public:
    virtual ~Matcher() = default;
    // Capturing groups including group 0 (the whole match).
    virtual std::size_t groupCount() const = 0;
    // The first match that `input` allows, leftmost and then in the
    // pattern's order of preference. On success sets every span of
    // `captures` and returns true; otherwise leaves them as they were.
    virtual bool search(const Input& input, Cache& cache, Captures& captures) const = 0;
};

enum class Outcome : std::uint8_t { NoMatch, Match, GaveUp };

class Engine : public Matcher {
public:
    // The search of Matcher::search, except that the engine may give up
    // (GaveUp, `captures` untouched) where what it needs runs short. An
    // engine that finds no groups (givesGroups() false) sets group 0 only,
    // the others unset, whatever is wanted.
    virtual Outcome find(const Input& input, Cache& cache, Captures& captures) const = 0;
    virtual bool givesGroups() const { return true; }

    // The engine alone: where it would give up, or groups are wanted that it
    // cannot give, it refuses (EngineRefused) rather than hand the search on.
    // (An engine that never gives up may answer it directly.)
    bool search(const Input& input, Cache& cache, Captures& captures) const override {
        if (captures.wantsGroups() && !givesGroups()) throw EngineRefused("this engine finds no groups");
        switch (find(input, cache, captures)) {
            case Outcome::Match: return true;
            case Outcome::NoMatch: return false;
            case Outcome::GaveUp: break;
        }
        throw EngineRefused("this engine gave up on the search");
    }
};

}  // namespace rx

#endif
