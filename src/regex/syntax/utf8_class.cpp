#include "regex/syntax/utf8_class.h"

#include <algorithm>
#include <map>
#include <utility>

#include "regex/syntax/utf8.h"

namespace rx::utf8 {

namespace {

constexpr char32_t kLengthEnds[] = {0x7F, 0x7FF, 0xFFFF};

// A state's edges in their one form: a byte set per target, ordered by the
// smallest byte, so that equal states have equal edge lists.
std::vector<Automaton::Edge> canonical(const std::vector<std::pair<ByteSet, std::uint32_t>>& edges) {
    std::vector<Automaton::Edge> out;
    for (const auto& [bytes, to] : edges) {
        const std::uint32_t target = to;  // clang before 16 cannot capture a structured binding
        auto same = std::find_if(out.begin(), out.end(), [&](const Automaton::Edge& e) { return e.target == target; });
        if (same != out.end()) same->bytes.addSet(bytes);
        else out.push_back({bytes, target});
    }
    std::sort(out.begin(), out.end(),
              [](const Automaton::Edge& a, const Automaton::Edge& b) { return a.bytes.first() < b.bytes.first(); });
    return out;
}

// Equal states found by their edges, so that each is kept once.
class Register {
public:
    explicit Register(Automaton& a) : a_(a) {}

