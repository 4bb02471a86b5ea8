#include "regex/analysis.h"

#include <algorithm>

#include "regex/program.h"

namespace rx {

namespace {

// Everything reachable from the start without consuming, with what it meets.
void findFirstBytes(const Program& prog, Facts& f) {
    f.mayBeEmpty = false;
    std::vector<bool> seen(prog.insts.size(), false);
    std::vector<std::uint32_t> todo = {prog.start};
    while (!todo.empty()) {
        const std::uint32_t pc = todo.back();
        todo.pop_back();
        if (seen[pc]) continue;
        seen[pc] = true;
        const Inst& in = prog.insts[pc];
        if (in.op == Op::Byte) f.firstBytes.add(static_cast<unsigned char>(in.arg));
        else if (in.op == Op::Set) f.firstBytes.addSet(prog.sets[in.arg]);
        else if (in.op == Op::Accept || in.op == Op::Backref) f.mayBeEmpty = true;
        std::uint32_t next[2];
        const int count = epsilonSuccessors(in, next);
        todo.insert(todo.end(), next, next + count);
    }
}

// True when every way from the start meets `anchor` (^, or $ in a reversed
// program) before anything that could let a match begin elsewhere.
bool anchoredBy(const Program& prog, Op anchor) {
    std::vector<bool> seen(prog.insts.size(), false);
    std::vector<std::uint32_t> todo = {prog.start};
    while (!todo.empty()) {
        const std::uint32_t pc = todo.back();
        todo.pop_back();
        if (seen[pc]) continue;
        seen[pc] = true;
        const Inst& in = prog.insts[pc];
        if (in.op == anchor) continue;
        if (in.consumes() || in.op == Op::Accept || in.op == Op::Backref) return false;
        std::uint32_t next[2];
        const int count = epsilonSuccessors(in, next);
        todo.insert(todo.end(), next, next + count);
    }
    return true;
}

// Whether every way through the program that can match has ^ before its
// first byte or $ after its last. The ways that reach a byte without a ^
// (and all they lead to) must not reach the end from any byte without a $.
// A ^ after a byte never holds, so the ways through one are no matches.
bool atAnEdge(const Program& prog) {
    const std::size_t n = prog.insts.size();
    if (prog.hasBackrefs) return false;
    auto isWall = [](Op op) { return op == Op::TextBegin || op == Op::TextEnd; };
    // Where the end is reached from without consuming or passing ^ or $:
    // walked backwards from Accept over the epsilon moves, whose sources are
    // listed by target in one array (first[t] to first[t + 1]), so that a
    // program of a million instructions costs no million allocations.
    auto moves = [&](std::uint32_t pc, std::uint32_t next[2]) {
        const Inst& in = prog.insts[pc];
        return in.consumes() || isWall(in.op) ? 0 : epsilonSuccessors(in, next);
    };
    std::vector<std::uint32_t> first(n + 1, 0);
    for (std::uint32_t pc = 1; pc < n; ++pc) {
        std::uint32_t next[2];
        const int count = moves(pc, next);
        for (int i = 0; i < count; ++i) ++first[next[i] + 1];
    }
    for (std::size_t t = 0; t < n; ++t) first[t + 1] += first[t];
    std::vector<std::uint32_t> sources(first[n]);
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::uint32_t pc = 1; pc < n; ++pc) {
            std::uint32_t next[2];
            const int count = moves(pc, next);
            for (int i = 0; i < count; ++i) sources[fill[next[i]]++] = pc;
        }
    }
    std::vector<bool> endsBare(n, false);
    std::vector<std::uint32_t> todo;
    for (std::uint32_t pc = 1; pc < n; ++pc)
        if (prog.insts[pc].op == Op::Accept) todo.push_back(pc);
    while (!todo.empty()) {
        const std::uint32_t pc = todo.back();
        todo.pop_back();
        if (endsBare[pc]) continue;
        endsBare[pc] = true;
        todo.insert(todo.end(), sources.begin() + first[pc], sources.begin() + first[pc + 1]);
    }
    // From the start without ^: no way may end bare there (an empty match
    // with neither), and every byte reached, and all after it, must not
    // lead to a bare end.
    std::vector<bool> seen(n, false);
    std::vector<bool> after(n, false);
    std::vector<std::uint32_t> bytes;
    todo.assign(1, prog.start);
    while (!todo.empty()) {
        const std::uint32_t pc = todo.back();
        todo.pop_back();
        if (seen[pc]) continue;
        seen[pc] = true;
        const Inst& in = prog.insts[pc];
        if (in.op == Op::TextBegin) continue;
        if (endsBare[pc]) return false;
        if (in.consumes()) {
            bytes.push_back(pc);
            continue;
        }
        std::uint32_t next[2];
        const int count = epsilonSuccessors(in, next);
        todo.insert(todo.end(), next, next + count);
    }
    todo = bytes;
    while (!todo.empty()) {
        const std::uint32_t pc = todo.back();
        todo.pop_back();
        if (after[pc]) continue;
        after[pc] = true;
        const Inst& in = prog.insts[pc];
        if (in.consumes()) {
            if (endsBare[in.next]) return false;
            todo.push_back(in.next);
            continue;
        }
        std::uint32_t next[2];
        const int count = epsilonSuccessors(in, next);
        todo.insert(todo.end(), next, next + count);
    }
    return true;
}

