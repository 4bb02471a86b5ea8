#include "regex/analysis.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>

#include "regex/dfa_accel.h"
#include "regex/look.h"
#include "regex/matcher.h"
#include "regex/program.h"
#include "regex/tuning.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rx {

namespace {

// The first offset in [from, stop) whose byte equals the one after it, or
// `stop` (the byte after stop - 1 must exist).
std::size_t nextEqualBytes(const unsigned char* bytes, std::size_t from, std::size_t stop) {
    std::size_t at = from;
#if defined(__SSE2__)
    for (; at + 16 <= stop; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, w)));
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; at < stop; ++at)
        if (bytes[at] == bytes[at + 1]) return at;
    return stop;
}

// True when every way from the start meets `anchor` (^, or $ in a reversed
// program) before anything that could let a match begin elsewhere.
bool anchoredBy(const Program& prog, Walker& walker, Op anchor) {
    return walker.run(prog.start, [&](std::uint32_t pc) {
        const Inst& in = prog.insts[pc];
        if (in.op == anchor) return Walk::Stop;
        if (in.consumes() || in.op == Op::Accept || in.op == Op::Backref) return Walk::Quit;
        return Walk::Epsilon;
    });
}

// Whether every way through the program that can match has ^ before its
// first byte or $ after its last. The ways that reach a byte without a ^
// (and all they lead to) must not reach the end from any byte without a $.
// A ^ after a byte never holds, so the ways through one are no matches.
bool atAnEdge(const Program& prog, Walker& walker) {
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
    std::vector<std::uint32_t> accepts;
    for (std::uint32_t pc = 1; pc < n; ++pc)
        if (prog.insts[pc].op == Op::Accept) accepts.push_back(pc);
    std::vector<bool> endsBare(n, false);
    walker.run(accepts.data(), accepts.size(), [&](std::uint32_t pc) {
        endsBare[pc] = true;
        for (std::uint32_t i = first[pc]; i < first[pc + 1]; ++i) walker.push(sources[i]);
        return Walk::Stop;
    });
    // From the start without ^: no way may end bare there (an empty match
    // with neither), and every byte reached, and all after it, must not
    // lead to a bare end.
    std::vector<std::uint32_t> bytes;
    const bool clean = walker.run(prog.start, [&](std::uint32_t pc) {
        const Inst& in = prog.insts[pc];
        if (in.op == Op::TextBegin) return Walk::Stop;
        if (endsBare[pc]) return Walk::Quit;
        if (in.consumes()) {
            bytes.push_back(pc);
            return Walk::Stop;
        }
        return Walk::Epsilon;
    });
    if (!clean) return false;
    return walker.run(bytes.data(), bytes.size(), [&](std::uint32_t pc) {
        const Inst& in = prog.insts[pc];
        if (in.consumes()) return endsBare[in.next] ? Walk::Quit : Walk::Next;
        return Walk::Epsilon;
    });
}

