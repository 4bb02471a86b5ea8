#include "regex/pikevm.h"

#include <algorithm>
#include <cstring>

#include "regex/epsilon.h"
#include "regex/look.h"
#include "regex/lookahead_table.h"
#include "regex/registry.h"

namespace rx {

namespace {

// Threads of one position in order, each with its group bounds: bound 2g is
// where group g began, 2g+1 where it ended (npos while unset).
struct ThreadList {
    std::vector<std::uint32_t> sparse;
    std::vector<std::uint32_t> dense;
    std::vector<std::size_t> bounds;
    std::uint32_t size = 0;
    std::size_t nbounds = 0;

    void init(std::size_t insts, std::size_t boundsPerThread) {
        sparse.assign(insts, 0);
        dense.assign(insts, 0);
        nbounds = boundsPerThread;
        bounds.clear();
        size = 0;
    }
    bool contains(std::uint32_t pc) const {
        const std::uint32_t i = sparse[pc];
        return i < size && dense[i] == pc;
    }
    std::size_t* add(std::uint32_t pc) {
        sparse[pc] = size;
        dense[size] = pc;
        ++size;
        if (bounds.size() < size * nbounds) bounds.resize(std::max(bounds.size() * 2, size * nbounds));
        return bounds.data() + (size - 1) * nbounds;
    }
    const std::size_t* boundsOf(std::uint32_t i) const { return bounds.data() + i * nbounds; }
};

}  // namespace

struct PikeVM::Scratch : rx::Scratch {
    explicit Scratch(const Program& p) : walk(p), lookPos(p.lookaheads, npos), lookBounds(p.lookaheads) {}

    // One per nesting level of lookaheads; level 0 is the search itself.
    // Made before a search, never resized during one: outer levels hold
    // references into it while a lookahead's body runs.
    struct Context {
        ThreadList clist, nlist;
        std::vector<std::size_t> work;
        std::vector<std::size_t> result;
    };
    std::vector<Context> contexts;
    EpsilonWalk walk;
    // The bounds a lookahead's body set at lookPos, for one search call.
    std::vector<std::size_t> lookPos;
    std::vector<std::vector<std::size_t>> lookBounds;
    std::vector<bool> lookWanted;  // its body sets a group the caller wants
};

namespace {

// One search call: the machine, the text and what the caller wants.
struct Run {
    const Program& prog;
    std::string_view text;
    Cache& cache;
    Slot<LookaheadTable> tableSlot;
    PikeVM::Scratch& s;  // NOLINT: named like the member it stands for
    std::size_t nbounds;
    bool withGroups;
    LookaheadTable* table = nullptr;
    std::size_t reached = 0;  // how far the search itself read

    struct Mode {
        std::size_t from;
        bool nonEmpty;
        Op target;
        bool existence;    // any way to the target will do
        std::size_t depth;
        std::size_t end;   // no byte at or past it is read (npos: the text's end)
    };

    bool bodyMatches(const Inst& look, std::size_t pos) {
        if (const ShortLookahead* s = shortLookahead(prog.facts, look.arg))
            return shortBodyMatches(prog.facts, *s, text, pos);
        if (!table) table = &LookaheadTable::of(prog, text, cache, tableSlot);
        return table->bodyMatches(look.arg, pos);
    }

    // Adds the byte instructions reachable from one thread to a list, with
    // the thread's bounds as they stand on the way there.
    struct Adder {
        Run& r;
        PikeVM::Scratch::Context& ctx;
        ThreadList& list;
        const Mode& m;

        void onByte(std::uint32_t pc) {
            if (!list.contains(pc)) std::memcpy(list.add(pc), ctx.work.data(), r.nbounds * sizeof(std::size_t));
        }
        bool holds(const Inst& in, std::size_t pos) {
            if (in.isAssertion()) return holdsAt(in.op, r.text, pos);
            const bool wantBounds = !in.negative && r.s.lookWanted[in.arg];
            if (r.lookahead(in, pos, m.depth + 1, wantBounds) == in.negative) return false;
            if (wantBounds) {
                const auto& b = r.s.lookBounds[in.arg];
                for (std::uint32_t i = 2; i < r.nbounds; ++i) {
                    if (b[i] != npos && b[i] != ctx.work[i]) {
                        r.s.walk.pushBound(i, ctx.work[i]);
                        ctx.work[i] = b[i];
                    }
                }
            }
            return true;
        }
        bool onTarget(const Inst& in, std::size_t pos) {
            if (in.op != m.target || (m.nonEmpty && pos == m.from)) return false;
            ctx.result = ctx.work;
            ctx.result[1] = pos;
            return true;
        }
        void onSave(const Inst& in, std::size_t pos, EpsilonWalk& w) {
            const std::uint32_t bound = 2 * in.arg + (in.op == Op::SaveEnd ? 1 : 0);
            if (bound >= r.nbounds) return;
            w.pushBound(bound, ctx.work[bound]);
            ctx.work[bound] = pos;
        }
        void restoreBound(std::uint32_t bound, std::size_t value) { ctx.work[bound] = value; }
    };

    // Returns true when the target was reached (ctx.result then holds the
    // bounds); everything after it in the order of preference is dropped.
    bool addThread(PikeVM::Scratch::Context& ctx, ThreadList& list, std::uint32_t pc, std::size_t pos,
                   const Mode& m) {
        Adder adder{*this, ctx, list, m};
        return s.walk.run(pc, pos, adder);
    }

