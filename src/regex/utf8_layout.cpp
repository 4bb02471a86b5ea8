/*
 * Lays out each class's UTF-8 automaton as Program instructions. The constructor takes one
 * automaton per class, from a process-wide cache for big classes, and counts the instructions a
 * copy of it takes. emit then writes a copy with each state's first instruction at a precomputed
 * offset, so an edge can point forward to a state not yet written. setIndex shares byte sets
 * across every copy a layout emits, keyed on the set's words and mapped to their place in
 * prog.sets.
 */
#include "regex/utf8_layout.h"

#include <algorithm>
#include <mutex>

namespace rx {

namespace {

// Smaller classes are built afresh each time: it costs less than a lookup.
constexpr std::size_t kCachedFromRanges = 16;
constexpr std::size_t kCacheSize = 64;

// Classes under 16 ranges are built fresh. The key holds the range list and the direction, so the
// forward and reversed automata of one set are separate entries.
std::shared_ptr<const utf8::Automaton> automatonOf(const CodePointSet& set, bool reversed) {
    if (set.ranges().size() < kCachedFromRanges)
        return std::make_shared<const utf8::Automaton>(utf8::automaton(set, reversed));
    using Key = std::pair<std::vector<CodePointRange>, bool>;
    struct Less {
        bool operator()(const Key& a, const Key& b) const {
            // CodePointRange has only ==, so the ranges are ordered by lo and then hi.
            if (a.second != b.second) return a.second < b.second;
            return std::lexicographical_compare(
                a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                [](const CodePointRange& x, const CodePointRange& y) { return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi; });
        }
    };
    static std::mutex lock;
    static std::map<Key, std::shared_ptr<const utf8::Automaton>, Less> cache;
    Key key{set.ranges(), reversed};
    {
        const std::lock_guard<std::mutex> hold(lock);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    // The build runs outside the lock, so two threads may build the same set. emplace keeps
    // whichever entry arrived first, and the later thread returns its own copy.
    auto built = std::make_shared<const utf8::Automaton>(utf8::automaton(set, reversed));
    const std::lock_guard<std::mutex> hold(lock);
    // At 64 entries the whole cache is dropped rather than trimmed.
    if (cache.size() >= kCacheSize) cache.clear();  // a new set of rules, most likely
    cache.emplace(std::move(key), built);
    return built;
}

std::size_t stateSize(const std::vector<utf8::Automaton::Edge>& edges) {
    // n edges take n - 1 Alts plus n consuming instructions, so 3 edges take 5. A state with no
    // edges takes one instruction.
    return edges.empty() ? 1 : 2 * edges.size() - 1;
}

}  // namespace

Utf8Layout::Utf8Layout(const std::vector<CodePointSet>& classes, bool reversed) {
    automata_.reserve(classes.size());
    for (const CodePointSet& c : classes) {
        automata_.push_back(automatonOf(c, reversed));
        std::size_t n = 0;
        for (const auto& edges : automata_.back()->states) n += stateSize(edges);
        sizes_.push_back(n);
    }
}

std::uint32_t Utf8Layout::setIndex(const ByteSet& s, Program& prog) {
    // try_emplace proposes the next free index but keeps the earlier one if these words were met
    // before, and only a new set is pushed.
    auto [it, added] = sets_.try_emplace(s.words(), static_cast<std::uint32_t>(prog.sets.size()));
    if (added) prog.sets.push_back(s);
    return it->second;
}

std::uint32_t Utf8Layout::emit(std::uint32_t c, Program& prog, std::uint32_t next) {
    const utf8::Automaton& a = *automata_[c];
    const std::uint32_t base = static_cast<std::uint32_t>(prog.insts.size());
    std::vector<std::uint32_t> entry(a.states.size());
    std::uint32_t at = base;
    // First pass: each state's entry is the running total of stateSize, which must match what the
    // second pass pushes, or edges would land mid-state.
    for (std::size_t s = 0; s < a.states.size(); ++s) {
        entry[s] = at;
        at += static_cast<std::uint32_t>(stateSize(a.states[s]));
    }
    auto targetPc = [&](std::uint32_t t) { return t == utf8::Automaton::kAccept ? next : entry[t]; };
    auto consume = [&](const utf8::Automaton::Edge& e) {
        // A one-byte edge is a Byte instruction carrying that byte; a wider edge is a Set carrying
        // the set's index.
        Inst in{e.bytes.count() == 1 ? Op::Byte : Op::Set};
        in.arg = e.bytes.count() == 1 ? e.bytes.first() : setIndex(e.bytes, prog);
        in.next = targetPc(e.target);
        prog.insts.push_back(in);
    };
    for (const auto& edges : a.states) {
        if (edges.empty()) {
            // A Set over the empty ByteSet matches no byte, so a way reaching this state ends here
            // and next is never taken.
            Inst none{Op::Set};
            none.arg = setIndex(ByteSet(), prog);
            none.next = next;
            prog.insts.push_back(none);
            continue;
        }
        // Example: edges a, b and c at pc 10 become 10 Alt(branch 11, next 12), 11 a, 12
        // Alt(branch 13, next 14), 13 b, 14 c.
        for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
            const std::uint32_t alt = static_cast<std::uint32_t>(prog.insts.size());
            Inst in{Op::Alt};
            in.branch = alt + 1;
            // The next Alt, or the last edge's instruction.
            in.next = alt + 2;
            prog.insts.push_back(in);
            consume(edges[e]);
        }
        consume(edges.back());
    }
    // The start state need not be state 0, so the copy may begin after base.
    return entry[a.start];
}

}  // namespace rx