AssertionSet findAssertions(const Program& prog) {
    AssertionSet a;
    for (std::size_t pc = 1; pc < prog.insts.size(); ++pc) {
        const Op op = prog.insts[pc].op;
        a.textBegin = a.textBegin || op == Op::TextBegin;
        a.textEnd = a.textEnd || op == Op::TextEnd;
        a.word = a.word || op == Op::WordBoundary || op == Op::NotWordBoundary;
    }
    return a;
}

ByteClasses findClasses(const Program& prog, const AssertionSet& assertions) {
    std::vector<ByteSet> sets = prog.sets;
    std::vector<unsigned char> bytes;
    for (std::size_t pc = 1; pc < prog.insts.size(); ++pc)
        if (prog.insts[pc].op == Op::Byte) bytes.push_back(static_cast<unsigned char>(prog.insts[pc].arg));
    if (assertions.word) sets.push_back(classes::word());
    return ByteClasses::splitting(sets, bytes);
}

LookaheadBody bodyOf(const Program& prog, std::uint32_t lookPc, std::vector<std::int32_t>& local) {
    LookaheadBody body;
    body.pc = lookPc;
    std::vector<std::uint32_t> todo = {prog.insts[lookPc].branch};
    while (!todo.empty()) {
        const std::uint32_t pc = todo.back();
        todo.pop_back();
        if (local[pc] >= 0) continue;
        local[pc] = static_cast<std::int32_t>(body.members.size());
        body.members.push_back(pc);
        const Inst& in = prog.insts[pc];
        if (in.op == Op::LookEnd) continue;
        if (in.consumes()) {
            todo.push_back(in.next);
            continue;
        }
        std::uint32_t next[2];
        const int count = epsilonSuccessors(in, next);
        todo.insert(todo.end(), next, next + count);
    }
    const std::size_t count = body.members.size();
    std::vector<std::vector<std::uint32_t>> predecessors(count);
    for (std::uint32_t u = 0; u < count; ++u) {
        const Inst& in = prog.insts[body.members[u]];
        if (in.consumes()) {
            body.consumers.push_back(u);
            body.consumerNext.push_back(static_cast<std::uint32_t>(local[in.next]));
            continue;
        }
        if (in.op == Op::LookEnd) body.end = u;
        if (in.op == Op::SaveBegin) body.groups.push_back(in.arg);
        if (in.op == Op::Lookahead) body.nested.push_back(in.arg);
        std::uint32_t next[2];
        const int k = epsilonSuccessors(in, next);
        for (int e = 0; e < k; ++e) predecessors[static_cast<std::size_t>(local[next[e]])].push_back(u);
    }
    body.start = static_cast<std::uint32_t>(local[prog.insts[lookPc].branch]);
    body.predecessorBegin.reserve(count + 1);
    for (const auto& p : predecessors) {
        body.predecessorBegin.push_back(static_cast<std::uint32_t>(body.predecessors.size()));
        body.predecessors.insert(body.predecessors.end(), p.begin(), p.end());
    }
    body.predecessorBegin.push_back(static_cast<std::uint32_t>(body.predecessors.size()));
    for (std::uint32_t pc : body.members) local[pc] = -1;  // `local` is reused for the next body
    return body;
}

