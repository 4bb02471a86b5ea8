#include "regex/pikevm.h"

#include <algorithm>
#include <cstring>

#include "regex/epsilon.h"
#include "regex/look.h"
#include "regex/lookahead_table.h"
#include "regex/registry.h"
#include "regex/tuning.h"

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

    // A search's tail: from `begin` on, the threads it went on with after
    // its match (those that rank above it), position by position, until
    // they died at `end` with no better match. Each segment is the ordered
    // list of their instructions from its position to the next segment's.
    struct Tail {
        bool valid = false;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::vector<std::size_t> at;         // where each segment begins
        std::vector<std::uint32_t> first;    // its instructions: pcs[first[k] .. first[k + 1])
        std::vector<std::uint32_t> pcs;
        void clear(std::size_t from) {
            valid = true;
            begin = from;
            at.clear();
            first.clear();
            pcs.clear();
        }
    };
    Tail memo;    // of an earlier search of this text
    Tail record;  // of the search going on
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
        // Once a match is found, the threads that rank above it go on, and
        // may read far before they die. Their future depends only on their
        // instructions and the position, so where an earlier search of this
        // text went on with the very same threads at the same position and
        // they died with no better match, these die there too: the search
        // stops at once. The searches of a text then read each stretch after
        // a match at most twice in all, not once per match (`a*b|a` on a
        // long run of `a`).
        const bool remembers = m.depth == 0 && m.end == npos;
        PikeVM::Scratch::Tail& memo = s.memo;
        PikeVM::Scratch::Tail& record = s.record;
        std::size_t segment = 0;
        bool recording = false;
        auto sameThreads = [&](std::size_t k) {
            const std::uint32_t b = memo.first[k];
            const std::uint32_t e = k + 1 < memo.first.size() ? memo.first[k + 1] : static_cast<std::uint32_t>(memo.pcs.size());
            return e - b == clist->size && std::equal(clist->dense.begin(), clist->dense.begin() + clist->size, memo.pcs.begin() + b);
        };
        auto recordThreads = [&](std::size_t pos) {
            const std::size_t k = record.at.size();
            if (k > 0) {
                const std::uint32_t b = record.first[k - 1];
                if (record.pcs.size() - b == clist->size &&
                    std::equal(clist->dense.begin(), clist->dense.begin() + clist->size, record.pcs.begin() + b))
                    return;  // the same threads: the segment goes on
            }
            if (record.pcs.size() + clist->size > tuning::kPikeTailThreads) {
                record.valid = false;
                return;
            }
            record.at.push_back(pos);
            record.first.push_back(static_cast<std::uint32_t>(record.pcs.size()));
            record.pcs.insert(record.pcs.end(), clist->dense.begin(), clist->dense.begin() + clist->size);
        };
        for (std::size_t pos = m.from; pos < n; ++pos) {
            if (clist->size == 0 && (matched || !restarts)) break;
            if (matched && remembers) {
                if (!recording) {
                    recording = true;
                    record.clear(pos);
                }
                if (memo.valid && pos >= memo.begin && pos < memo.end) {
                    while (segment + 1 < memo.at.size() && memo.at[segment + 1] <= pos) ++segment;
                    if (memo.at[segment] <= pos && sameThreads(segment)) {
                        // They die where the earlier ones died; counted as
                        // read that far.
                        ++cache.counts().tailStops;
                        reached = memo.end;
                        record.valid = false;
                        return true;
                    }
                }
                if (record.valid) recordThreads(pos);
            }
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
                    recording = false;  // a better match: the tail starts anew after it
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
        // The threads after the match died (or the text ended): a tail to
        // remember.
        if (recording && record.valid && !record.at.empty()) {
            record.end = std::max(reached, record.begin + 1);
            std::swap(memo, record);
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