    bool lookahead(const Inst& in, std::size_t pos, std::size_t depth, bool wantBounds) {
        if (!bodyMatches(in, pos)) return false;
        if (!wantBounds) return true;
        // The body matches here; its groups are those of its first match.
        if (s.lookPos[in.arg] != pos) {
            const Mode m{pos, false, Op::LookEnd, false, depth, npos};
            loop(in.branch, m, true);
            s.lookBounds[in.arg] = s.contexts[depth].result;
            s.lookPos[in.arg] = pos;
        }
        return true;
    }

    // Threads advance one byte at a time; unless anchored, a new thread
    // starts at each position (lowest priority) until some match is found.
    bool loop(std::uint32_t startPc, const Mode& m, bool anchored) {
        PikeVM::Scratch::Context& ctx = s.contexts[m.depth];
        ThreadList* clist = &ctx.clist;
        ThreadList* nlist = &ctx.nlist;
        clist->size = 0;
        const StartPlaces& starts = prog.facts.starts;
        const bool restarts = !anchored && !starts.onlyAtZero();
        bool matched = false;

        auto startThread = [&](ThreadList& list, std::size_t pos) {
            std::fill(ctx.work.begin(), ctx.work.end(), npos);
            ctx.work[0] = pos;
            return addThread(ctx, list, startPc, pos, m);
        };

        s.walk.beginStep();
        if (m.depth == 0) reached = m.from;
        if (startThread(*clist, m.from)) {
            matched = true;
            if (m.existence) return true;
        }
        const std::size_t n = m.end == npos ? text.size() : m.end;
        // Where no thread is under way, jump to the next place a match may
        // begin.
        const bool skips = restarts && !starts.anyByte() && m.depth == 0;
        for (std::size_t pos = m.from; pos < n; ++pos) {
            if (clist->size == 0 && (matched || !restarts)) break;
            nlist->size = 0;
            s.walk.beginStep();
            const unsigned char b = static_cast<unsigned char>(text[pos]);
            for (std::uint32_t i = 0; i < clist->size; ++i) {
                const std::uint32_t pc = clist->dense[i];
                const Inst& in = prog.insts[pc];
                if (!prog.matches(in, b)) continue;
                std::memcpy(ctx.work.data(), clist->boundsOf(i), nbounds * sizeof(std::size_t));
                if (addThread(ctx, *nlist, in.next, pos + 1, m)) {
                    matched = true;
                    if (m.existence) return true;
                    break;  // lower-priority threads lose to this match
                }
            }
            if (!matched && restarts) {
                // Nothing under way: no match can begin before a first byte.
                if (skips && nlist->size == 0) {
                    const std::size_t q = starts.next(text, pos + 1, n);
                    if (q == npos || q >= n) break;
                    if (q != pos + 1) s.walk.beginStep();
                    pos = q - 1;
                }
                if (startThread(*nlist, pos + 1)) {
                    matched = true;
                    if (m.existence) return true;
                }
            }
            std::swap(clist, nlist);
            if (m.depth == 0) reached = pos + 1;
        }
        return matched;
    }
};

}  // namespace

PikeVM::PikeVM(const Program& prog, Slots& slots)
    : prog_(prog), slot_(slots.take<Scratch>()), table_(slots.shared<LookaheadTable>(&prog)) {}

Outcome PikeVM::find(const Input& input, Cache& cache, Captures& captures) const {
    Scratch& s = cache.get(slot_, [&] { return std::make_unique<Scratch>(prog_); });
    const bool withGroups = captures.wantsGroups() && prog_.groups > 1;
    const std::size_t groupsComputed = withGroups ? std::min<std::size_t>(captures.size(), prog_.groups) : 1;
    Run r{prog_, input.text, cache, table_, s, 2 * groupsComputed, withGroups};
    s.lookWanted.assign(prog_.lookaheads, false);
    for (std::uint32_t l = 0; l < prog_.lookaheads && withGroups; ++l)
        for (std::uint32_t g : prog_.facts.lookaheadBodies[l].groups)
            if (captures.wanted(g)) s.lookWanted[l] = true;
    if (s.contexts.size() != prog_.lookaheadDepth + 1) s.contexts.resize(prog_.lookaheadDepth + 1);
    for (Scratch::Context& c : s.contexts) {
        if (c.clist.sparse.size() != prog_.insts.size() || c.clist.nbounds != r.nbounds) {
            c.clist.init(prog_.insts.size(), r.nbounds);
            c.nlist.init(prog_.insts.size(), r.nbounds);
            c.work.assign(r.nbounds, npos);
            c.result.assign(r.nbounds, npos);
        }
    }
    std::fill(s.lookPos.begin(), s.lookPos.end(), npos);
    const Run::Mode m{input.from, input.nonEmptyAtStart, Op::Accept, false, 0, input.end};
    const bool found = r.loop(prog_.start, m, input.anchored);
    cache.noteRead(r.reached - input.from);
    if (!found) return Outcome::NoMatch;
    const auto& result = s.contexts[0].result;
    captures.clear();
    captures[0] = Span{result[0], result[1]};
    for (std::size_t g = 1; g < groupsComputed; ++g)
        if (captures.wanted(g) && result[2 * g + 1] != npos) captures[g] = Span{result[2 * g], result[2 * g + 1]};
    return Outcome::Match;
}

const EngineEntry& pikeVMEngine() {
    static const EngineEntry entry{
        "pikevm", Needs::Forward, [](const Programs& p) { return PikeVM::supports(p.forward); },
        [](const Programs& p, Slots& slots) -> std::unique_ptr<Engine> { return std::make_unique<PikeVM>(p.forward, slots); }};
    return entry;
}

}  // namespace rx