std::vector<LookaheadBody> findLookaheadBodies(const Program& prog) {
    std::vector<LookaheadBody> bodies(prog.lookaheads);
    if (prog.lookaheads == 0) return bodies;
    std::vector<std::int32_t> local(prog.insts.size(), -1);
    for (std::uint32_t pc = 1; pc < prog.insts.size(); ++pc)
        if (prog.insts[pc].op == Op::Lookahead) bodies[prog.insts[pc].arg] = bodyOf(prog, pc, local);
    // A body that holds a lookahead sets the groups that one sets. A nested
    // lookahead is compiled after the one around it and so has a higher
    // index: going down the indices, inner bodies are complete first.
    for (std::size_t i = bodies.size(); i-- > 0;) {
        LookaheadBody& b = bodies[i];
        for (std::uint32_t inner : b.nested)
            b.groups.insert(b.groups.end(), bodies[inner].groups.begin(), bodies[inner].groups.end());
        std::sort(b.groups.begin(), b.groups.end());
        b.groups.erase(std::unique(b.groups.begin(), b.groups.end()), b.groups.end());
        b.setsGroups = !b.groups.empty();
    }
    return bodies;
}

// A short lookahead's truth table, or nothing when the body is not short.
// Any way through the body counts (a lookahead asks only whether one
// exists), so the repeat rule plays no part.
bool shortLookahead(const Program& prog, const LookaheadBody& body, std::uint32_t look, ShortLookahead& out) {
    std::vector<ByteSet> sets;
    for (std::uint32_t pc : body.members) {
        const Inst& in = prog.insts[pc];
        if (in.isAssertion() || in.op == Op::Lookahead || in.op == Op::Backref) return false;
        if (in.op == Op::Set) sets.push_back(prog.sets[in.arg]);
        if (in.op == Op::Byte) {
            ByteSet one;
            one.add(static_cast<unsigned char>(in.arg));
            sets.push_back(one);
        }
    }
    out.look = look;
    out.classes = ByteClasses::splitting(sets);
    const unsigned n = out.classes.count();
    out.matches.assign((n + 1) * (n + 1), false);
    // The instructions reached from `from` without reading; true when the
    // body's end is among them.
    std::vector<std::uint32_t> todo;
    std::vector<bool> seen(prog.insts.size(), false);
    std::vector<std::uint32_t> touched;
    auto close = [&](const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& consumers) {
        for (std::uint32_t pc : touched) seen[pc] = false;
        touched.clear();
        consumers.clear();
        bool end = false;
        todo = from;
        while (!todo.empty()) {
            const std::uint32_t pc = todo.back();
            todo.pop_back();
            if (seen[pc]) continue;
            seen[pc] = true;
            touched.push_back(pc);
            const Inst& in = prog.insts[pc];
            if (in.op == Op::LookEnd) end = true;
            else if (in.consumes()) consumers.push_back(pc);
            else {
                std::uint32_t next[2];
                const int count = epsilonSuccessors(in, next);
                todo.insert(todo.end(), next, next + count);
            }
        }
        return end;
    };
    auto step = [&](const std::vector<std::uint32_t>& consumers, unsigned cls) {
        std::vector<std::uint32_t> next;
        const unsigned char b = out.classes.representative(cls);
        for (std::uint32_t pc : consumers)
            if (prog.matches(prog.insts[pc], b)) next.push_back(prog.insts[pc].next);
        return next;
    };
    std::vector<std::uint32_t> c0, c1, c2;
    unsigned width = 0;
    const bool empty = close({body.members[body.start]}, c0);
    for (unsigned a = 0; a <= n; ++a) {
        for (unsigned b = 0; b <= n; ++b) {
            bool holds = empty;
            if (!holds && a < n && !c0.empty()) {
                width = std::max(width, 1u);
                holds = close(step(c0, a), c1);
                if (!holds && b < n && !c1.empty()) {
                    width = 2;
                    holds = close(step(c1, b), c2);
                    if (!holds && !c2.empty()) return false;  // reads a third byte
                }
            }
            out.matches[a * (n + 1) + b] = holds;
        }
    }
    out.width = width;
    return true;
}