AssertionSet findAssertions(const Program& prog) {
    AssertionSet a;
    for (std::size_t pc = 1; pc < prog.insts.size(); ++pc) {
        const Op op = prog.insts[pc].op;
        a.textBegin = a.textBegin || op == Op::TextBegin;
        a.textEnd = a.textEnd || op == Op::TextEnd;
        a.word = a.word || op == Op::WordBoundary || op == Op::NotWordBoundary;
        a.charWord = a.charWord || op == Op::UnicodeWordBoundary || op == Op::NotUnicodeWordBoundary;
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

LookaheadBody bodyOf(const Program& prog, Walker& walker, std::uint32_t lookPc, std::vector<std::int32_t>& local) {
    LookaheadBody body;
    body.pc = lookPc;
    walker.run(prog.insts[lookPc].branch, [&](std::uint32_t pc) {
        local[pc] = static_cast<std::int32_t>(body.members.size());
        body.members.push_back(pc);
        const Inst& in = prog.insts[pc];
        if (in.op == Op::LookEnd) return Walk::Stop;
        return in.consumes() ? Walk::Next : Walk::Epsilon;
    });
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

std::vector<LookaheadBody> findLookaheadBodies(const Program& prog, Walker& walker) {
    std::vector<LookaheadBody> bodies(prog.lookaheads);
    if (prog.lookaheads == 0) return bodies;
    std::vector<std::int32_t> local(prog.insts.size(), -1);
    for (std::uint32_t pc = 1; pc < prog.insts.size(); ++pc)
        if (prog.insts[pc].op == Op::Lookahead) bodies[prog.insts[pc].arg] = bodyOf(prog, walker, pc, local);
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
bool shortLookahead(const Program& prog, Walker& walker, const LookaheadBody& body, std::uint32_t look,
                    ShortLookahead& out) {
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
    out.matches.assign((n + 1) * (n + 1), 0);
    // The instructions reached from `from` without reading; true when the
    // body's end is among them.
    auto close = [&](const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& consumers) {
        consumers.clear();
        bool end = false;
        walker.run(from.data(), from.size(), [&](std::uint32_t pc) {
            const Inst& in = prog.insts[pc];
            if (in.op == Op::LookEnd) {
                end = true;
                return Walk::Stop;
            }
            if (in.consumes()) {
                consumers.push_back(pc);
                return Walk::Stop;
            }
            return Walk::Epsilon;
        });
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

// A short lookahead's wider form (WideBody), by subset construction from
// the body's first instruction; false when the body holds a backreference
// or a lookahead that is not short (`found` holds those decided so far),
// asks too many lookaheads, can read more than kMaxWideBytes bytes, or
// would take more than kMaxWideStates states or more entries than are left
// of the program's `budget` (which it then takes them from). A state is kept apart by how
// many bytes it has read, so the automaton has no loop and every walk of
// it ends within kMaxWideBytes + 1 steps. As with the truth table, any way
// through the body counts, so the repeat rule plays no part.
bool wideLookahead(const Program& prog, Walker& walker, const LookaheadBody& body, std::uint32_t look,
                   const std::vector<std::optional<ShortLookahead>>& found, std::size_t& budget,
                   ShortLookahead& out) {
    std::vector<ByteSet> sets;
    std::vector<unsigned char> bytes;
    bool word = false;
    bool charWord = false;
    bool caret = false;
    for (std::uint32_t pc : body.members) {
        const Inst& in = prog.insts[pc];
        if (in.op == Op::Backref) return false;
        if (in.op == Op::Lookahead && !found[in.arg]) return false;
        if (in.op == Op::WordBoundary || in.op == Op::NotWordBoundary) word = true;
        // Word-ness over characters needs more than the byte before: a
        // step that meets such a boundary asks look.h, as it asks a nested
        // lookahead.
        if (in.op == Op::UnicodeWordBoundary || in.op == Op::NotUnicodeWordBoundary) charWord = true;
        if (in.op == Op::TextBegin) caret = true;
        if (in.op == Op::Set) sets.push_back(prog.sets[in.arg]);
        if (in.op == Op::Byte) bytes.push_back(static_cast<unsigned char>(in.arg));
    }
    if (body.nested.size() + charWord > tuning::kMaxWideNested) return false;
    if (word) sets.push_back(classes::word());
    auto w = std::make_shared<WideBody>();
    w->classes = ByteClasses::splitting(sets, bytes);
    const unsigned n = w->classes.count();
    w->symbols = n + 1;
    w->nested = body.nested;
    w->charWord = charWord;
    const unsigned boundaryBit = static_cast<unsigned>(w->nested.size());
    const unsigned answers = 1u << (w->nested.size() + charWord);
    const std::size_t row = static_cast<std::size_t>(w->symbols) * answers;

    struct State {
        std::vector<std::uint32_t> pcs;  // sorted
        bool leftWord;
        bool atStart;
        unsigned depth;  // bytes read
    };
    std::vector<State> states;
    std::vector<bool> asks;
    std::unordered_map<std::string, std::uint32_t> index;
    std::string key;
    // Entries are state numbers until the end, then rows.
    std::vector<std::uint32_t>& next = w->next;
    // The state's number, or -1 past the cap.
    auto intern = [&](State st) -> std::int64_t {
        key.assign(1, static_cast<char>(st.leftWord * 2 + st.atStart));
        key.append(reinterpret_cast<const char*>(&st.depth), sizeof st.depth);
        key.append(reinterpret_cast<const char*>(st.pcs.data()), st.pcs.size() * sizeof(std::uint32_t));
        const auto it = index.find(key);
        if (it != index.end()) return it->second;
        if (states.size() >= tuning::kMaxWideStates || next.size() + row > budget) return -1;
        const auto id = static_cast<std::uint32_t>(states.size());
        index.emplace(key, id);
        states.push_back(std::move(st));
        next.resize(next.size() + row, WideBody::kReject);
        asks.push_back(false);
        return id;
    };
    const std::uint32_t first = body.members[body.start];
    const State starts[3] = {{{first}, false, caret, 0}, {{first}, false, false, 0}, {{first}, word, false, 0}};
    for (int i = 0; i < 3; ++i) {
        const std::int64_t id = intern(starts[i]);
        if (id < 0) return false;
        w->start[i] = static_cast<std::uint32_t>(id);
    }
    unsigned width = 0;
    // What follows a state's position: the text's end, a byte that is no
    // word byte, a word byte.
    std::vector<std::uint32_t> consumers[3], stepped;
    bool accepts[3];
    for (std::size_t id = 0; id < states.size(); ++id) {
        const State st = states[id];  // (interning moves the states)
        width = std::max(width, st.depth + 1);
        bool asked = false;
        for (unsigned a = 0; a < answers && (a == 0 || asked); ++a) {
            for (unsigned what = 0; what < 3; ++what) {
                LookAround around;
                around.atStart = st.atStart;
                around.leftWord = st.leftWord;
                around.atEnd = what == 0;
                around.rightWord = what == 2;
                consumers[what].clear();
                bool end = false;
                walker.run(st.pcs.data(), st.pcs.size(), [&](std::uint32_t pc) {
                    const Inst& in = prog.insts[pc];
                    if (in.op == Op::LookEnd) {
                        end = true;
                        return Walk::Quit;
                    }
                    if (in.consumes()) {
                        consumers[what].push_back(pc);
                        return Walk::Stop;
                    }
                    if (in.op == Op::UnicodeWordBoundary || in.op == Op::NotUnicodeWordBoundary) {
                        asked = true;
                        // The character after may take four bytes.
                        width = std::max(width, st.depth + 4);
                        const bool boundary = ((a >> boundaryBit) & 1) != 0;
                        return boundary == (in.op == Op::UnicodeWordBoundary) ? Walk::Epsilon : Walk::Stop;
                    }
                    if (in.isAssertion()) return holds(in.op, around) ? Walk::Epsilon : Walk::Stop;
                    if (in.op == Op::Lookahead) {
                        asked = true;
                        const std::size_t k = static_cast<std::size_t>(
                            std::find(w->nested.begin(), w->nested.end(), in.arg) - w->nested.begin());
                        width = std::max(width, st.depth + found[in.arg]->width);
                        return (((a >> k) & 1) != 0) != in.negative ? Walk::Epsilon : Walk::Stop;
                    }
                    return Walk::Epsilon;
                });
                accepts[what] = end;
            }
            const std::size_t at = id * row + a * w->symbols;
            for (unsigned sym = 0; sym <= n; ++sym) {
                const unsigned char b = sym < n ? w->classes.representative(sym) : 0;
                const bool wordByte = sym < n && word && isWordByte(b);
                const unsigned what = sym == n ? 0 : wordByte ? 2 : 1;
                if (accepts[what]) {
                    next[at + sym] = WideBody::kAccept;
                    continue;
                }
                if (sym == n) continue;  // the text ends: kReject
                stepped.clear();
                for (std::uint32_t pc : consumers[what])
                    if (prog.matches(prog.insts[pc], b)) stepped.push_back(prog.insts[pc].next);
                if (stepped.empty()) continue;
                if (st.depth + 1 > tuning::kMaxWideBytes) return false;
                std::sort(stepped.begin(), stepped.end());
                stepped.erase(std::unique(stepped.begin(), stepped.end()), stepped.end());
                const std::int64_t to = intern(State{stepped, wordByte, false, st.depth + 1});
                if (to < 0) return false;
                next[at + sym] = static_cast<std::uint32_t>(to);
            }
        }
        asks[id] = asked;
    }
    if (width > tuning::kMaxWideBytes + 1) return false;
    w->maybe.assign(n, 0);
    for (const std::uint32_t id : w->start)
        for (unsigned a = 0; a < (asks[id] ? answers : 1u); ++a)
            for (unsigned sym = 0; sym < n; ++sym)
                if (next[id * row + a * w->symbols + sym] != WideBody::kReject) w->maybe[sym] = 1;
    // State numbers to rows.
    auto entry = [&](std::uint32_t id) {
        return static_cast<std::uint32_t>(id * row) | (asks[id] ? WideBody::kAsks : 0);
    };
    for (std::uint32_t& e : next)
        if (e < WideBody::kReject) e = entry(e);
    for (std::uint32_t& e : w->start) e = entry(e);
    w->states = states.size();
    budget -= next.size();
    out.look = look;
    out.width = width;
    out.wide = std::move(w);
    return true;
}

// Which lookaheads are short: the truth table where it will do, else the
// wider form. A body's nested lookaheads are decided before it, a round
// for each level of nesting (a nested lookahead that is long makes the
// one around it long). Not the wider form for a positive lookahead that
// ends the pattern: the loose search reads it as pattern, and then finds
// where matches end by what they must end with (`\w+(?= že\W)` is found
// by ` že`, where an automaton would read every byte). Ending the pattern:
// a way from it to the end reads nothing and passes no assertion, which a
// reversed program sees as a way from its start to it; so both programs
// of a pattern find the same lookaheads short.
void findShortLookaheads(const Program& prog, Walker& walker, Facts& f) {
    const std::size_t count = prog.lookaheads;
    std::vector<bool> endsPattern(count, false);
    auto bare = [&](const Inst& in) { return !in.consumes() && !in.isAssertion() && in.op != Op::Lookahead; };
    if (prog.reversed) {
        walker.run(prog.start, [&](std::uint32_t pc) {
            const Inst& in = prog.insts[pc];
            if (in.op == Op::Lookahead && !in.negative) endsPattern[in.arg] = true;
            return bare(in) ? Walk::Epsilon : Walk::Stop;
        });
    } else {
        for (std::uint32_t pc = 1; pc < prog.insts.size(); ++pc) {
            const Inst& look = prog.insts[pc];
            if (look.op != Op::Lookahead || look.negative) continue;
            endsPattern[look.arg] = !walker.run(look.next, [&](std::uint32_t at) {
                const Inst& in = prog.insts[at];
                if (in.op == Op::Accept) return Walk::Quit;
                return bare(in) ? Walk::Epsilon : Walk::Stop;
            });
        }
    }
    std::vector<std::optional<ShortLookahead>> found(count);
    std::vector<bool> decided(count, false);
    std::size_t budget = tuning::kMaxWideEntries;
    for (bool progress = true; progress;) {
        progress = false;
        for (std::uint32_t l = 0; l < count; ++l) {
            if (decided[l]) continue;
            const LookaheadBody& body = f.lookaheadBodies[l];
            if (!std::all_of(body.nested.begin(), body.nested.end(), [&](std::uint32_t k) { return decided[k]; }))
                continue;
            decided[l] = true;
            progress = true;
            ShortLookahead s;
            if (shortLookahead(prog, walker, body, l, s) ||
                (!endsPattern[l] && wideLookahead(prog, walker, body, l, found, budget, s)))
                found[l] = std::move(s);
        }
    }
    f.shortIndex.assign(count, -1);
    for (std::uint32_t l = 0; l < count; ++l) {
        if (!found[l]) continue;
        f.shortIndex[l] = static_cast<int>(f.shortLookaheads.size());
        f.shortLookaheads.push_back(std::move(*found[l]));
    }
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

std::vector<std::string> findPrefixes(const Program& prog, Walker& walker) {
    std::vector<std::string> done;
    // One level: its strings, and the instructions each has reached, as
    // links (string, instruction) in the order they were found. A short
    // pattern is compiled in a few microseconds, so the buffers are reused
    // from level to level rather than made anew for every string.
    std::vector<std::string> strings = {""}, nextStrings;
    std::vector<std::uint32_t> owners = {0}, pcs = {prog.start}, nextOwners, nextPcs;
    std::vector<std::uint32_t> first, grouped, fill;
    std::uint32_t slot[256];
    std::uint32_t slotStamp[256] = {};
    std::uint32_t stamp = 0;
    for (std::size_t length = 0;; ++length) {
        nextStrings.clear();
        nextOwners.clear();
        nextPcs.clear();
        bool overflow = false;
        // The strings of a level are distinct, so s + b is already listed
        // only if this string (s) listed it: by its byte, in `slot`, which
        // holds the strings made from the current string (a list of
        // 10 000 words reaches one string's 10 000 first bytes).
        auto extend = [&](const std::string& s, unsigned char b, std::uint32_t pc) {
            if (nextStrings.size() > 4 * tuning::kMaxPrefixes) {
                overflow = true;
                return;
            }
            if (slotStamp[b] != stamp) {
                slotStamp[b] = stamp;
                slot[b] = static_cast<std::uint32_t>(nextStrings.size());
                nextStrings.push_back(s);
                nextStrings.back().push_back(static_cast<char>(b));
            }
            nextOwners.push_back(slot[b]);
            nextPcs.push_back(pc);
        };
        // Each string's instructions together, in the order they were found.
        first.assign(strings.size() + 1, 0);
        for (std::uint32_t o : owners) ++first[o + 1];
        for (std::size_t i = 0; i < strings.size(); ++i) first[i + 1] += first[i];
        grouped.resize(pcs.size());
        fill.assign(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < pcs.size(); ++k) grouped[fill[owners[k]]++] = pcs[k];
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const std::string& str = strings[i];
            ++stamp;
            // The epsilon closure of this string's instructions.
            const bool stops = !walker.run(grouped.data() + first[i], first[i + 1] - first[i], [&](std::uint32_t pc) {
                const Inst& in = prog.insts[pc];
                if (in.op == Op::Byte) {
                    extend(str, static_cast<unsigned char>(in.arg), in.next);
                } else if (in.op == Op::Set) {
                    const ByteSet& set = prog.sets[in.arg];
                    if (set.count() > tuning::kMaxClassBranch) return Walk::Quit;
                    for (unsigned b = 0; b < 256; ++b)
                        if (set.contains(static_cast<unsigned char>(b))) extend(str, static_cast<unsigned char>(b), in.next);
                } else if (in.op == Op::Accept || in.op == Op::Backref) {
                    return Walk::Quit;
                } else {
                    return Walk::Epsilon;
                }
                return Walk::Stop;
            });
            if (stops) done.push_back(str);
        }
        // A string that ends here makes every longer one with it as prefix
        // redundant; one that is empty makes the whole set useless.
        for (const std::string& d : done)
            if (d.empty()) return {};
        if (nextStrings.empty()) break;
        if (length + 1 == tuning::kMaxPrefixLength || overflow || done.size() + nextStrings.size() > tuning::kMaxPrefixes) {
            if (overflow || done.size() + nextStrings.size() > tuning::kMaxPrefixes) {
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
void findBytesAt(const Program& prog, Walker& walker, Facts& f) {
    std::vector<std::uint32_t> frontier = {prog.start}, next;
    f.bytesAt.reserve(tuning::kMaxBytesAtDepth);
    for (std::size_t depth = 0; depth < tuning::kMaxBytesAtDepth && !frontier.empty(); ++depth) {
        ByteSet bytes;
        next.clear();
        bool ends = false;
        walker.run(frontier.data(), frontier.size(), [&](std::uint32_t pc) {
            const Inst& in = prog.insts[pc];
            if (in.op == Op::TextBegin) {
                if (depth == 0) f.beginsWithCaret = true;
                return Walk::Stop;  // at offset 0 only, or (deeper) never
            }
            if (in.op == Op::Accept || in.op == Op::Backref) {
                ends = true;
                return Walk::Stop;
            }
            if (in.consumes()) {
                if (in.op == Op::Byte) bytes.add(static_cast<unsigned char>(in.arg));
                else bytes.addSet(prog.sets[in.arg]);
                next.push_back(in.next);
                return Walk::Stop;
            }
            return Walk::Epsilon;
        });
        if (ends) break;
        f.bytesAt.push_back(bytes);
        frontier.swap(next);
    }
}

}  // namespace

namespace {

// The main graph's successors of `in`: its epsilon successors, and a byte
// instruction's or backreference's next; a lookahead's body is not entered.
int successors(const Inst& in, std::uint32_t out[2]) {
    if (in.consumes() || in.op == Op::Backref) {
        out[0] = in.next;
        return 1;
    }
    return epsilonSuccessors(in, out);
}

// Where each group lies in every match, when the shape says so. Two chains
// are fixed on every way through the program: the one from the start (each
// instruction the only way on from the one before, and reached from no
// other) and the one into Accept (each the only way into the next, and
// leading nowhere else). An instruction on either is passed exactly once by
// every match, at a fixed distance from its start or from its end. A group
// whose every bound instruction (copies of a counted repeat included) lies
// on them is at the last of those on the way: the chain into Accept comes
// last. On the chain from the start a character block (a class of code
// points) is one step of one character, while no single byte has come
// before it: its instructions branch, but every way through them reads one
// character and leads on to the same instruction.
std::vector<GroupPlace> findGroupPlaces(const Program& prog, Walker& walker, std::size_t& pinnedToEnd) {
    const std::size_t n = prog.insts.size();
    std::vector<GroupPlace> places(prog.groups);
    if (prog.groups == 0) return places;
    places[0] = GroupPlace{GroupPlace::Kind::Fixed, false, true, 0, 0};
    // Predecessors over the main graph, counted; and where each group's
    // bounds stand anywhere (lookahead bodies included).
    std::vector<std::uint32_t> predecessors(n, 0), onlyPredecessor(n, 0);
    std::uint32_t accept = 0;
    std::vector<std::uint32_t> boundCount(2 * prog.groups, 0);
    walker.run(prog.start, [&](std::uint32_t pc) {
        const Inst& in = prog.insts[pc];
        if (in.op == Op::SaveBegin || in.op == Op::SaveEnd) ++boundCount[2 * in.arg + (in.op == Op::SaveEnd)];
        if (in.op == Op::Accept) accept = pc;
        if (in.op == Op::Lookahead) walker.push(in.branch);  // (its bounds count; its edges do not)
        if (in.op == Op::LookEnd) return Walk::Stop;
        std::uint32_t next[2];
        const int count = successors(in, next);
        for (int i = 0; i < count; ++i) {
            ++predecessors[next[i]];
            onlyPredecessor[next[i]] = pc;
            walker.push(next[i]);
        }
        return Walk::Stop;
    });
    // (The body walked above added its own edges; they lead only within it,
    // to no instruction of the chains.)
    struct Bound {
        bool fixed = false;
        bool fromEnd = false;
        std::uint32_t offset = 0;
        std::uint32_t seen = 0;   // bound instructions of this kind on the chains
        std::uint32_t chars = 0;  // whole characters before the offset's bytes
    };
    std::vector<Bound> bounds(2 * prog.groups);
    auto boundOf = [&](const Inst& in) -> Bound* {
        if (in.op != Op::SaveBegin && in.op != Op::SaveEnd) return nullptr;
        return &bounds[2 * in.arg + (in.op == Op::SaveEnd)];
    };
    // The chain from the start: each bound met is later than those before.
    std::uint32_t pc = prog.start;
    std::uint32_t offset = 0;
    std::uint32_t chars = 0;
    bool whole = false;  // the chain runs to Accept: the program is one chain
    std::size_t dollarAt = npos;
    // The block entered at a pc, if any (blocks are in the order of their
    // first instruction, and each is entered inside its range).
    auto blockAt = [&](std::uint32_t at) -> const CharacterBlock* {
        auto it = std::upper_bound(prog.characterBlocks.begin(), prog.characterBlocks.end(), at,
                                   [](std::uint32_t x, const CharacterBlock& b) { return x < b.first; });
        if (it == prog.characterBlocks.begin()) return nullptr;
        --it;
        return it->entry == at && at < it->end ? &*it : nullptr;
    };
    // Whether the block branches (else it is one chain of bytes, a form of
    // one length, walked as bytes), and whether only its own instructions
    // lead to its `next`.
    auto branches = [&](const CharacterBlock& b) {
        for (std::uint32_t i = b.first; i < b.end; ++i)
            if (prog.insts[i].op == Op::Alt) return true;
        return false;
    };
    auto onlyWayOn = [&](const CharacterBlock& b) {
        std::uint32_t inside = 0;
        for (std::uint32_t i = b.first; i < b.end; ++i) {
            std::uint32_t out[2];
            const int count = successors(prog.insts[i], out);
            for (int j = 0; j < count; ++j) inside += out[j] == b.next;
        }
        return predecessors[b.next] == inside;
    };
    if (predecessors[pc] == 0) {
        for (;;) {
            const Inst& in = prog.insts[pc];
            if (Bound* b = boundOf(in)) *b = Bound{true, false, offset, b->seen + 1, chars};
            if (in.op == Op::TextEnd) dollarAt = offset;
            if (in.op == Op::Accept) {
                whole = true;
                // A $ after the chain's last byte: every match is that
                // many bytes before the text's end.
                if (dollarAt == offset && chars == 0) pinnedToEnd = offset;
                break;
            }
            if (const CharacterBlock* block = blockAt(pc); block && branches(*block)) {
                if (offset != 0 || !onlyWayOn(*block)) break;
                ++chars;
                pc = block->next;
                continue;
            }
            std::uint32_t next[2];
            if (in.op == Op::Backref || successors(in, next) != 1 || predecessors[next[0]] != 1) break;
            offset += in.consumes() ? 1 : 0;
            pc = next[0];
        }
    }
    // The chain into Accept, walked back: the first bound met is the last
    // passed, later than any on the chain from the start.
    for (std::uint32_t at = accept, back = 0; !whole && at != 0 && at != prog.start && predecessors[at] == 1;) {
        const std::uint32_t p = onlyPredecessor[at];
        const Inst& in = prog.insts[p];
        std::uint32_t next[2];
        if (in.op == Op::Backref || successors(in, next) != 1) break;
        back += in.consumes() ? 1 : 0;
        if (Bound* b = boundOf(in)) {
            if (b->fixed && b->fromEnd) ++b->seen;
            else *b = Bound{true, true, back, b->seen + 1};
        }
        at = p;
    }
    for (std::uint32_t g = 1; g < prog.groups; ++g) {
        const Bound& begin = bounds[2 * g];
        const Bound& end = bounds[2 * g + 1];
        const std::uint32_t anyBegin = boundCount[2 * g];
        const std::uint32_t anyEnd = boundCount[2 * g + 1];
        GroupPlace& place = places[g];
        if (anyBegin == 0 && anyEnd == 0) {
            place.kind = GroupPlace::Kind::Never;
        } else if (begin.fixed && end.fixed && begin.seen == anyBegin && end.seen == anyEnd) {
            place = GroupPlace{GroupPlace::Kind::Fixed, begin.fromEnd,  end.fromEnd, begin.offset,
                               end.offset,          begin.chars,    end.chars};
        }
    }
    return places;
}

}  // namespace

// Where a match may begin (StartPlaces), from the bytes at offset 0 where
// the analysis found them: they leave out bytes that only follow a ^
// (`(^| )\w+`), which can only be at offset 0.
void findStartPlaces(const Program& prog, Facts& f) {
    StartPlaces& s = f.starts;
    s.anyByte_ = f.bytesAt.empty();
    if (!s.anyByte_) s.first_ = f.bytesAt[0];
    s.alsoAtZero_ = !f.bytesAt.empty() && f.beginsWithCaret;
    s.onlyAtZero_ = f.anchoredAtStart;
    const Inst& open = prog.insts[prog.start];
    if (open.isAssertion()) s.leading_ = open.op;
    if (open.op == Op::SaveBegin) {
        const Inst& firstByte = prog.insts[open.next];
        const Inst& close = prog.insts[firstByte.next];
        if (firstByte.consumes() && close.op == Op::SaveEnd && close.arg == open.arg &&
            prog.insts[close.next].op == Op::Backref && prog.insts[close.next].arg == open.arg &&
            !prog.insts[close.next].caseless) {
            s.pair_ = true;
            if (firstByte.op == Op::Byte) s.pairBytes_.add(static_cast<unsigned char>(firstByte.arg));
            else s.pairBytes_ = prog.sets[firstByte.arg];
        }
    }
    ByteSet first = s.first_;
    if (s.anyByte_) first.invert();  // every byte
    s.firstIsWord_ = true;
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        const bool word = isWordByte(c);
        s.table_[b] = static_cast<std::uint8_t>((first.contains(c) ? 1 : 0) | (word ? 2 : 0));
        if (first.contains(c) != word) s.firstIsWord_ = false;
    }
    if (s.leading_ == Op::Accept && !s.anyByte_) s.escapes_ = Escapes::of(first);
    s.byByte_ = !s.alsoAtZero_ && !s.onlyAtZero_ && !s.pair_ && s.leading_ == Op::Accept;
}

StartPlaces::StartPlaces() = default;
StartPlaces::~StartPlaces() = default;
StartPlaces::StartPlaces(const StartPlaces&) = default;
StartPlaces& StartPlaces::operator=(const StartPlaces&) = default;

bool StartPlaces::mayBeginAtSlowly(std::string_view text, std::size_t at) const {
    if (onlyAtZero_ && at != 0) return false;
    if (pinnedToEnd_ != npos && (at > text.size() || text.size() - at != pinnedToEnd_)) return false;
    if (!anyByte_ && !(at == 0 && alsoAtZero_) &&
        (at >= text.size() || !(table_[static_cast<unsigned char>(text[at])] & 1)))
        return false;
    if (pair_ && (at + 1 >= text.size() || text[at] != text[at + 1] ||
                  !pairBytes_.contains(static_cast<unsigned char>(text[at]))))
        return false;
    return leading_ == Op::Accept || holdsAt(leading_, text, at);
}

// Inside the text (neither edge) a place is a byte of the first set where
// the leading \b or \B holds, found by a table loop that carries whether
// the byte before is a word byte (sixteen places at a time from the word
// bits, look.h; over characters, look.h asked place by place), or by an
// escape jump where nothing leads.
std::size_t StartPlaces::next(std::string_view text, std::size_t from, std::size_t last) const {
    const std::size_t n = text.size();
    if (onlyAtZero_) return from == 0 && mayBeginAt(text, 0) ? 0 : npos;
    if (pinnedToEnd_ != npos) {
        if (text.size() < pinnedToEnd_) return npos;
        const std::size_t at = text.size() - pinnedToEnd_;
        return at >= from && at <= last && mayBeginAt(text, at) ? at : npos;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t p = from;
    while (p <= last) {
        if (pair_) {
            if ((p = nextEqualPair(text, p, last)) == npos) return npos;
            if (mayBeginAt(text, p)) return p;
            ++p;
            continue;
        }
        if (p == 0 || p == n) {
            if (mayBeginAt(text, p)) return p;
            ++p;
            continue;
        }
        const std::size_t end = std::min(last, n - 1) + 1;  // the inside places to look at: [p, end)
        switch (leading_) {
            case Op::Accept:
                if (anyByte_) break;
                if (escapes_) {
                    p = escapes_->skip(bytes, p, end);
                } else {
                    while (p < end && !(table_[bytes[p]] & 1)) ++p;
                }
                break;
            case Op::WordBoundary:
            case Op::NotWordBoundary:
                p = nextWordPlace(bytes, p, end, leading_ == Op::WordBoundary, table_, firstIsWord_);
                break;
            case Op::UnicodeWordBoundary:
            case Op::NotUnicodeWordBoundary: {
                // A place at a time, the byte first, then look.h (which
                // reads two ASCII bytes by their word bits).
                for (; p < end; ++p)
                    if ((table_[bytes[p]] & 1) && holdsAt(leading_, text, p)) break;
                break;
            }
            default:  // ^ and $ hold at an edge only
                p = end;
                break;
        }
        if (p < end) return p;
    }
    return npos;
}

// The first place in [from, last] where a byte the group reads is followed
// by the same byte, or npos.
std::size_t StartPlaces::nextEqualPair(std::string_view text, std::size_t from, std::size_t last) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n < 2) return npos;
    const std::size_t stop = std::min(last, n - 2);  // the last place with a byte after it
    if (from > stop) return npos;
    for (std::size_t at = nextEqualBytes(bytes, from, stop + 1); at <= stop;
         at = nextEqualBytes(bytes, at + 1, stop + 1))
        if (pairBytes_.contains(bytes[at])) return at;
    return npos;
}

std::vector<bool> matchesEmpty(const Ast& ast) {
    // A node's kids stand before it in the arena: one forward pass.
    std::vector<bool> empty(ast.nodes.size(), false);
    for (std::size_t i = 0; i < ast.nodes.size(); ++i) {
        const Node& node = ast.nodes[i];
        const std::uint32_t* kids = ast.kidsOf(node);
        bool e = false;
        switch (node.kind) {
            case NodeKind::Empty:
            case NodeKind::TextBegin:
            case NodeKind::TextEnd:
            case NodeKind::WordBoundary:
            case NodeKind::NotWordBoundary:
            case NodeKind::UnicodeWordBoundary:
            case NodeKind::NotUnicodeWordBoundary:
            case NodeKind::Lookahead:
            case NodeKind::Backref:  // the group may have matched nothing
                e = true;
                break;
            case NodeKind::Byte:
            case NodeKind::Set:
            case NodeKind::Chars:  // one character of one to four bytes
                break;
            case NodeKind::Concat:
                e = true;
                for (std::uint32_t k = 0; k < node.kidCount; ++k) e = e && empty[kids[k]];
                break;
            case NodeKind::Alternate:
                for (std::uint32_t k = 0; k < node.kidCount; ++k) e = e || empty[kids[k]];
                break;
            case NodeKind::Group:
                e = empty[kids[0]];
                break;
            case NodeKind::Repeat:
                e = node.min == 0 || empty[kids[0]];
                break;
        }
        empty[i] = e;
    }
    return empty;
}

Walker::Walker(const Program& prog) : prog_(prog), mark_(prog.insts.size(), 0) {}

void Walker::follow(std::uint32_t pc, Walk w) {
    const Inst& in = prog_.insts[pc];
    if (w == Walk::Next || (w == Walk::Both && (in.consumes() || in.op == Op::Backref))) {
        todo_.push_back(in.next);
        return;
    }
    std::uint32_t next[2];
    const int count = epsilonSuccessors(in, next);
    todo_.insert(todo_.end(), next, next + count);
}

Facts analyze(const Program& prog) {
    Facts f;
    Walker walker(prog);
    f.anchoredAtStart = anchoredBy(prog, walker, Op::TextBegin);
    f.anchoredAtTextEnd = anchoredBy(prog, walker, Op::TextEnd);
    f.atAnEdge = atAnEdge(prog, walker);
    f.assertions = findAssertions(prog);
    f.classes = findClasses(prog, f.assertions);
    f.lookaheadBodies = findLookaheadBodies(prog, walker);
    findShortLookaheads(prog, walker, f);
    if (prog.hasEmptyLoops) f.reach = findReach(prog);
    f.prefixes = findPrefixes(prog, walker);
    findBytesAt(prog, walker, f);
    if (!prog.reversed) {
        std::size_t pinnedToEnd = npos;
        f.groupPlaces = findGroupPlaces(prog, walker, pinnedToEnd);
        findStartPlaces(prog, f);
        f.starts.pinnedToEnd_ = pinnedToEnd;
        f.starts.byByte_ = f.starts.byByte_ && pinnedToEnd == npos;
        f.allPlacesKnown = std::all_of(f.groupPlaces.begin(), f.groupPlaces.end(),
                                       [](const GroupPlace& p) { return p.known(); });
    }
    return f;
}

}  // namespace rx