    std::uint32_t add(std::vector<Automaton::Edge> edges) {
        std::vector<std::uint64_t> key;
        key.reserve(edges.size() * 5);
        for (const Automaton::Edge& e : edges) {
            key.push_back(e.target);
            key.insert(key.end(), e.bytes.words().begin(), e.bytes.words().end());
        }
        auto [it, added] = known_.try_emplace(std::move(key), static_cast<std::uint32_t>(a_.states.size()));
        if (added) a_.states.push_back(std::move(edges));
        return it->second;
    }

private:
    Automaton& a_;
    std::map<std::vector<std::uint64_t>, std::uint32_t> known_;
};

ByteSet rangeSet(ByteRange r) {
    ByteSet s;
    s.addRange(r.lo, r.hi);
    return s;
}

// Sequences arrive in increasing order, so the ones that share a first
// part come together: the path of the last sequence is kept open (its
// nodes not yet in the register) and closed from the deepest node up as
// soon as a sequence leaves it. Closing a node registers it, merging it
// with an equal state: suffixes are shared, and the automaton is the
// smallest one (the incremental construction for sorted words).
Automaton forwards(const CodePointSet& set) {
    Automaton a;
    Register reg(a);
    struct Open {
        std::vector<std::pair<ByteSet, std::uint32_t>> edges;
        bool hasLast = false;
        ByteRange last{};  // leads to the next open node, or (deepest) to the accepting state
    };
    std::vector<Open> path(1);
    // Closes every node below depth `keep`, then turns the edge out of
    // node `keep` into a closed one.
    auto close = [&](std::size_t keep) {
        std::uint32_t target = Automaton::kAccept;
        while (path.size() > keep + 1) {
            Open& node = path.back();
            node.edges.push_back({rangeSet(node.last), target});
            target = reg.add(canonical(node.edges));
            path.pop_back();
        }
        Open& node = path[keep];
        if (node.hasLast) node.edges.push_back({rangeSet(node.last), target});
        node.hasLast = false;
    };
    for (const Sequence& s : sequences(set)) {
        std::size_t shared = 0;
        while (shared < path.size() && shared + 1 < static_cast<std::size_t>(s.length) && path[shared].hasLast &&
               path[shared].last == s.bytes[shared])
            ++shared;
        close(shared);
        path[shared].hasLast = true;
        path[shared].last = s.bytes[shared];
        for (int k = static_cast<int>(shared) + 1; k < s.length; ++k) {
            Open node;
            node.hasLast = true;
            node.last = s.bytes[k];
            path.push_back(std::move(node));
        }
    }
    close(0);
    a.start = reg.add(canonical(path[0].edges));
    return a;
}

// The forward automaton with every edge turned round: it reads the forms
// last byte first, from the forward accepting state (its start) to the
// forward start (its accepting state, which nothing led into, so nothing
// leaves it now). Not deterministic, since edges into one forward state
// may share bytes, but unambiguous: a byte string has at most one way
// through, the forward one read backwards. Made deterministic it would be
// the smallest reverse automaton (Brzozowski), but with about ten times the
// edges (\p{L}: 4413 against 607), and the lazy DFA makes it
// deterministic anyway, as it reads.
Automaton backwards(const Automaton& fwd) {
    const std::uint32_t n = static_cast<std::uint32_t>(fwd.states.size());
    // New numbers: the forward accepting state first, the start dropped.
    std::vector<std::uint32_t> id(n);
    std::uint32_t next = 1;
    for (std::uint32_t s = 0; s < n; ++s) id[s] = s == fwd.start ? Automaton::kAccept : next++;
    std::vector<std::vector<std::pair<ByteSet, std::uint32_t>>> edges(next);
    for (std::uint32_t s = 0; s < n; ++s)
        for (const Automaton::Edge& e : fwd.states[s])
            edges[e.target == Automaton::kAccept ? 0 : id[e.target]].push_back({e.bytes, id[s]});
    Automaton a;
    a.start = 0;
    for (const auto& list : edges) a.states.push_back(canonical(list));
    return a;
}

}  // namespace

std::vector<Sequence> sequences(const CodePointSet& set) {
    CodePointSet valid = set;
    valid.remove(kSurrogateFirst, kSurrogateLast);
    std::vector<Sequence> out;
    std::vector<CodePointRange> todo;
    for (const CodePointRange& r : valid.ranges()) {
        todo.push_back(r);
        while (!todo.empty()) {
            const CodePointRange c = todo.back();
            todo.pop_back();
            // Later parts are pushed first, so that parts come out in order.
            auto split = [&](char32_t firstEnd) {
                todo.push_back({firstEnd + 1, c.hi});
                todo.push_back({c.lo, firstEnd});
            };
            bool didSplit = false;
            for (char32_t end : kLengthEnds) {
                if (c.lo <= end && end < c.hi) {
                    split(end);
                    didSplit = true;
                    break;
                }
            }
            if (didSplit) continue;
            if (c.hi < 0x80) {
                Sequence s;
                s.length = 1;
                s.bytes[0] = {static_cast<unsigned char>(c.lo), static_cast<unsigned char>(c.hi)};
                out.push_back(s);
                continue;
            }
            // A byte position above the last one may vary only where every
            // position after it takes all its values.
            for (int i = 1; i < 4 && !didSplit; ++i) {
                const char32_t m = (char32_t{1} << (6 * i)) - 1;
                if ((c.lo & ~m) == (c.hi & ~m)) continue;
                if ((c.lo & m) != 0) {
                    split(c.lo | m);
                    didSplit = true;
                } else if ((c.hi & m) != m) {
                    split((c.hi & ~m) - 1);
                    didSplit = true;
                }
            }
            if (didSplit) continue;
            char lo[4], hi[4];
            Sequence s;
            s.length = encode(c.lo, lo);
            encode(c.hi, hi);
            for (int k = 0; k < s.length; ++k)
                s.bytes[k] = {static_cast<unsigned char>(lo[k]), static_cast<unsigned char>(hi[k])};
            out.push_back(s);
        }
    }
    return out;
}

Automaton automaton(const CodePointSet& set, bool reversed) {
    Automaton fwd = forwards(set);
    if (!reversed || fwd.states[fwd.start].empty()) return fwd;
    return backwards(fwd);
}

const std::vector<Sequence>& multiByteForms() {
    static const std::vector<Sequence> forms = sequences(CodePointSet(0x80, kMaxCodePoint));
    return forms;
}

}  // namespace rx::utf8