// Tarjan's strongly connected components with an explicit stack. A component
// is finished only after every component it reaches, so its reach can be
// summed up at once.
WalkReach findReach(const Program& prog) {
    WalkReach w;
    const std::size_t n = prog.insts.size();
    w.event.assign(n, 0);
    std::uint32_t events = 0;
    for (std::size_t pc = 1; pc < n; ++pc)
        if (prog.insts[pc].consumes()) w.event[pc] = events++;
    const std::uint32_t target = events++;
    for (std::size_t pc = 1; pc < n; ++pc) {
        const Op op = prog.insts[pc].op;
        if (op == Op::Accept || op == Op::LookEnd) w.event[pc] = target;
    }
    w.words = (events + 63) / 64;

    constexpr std::uint32_t unvisited = 0xFFFFFFFFu;
    std::vector<std::uint32_t> order(n, unvisited), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::uint32_t> members;
    struct Call {
        std::uint32_t v;
        int edge;
    };
    std::vector<Call> calls;
    w.component.assign(n, 0);
    std::uint32_t counter = 0;
    std::uint32_t components = 0;
    for (std::uint32_t root = 1; root < n; ++root) {
        if (order[root] != unvisited) continue;
        calls.push_back({root, 0});
        order[root] = low[root] = counter++;
        members.push_back(root);
        onStack[root] = true;
        while (!calls.empty()) {
            Call& call = calls.back();
            const std::uint32_t v = call.v;
            std::uint32_t next[2];
            const int count = epsilonSuccessors(prog.insts[v], next);
            if (call.edge < count) {
                const std::uint32_t u = next[call.edge++];
                if (order[u] == unvisited) {
                    order[u] = low[u] = counter++;
                    members.push_back(u);
                    onStack[u] = true;
                    calls.push_back({u, 0});
                } else if (onStack[u]) {
                    low[v] = std::min(low[v], order[u]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) low[calls.back().v] = std::min(low[calls.back().v], low[v]);
            if (low[v] != order[v]) continue;
            // v roots a component: its members sit on top of the stack.
            const std::uint32_t c = components++;
            w.reach.resize(static_cast<std::size_t>(components) * w.words, 0);
            std::uint64_t* r = w.reach.data() + static_cast<std::size_t>(c) * w.words;
            std::size_t first = members.size();
            do {
                --first;
                onStack[members[first]] = false;
                w.component[members[first]] = c;
            } while (members[first] != v);
            for (std::size_t i = first; i < members.size(); ++i) {
                const std::uint32_t u = members[i];
                const Inst& in = prog.insts[u];
                if (in.consumes() || in.op == Op::Accept || in.op == Op::LookEnd)
                    r[w.event[u] >> 6] |= std::uint64_t{1} << (w.event[u] & 63);
                std::uint32_t succ[2];
                const int k = epsilonSuccessors(in, succ);
                for (int e = 0; e < k; ++e) {
                    const std::uint32_t cu = w.component[succ[e]];
                    if (cu == c) continue;
                    const std::uint64_t* ru = w.reach.data() + static_cast<std::size_t>(cu) * w.words;
                    for (std::size_t i2 = 0; i2 < w.words; ++i2) r[i2] |= ru[i2];
                }
            }
            members.resize(first);
        }
    }
    return w;
}

// The byte strings that matches begin with, found by following the program
// from the start one byte at a time, every way at once (the repeat rule and
// the assertions are ignored: more ways give more strings, and every match
// still begins with one of them). A way stops at Accept, at a class of many
// bytes, at anything it cannot read through, or at kMaxPrefix bytes; if the
// strings grow too many, shorter ones are kept instead.
constexpr std::size_t kMaxPrefix = 8;
constexpr std::size_t kMaxPrefixes = 48;
constexpr int kMaxClassBranch = 6;  // a set of more bytes ends the strings

std::vector<std::string> findPrefixes(const Program& prog) {
    std::vector<std::string> done;
    // One level: its strings, and the instructions each has reached, as
    // links (string, instruction) in the order they were found. A short
    // pattern is compiled in a few microseconds, so the buffers are reused
    // from level to level rather than made anew for every string.
    std::vector<std::string> strings = {""}, nextStrings;
    std::vector<std::uint32_t> owners = {0}, pcs = {prog.start}, nextOwners, nextPcs;
    std::vector<std::uint32_t> first, grouped, todo;
    std::vector<std::uint32_t> seen(prog.insts.size(), 0);
    std::uint32_t stamp = 0;
    for (std::size_t length = 0;; ++length) {
        nextStrings.clear();
        nextOwners.clear();
        nextPcs.clear();
        bool overflow = false;
        auto extend = [&](const std::string& s, unsigned char b, std::uint32_t pc) {
            if (nextStrings.size() > 4 * kMaxPrefixes) {
                overflow = true;
                return;
            }
            std::uint32_t j = 0;
            while (j < nextStrings.size() &&
                   !(nextStrings[j].size() == s.size() + 1 && nextStrings[j].back() == static_cast<char>(b) &&
                     nextStrings[j].compare(0, s.size(), s) == 0))
                ++j;
            if (j == nextStrings.size()) {
                nextStrings.push_back(s);
                nextStrings.back().push_back(static_cast<char>(b));
            }
            nextOwners.push_back(j);
            nextPcs.push_back(pc);
        };
        // Each string's instructions together, in the order they were found.
        first.assign(strings.size() + 1, 0);
        for (std::uint32_t o : owners) ++first[o + 1];
        for (std::size_t i = 0; i < strings.size(); ++i) first[i + 1] += first[i];
        grouped.resize(pcs.size());
        {
            todo.assign(first.begin(), first.end() - 1);  // (as fill positions)
            for (std::size_t k = 0; k < pcs.size(); ++k) grouped[todo[owners[k]]++] = pcs[k];
        }
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const std::string& str = strings[i];
            // The epsilon closure of this string's instructions.
            ++stamp;
            todo.assign(grouped.begin() + first[i], grouped.begin() + first[i + 1]);
            bool stops = false;
            while (!todo.empty() && !stops) {
                const std::uint32_t pc = todo.back();
                todo.pop_back();
                if (seen[pc] == stamp) continue;
                seen[pc] = stamp;
                const Inst& in = prog.insts[pc];
                if (in.op == Op::Byte) {
                    extend(str, static_cast<unsigned char>(in.arg), in.next);
                } else if (in.op == Op::Set) {
                    const ByteSet& set = prog.sets[in.arg];
                    if (set.count() > kMaxClassBranch) {
                        stops = true;
                    } else {
                        for (unsigned b = 0; b < 256; ++b)
                            if (set.contains(static_cast<unsigned char>(b)))
                                extend(str, static_cast<unsigned char>(b), in.next);
                    }
                } else if (in.op == Op::Accept || in.op == Op::Backref) {
                    stops = true;
                } else {
                    std::uint32_t succ[2];
                    const int count = epsilonSuccessors(in, succ);
                    todo.insert(todo.end(), succ, succ + count);
                }
            }
            if (stops) done.push_back(str);
        }
        // A string that ends here makes every longer one with it as prefix
        // redundant; one that is empty makes the whole set useless.
        for (const std::string& d : done)
            if (d.empty()) return {};
        if (nextStrings.empty()) break;
        if (length + 1 == kMaxPrefix || overflow || done.size() + nextStrings.size() > kMaxPrefixes) {
            if (overflow || done.size() + nextStrings.size() > kMaxPrefixes) {
                // Too many: the strings as they were one byte ago will do.
                for (std::string& f : strings) done.push_back(std::move(f));
            } else {
                for (std::string& n : nextStrings) done.push_back(std::move(n));
            }
            break;
        }
        strings.swap(nextStrings);
        owners.swap(nextOwners);
        pcs.swap(nextPcs);
    }
    for (const std::string& d : done)
        if (d.empty()) return {};
    std::sort(done.begin(), done.end());
    done.erase(std::unique(done.begin(), done.end()), done.end());
    // Keep only strings no other string is a prefix of: sorted, a prefix
    // comes right before the strings it begins.
    std::vector<std::string> kept;
    for (const std::string& d : done)
        if (kept.empty() || d.compare(0, kept.back().size(), kept.back()) != 0) kept.push_back(d);
    return kept;
}

// The bytes a match can read at each of its first offsets, every way at
// once (the repeat rule and all assertions but ^ ignored: more ways give
// more bytes). Ways through ^ are left out, since they match only at offset
// 0; whether there are any is noted. The sets stop at the first offset where
// a match can end, or where a backreference could read anything.
constexpr std::size_t kMaxDepth = 8;

void findBytesAt(const Program& prog, Facts& f) {
    std::vector<std::uint32_t> seen(prog.insts.size(), 0);
    std::uint32_t stamp = 0;
    std::vector<std::uint32_t> frontier = {prog.start}, next, todo;
    f.bytesAt.reserve(kMaxDepth);
    for (std::size_t depth = 0; depth < kMaxDepth && !frontier.empty(); ++depth) {
        ++stamp;
        ByteSet bytes;
        next.clear();
        todo.assign(frontier.begin(), frontier.end());
        bool ends = false;
        while (!todo.empty()) {
            const std::uint32_t pc = todo.back();
            todo.pop_back();
            if (seen[pc] == stamp) continue;
            seen[pc] = stamp;
            const Inst& in = prog.insts[pc];
            if (in.op == Op::TextBegin) {
                if (depth == 0) f.beginsWithCaret = true;
                continue;  // at offset 0 only, or (deeper) never
            }
            if (in.op == Op::Accept || in.op == Op::Backref) {
                ends = true;
                continue;
            }
            if (in.consumes()) {
                if (in.op == Op::Byte) bytes.add(static_cast<unsigned char>(in.arg));
                else bytes.addSet(prog.sets[in.arg]);
                next.push_back(in.next);
                continue;
            }
            std::uint32_t succ[2];
            const int count = epsilonSuccessors(in, succ);
            todo.insert(todo.end(), succ, succ + count);
        }
        if (ends) break;
        f.bytesAt.push_back(bytes);
        frontier.swap(next);
    }
}

}  // namespace

Facts analyze(const Program& prog) {
    Facts f;
    findFirstBytes(prog, f);
    f.anchoredAtStart = anchoredBy(prog, Op::TextBegin);
    f.anchoredAtTextEnd = anchoredBy(prog, Op::TextEnd);
    f.atAnEdge = atAnEdge(prog);
    f.assertions = findAssertions(prog);
    f.classes = findClasses(prog, f.assertions);
    f.lookaheadBodies = findLookaheadBodies(prog);
    f.shortIndex.assign(prog.lookaheads, -1);
    for (std::uint32_t l = 0; l < prog.lookaheads; ++l) {
        ShortLookahead s;
        if (!shortLookahead(prog, f.lookaheadBodies[l], l, s)) continue;
        f.shortIndex[l] = static_cast<int>(f.shortLookaheads.size());
        f.shortLookaheads.push_back(std::move(s));
    }
    if (prog.hasEmptyLoops) f.reach = findReach(prog);
    f.prefixes = findPrefixes(prog);
    findBytesAt(prog, f);
    return f;
}

}  // namespace rx
