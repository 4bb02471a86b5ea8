#include "regex/pikevm.h"

#include <algorithm>
#include <cstring>

namespace rx {

namespace {

struct ThreadList {
    std::vector<std::uint32_t> sparse;
    std::vector<std::uint32_t> dense;
    std::vector<std::size_t> caps;
    std::uint32_t size = 0;
    std::size_t ncap = 0;

    void init(std::size_t insts, std::size_t slots) {
        sparse.assign(insts, 0);
        dense.assign(insts, 0);
        ncap = slots;
        caps.clear();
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
        if (caps.size() < size * ncap) caps.resize(std::max(caps.size() * 2, size * ncap));
        return caps.data() + (size - 1) * ncap;
    }
    const std::size_t* capsOf(std::uint32_t i) const { return caps.data() + i * ncap; }
};

enum class FrameKind : std::uint8_t { Explore, TryBody, RestoreCap, RestoreRep };

struct Frame {
    FrameKind kind;
    std::uint8_t count;  // RestoreRep
    std::uint32_t a;     // Explore/TryBody: pc; RestoreCap: slot; RestoreRep: repeat slot
    std::size_t b;       // RestoreCap: old value; RestoreRep: old position
};

struct Rep {
    std::size_t pos = 0;
    std::uint32_t count = 0;
};

}  // namespace

struct PikeVM::Impl {
    const Program& prog;
    std::string_view text;
    std::size_t ncap = 2;
    bool withGroups = false;

    // One per nesting level of lookaheads; level 0 is the search itself.
    struct Context {
        ThreadList clist, nlist;
        std::vector<Frame> stack;
        std::vector<std::size_t> work;
        std::vector<std::size_t> result;
    };
    std::vector<Context> contexts;
    std::vector<Rep> reps;

    // Answers of lookaheads at one position each, valid for one search call.
    std::vector<std::size_t> lookPos;
    std::vector<bool> lookVal;
    std::vector<bool> lookHasCaps;  // lookPos' answer came with its groups
    std::vector<std::vector<std::size_t>> lookCaps;
    std::vector<bool> lookHasGroups;  // a group is set inside the body

    struct Mode {
        std::size_t from;
        bool nonEmpty;
        Op target;
        bool existence;  // any way to the target will do
        std::size_t depth;
    };

    explicit Impl(const Program& p) : prog(p), reps(p.repeats) {
        lookPos.assign(p.lookaheads, npos);
        lookVal.assign(p.lookaheads, false);
        lookHasCaps.assign(p.lookaheads, false);
        lookCaps.resize(p.lookaheads);
        lookHasGroups.assign(p.lookaheads, false);
        // Which lookahead bodies set a group (nested bodies count).
        for (std::uint32_t pc = 1; pc < p.insts.size(); ++pc) {
            const Inst& in = p.insts[pc];
            if (in.op != Op::Lookahead) continue;
            std::vector<std::uint32_t> todo = {in.x};
            std::vector<bool> seen(p.insts.size(), false);
            while (!todo.empty()) {
                const std::uint32_t q = todo.back();
                todo.pop_back();
                if (q == 0 || seen[q]) continue;
                seen[q] = true;
                const Inst& i = p.insts[q];
                if (i.op == Op::SaveBegin) lookHasGroups[in.arg] = true;
                if (i.op == Op::Alt || i.op == Op::Repeat || i.op == Op::Lookahead) todo.push_back(i.x);
                if (i.op != Op::LookEnd && i.op != Op::Accept) todo.push_back(i.next);
            }
        }
    }

    // Made before a search, never resized during one: outer levels hold
    // references into this vector while a lookahead runs.
    void prepare() {
        if (contexts.size() != prog.lookaheadDepth + 1) contexts.resize(prog.lookaheadDepth + 1);
        for (Context& c : contexts) {
            if (c.clist.sparse.size() != prog.insts.size() || c.clist.ncap != ncap) {
                c.clist.init(prog.insts.size(), ncap);
                c.nlist.init(prog.insts.size(), ncap);
                c.work.assign(ncap, npos);
                c.result.assign(ncap, npos);
            }
        }
    }

    static bool canEnter(const Rep& r, std::size_t pos) { return r.count == 0 || r.pos != pos || r.count < 2; }
    static void enter(Rep& r, std::size_t pos) {
        if (r.count == 0 || r.pos != pos) {
            r.pos = pos;
            r.count = 1;
        } else {
            ++r.count;
        }
    }

    bool wordAt(std::size_t pos) const {
        const bool left = pos > 0 && classes::isWord(static_cast<unsigned char>(text[pos - 1]));
        const bool right = pos < text.size() && classes::isWord(static_cast<unsigned char>(text[pos]));
        return left != right;
    }

    void setCap(Context& ctx, std::uint32_t slot, std::size_t value) {
        ctx.stack.push_back(Frame{FrameKind::RestoreCap, 0, slot, ctx.work[slot]});
        ctx.work[slot] = value;
    }

    // Follows the epsilon moves from `pc` at `pos` in priority order, adding
    // byte instructions to `list`. Returns true when the target was reached
    // (ctx.result then holds the groups); everything after it in priority
    // order is abandoned.
    bool addThread(Context& ctx, ThreadList& list, std::uint32_t pc, std::size_t pos, const Mode& m) {
        auto& st = ctx.stack;
        const std::size_t base = st.size();
        for (;;) {
            const Inst& in = prog.insts[pc];
            bool alive = false;
            switch (in.op) {
                case Op::Byte:
                case Op::Set:
                    if (!list.contains(pc)) std::memcpy(list.add(pc), ctx.work.data(), ncap * sizeof(std::size_t));
                    break;
                case Op::Alt:
                    st.push_back(Frame{FrameKind::Explore, 0, in.next, 0});
                    pc = in.x;
                    alive = true;
                    break;
                case Op::Repeat: {
                    Rep& r = reps[in.arg];
                    if (!in.flag) {
                        st.push_back(Frame{FrameKind::TryBody, 0, pc, 0});
                        pc = in.next;
                    } else if (canEnter(r, pos)) {
                        st.push_back(Frame{FrameKind::Explore, 0, in.next, 0});
                        st.push_back(Frame{FrameKind::RestoreRep, static_cast<std::uint8_t>(r.count), in.arg, r.pos});
                        enter(r, pos);
                        pc = in.x;
                    } else {
                        pc = in.next;
                    }
                    alive = true;
                    break;
                }
                case Op::SaveBegin:
                    if (withGroups) setCap(ctx, 2 * in.arg, pos);
                    pc = in.next;
                    alive = true;
                    break;
                case Op::SaveEnd:
                    if (withGroups) setCap(ctx, 2 * in.arg + 1, pos);
                    pc = in.next;
                    alive = true;
                    break;
                case Op::LineBegin:
                    alive = pos == 0;
                    pc = in.next;
                    break;
                case Op::LineEnd:
                    alive = pos == text.size();
                    pc = in.next;
                    break;
                case Op::WordBoundary:
                    alive = wordAt(pos);
                    pc = in.next;
                    break;
                case Op::NotWordBoundary:
                    alive = !wordAt(pos);
                    pc = in.next;
                    break;
                case Op::Lookahead: {
                    const bool negative = in.flag;
                    const bool wantCaps = withGroups && !negative && lookHasGroups[in.arg];
                    if (lookahead(in, pos, m.depth + 1, wantCaps) != negative) {
                        if (wantCaps) {
                            const auto& c = lookCaps[in.arg];
                            for (std::uint32_t s = 2; s < ncap; ++s)
                                if (c[s] != npos && c[s] != ctx.work[s]) setCap(ctx, s, c[s]);
                        }
                        alive = true;
                    }
                    pc = in.next;
                    break;
                }
                case Op::LookEnd:
                case Op::Accept:
                    if (in.op == m.target && !(m.nonEmpty && pos == m.from)) {
                        ctx.result = ctx.work;
                        ctx.result[1] = pos;
                        unwind(ctx, base);
                        return true;
                    }
                    break;
                case Op::Backref:
                    break;  // not for this engine
            }
            if (alive) continue;
            // This way ends here: take the next one in priority order.
            bool resumed = false;
            while (!resumed && st.size() > base) {
                const Frame f = st.back();
                st.pop_back();
                switch (f.kind) {
                    case FrameKind::Explore:
                        pc = f.a;
                        resumed = true;
                        break;
                    case FrameKind::TryBody: {
                        const Inst& r = prog.insts[f.a];
                        Rep& rep = reps[r.arg];
                        if (canEnter(rep, pos)) {
                            st.push_back(Frame{FrameKind::RestoreRep, static_cast<std::uint8_t>(rep.count), r.arg, rep.pos});
                            enter(rep, pos);
                            pc = r.x;
                            resumed = true;
                        }
                        break;
                    }
                    case FrameKind::RestoreCap:
                        ctx.work[f.a] = f.b;
                        break;
                    case FrameKind::RestoreRep:
                        reps[f.a] = Rep{f.b, f.count};
                        break;
                }
            }
            if (!resumed) return false;
        }
    }

    // Drops the rest of a walk, putting back what it changed.
    void unwind(Context& ctx, std::size_t base) {
        auto& st = ctx.stack;
        while (st.size() > base) {
            const Frame f = st.back();
            st.pop_back();
            if (f.kind == FrameKind::RestoreCap) ctx.work[f.a] = f.b;
            else if (f.kind == FrameKind::RestoreRep) reps[f.a] = Rep{f.b, f.count};
        }
    }

    bool lookahead(const Inst& in, std::size_t pos, std::size_t depth, bool wantCaps) {
        const std::uint32_t id = in.arg;
        if (lookPos[id] == pos && (!wantCaps || lookHasCaps[id])) return lookVal[id];
        const Mode m{pos, false, Op::LookEnd, !wantCaps, depth};
        const bool found = run(depth, in.x, m, true);
        lookPos[id] = pos;
        lookVal[id] = found;
        lookHasCaps[id] = wantCaps;
        if (wantCaps && found) lookCaps[id] = contexts[depth].result;
        return found;
    }

    // The search loop: threads advance one byte at a time; a new thread
    // starts at each position (lowest priority) until some match is found.
    bool run(std::size_t depth, std::uint32_t startPc, const Mode& m, bool anchored) {
        Context& ctx = contexts[depth];
        ThreadList* clist = &ctx.clist;
        ThreadList* nlist = &ctx.nlist;
        clist->size = 0;
        const bool restarts = !anchored && !prog.anchoredAtStart;
        bool matched = false;

        auto startThread = [&](ThreadList& list, std::size_t pos) {
            std::fill(ctx.work.begin(), ctx.work.end(), npos);
            ctx.work[0] = pos;
            return addThread(ctx, list, startPc, pos, m);
        };

        if (startThread(*clist, m.from)) {
            matched = true;
            if (m.existence) return true;
        }
        const std::size_t n = text.size();
        for (std::size_t pos = m.from; pos < n; ++pos) {
            if (clist->size == 0 && (matched || !restarts)) break;
            nlist->size = 0;
            const unsigned char b = static_cast<unsigned char>(text[pos]);
            for (std::uint32_t i = 0; i < clist->size; ++i) {
                const std::uint32_t pc = clist->dense[i];
                const Inst& in = prog.insts[pc];
                if (!prog.matches(in, b)) continue;
                std::memcpy(ctx.work.data(), clist->capsOf(i), ncap * sizeof(std::size_t));
                if (addThread(ctx, *nlist, in.next, pos + 1, m)) {
                    matched = true;
                    if (m.existence) return true;
                    break;  // lower-priority threads lose to this match
                }
            }
            if (!matched && restarts && startThread(*nlist, pos + 1)) {
                matched = true;
                if (m.existence) return true;
            }
            std::swap(clist, nlist);
        }
        return matched;
    }
};

PikeVM::PikeVM(const Program& prog) : impl_(std::make_unique<Impl>(prog)) {}
PikeVM::~PikeVM() = default;

bool PikeVM::search(std::string_view text, std::size_t from, bool anchored, bool nonEmpty, bool withGroups,
                    std::vector<Span>& groups) {
    Impl& s = *impl_;
    s.text = text;
    s.withGroups = withGroups;
    s.ncap = withGroups ? 2 * s.prog.groups : 2;
    std::fill(s.lookPos.begin(), s.lookPos.end(), npos);
    s.prepare();
    const Impl::Mode m{from, nonEmpty, Op::Accept, false, 0};
    if (!s.run(0, s.prog.start, m, anchored)) return false;
    const auto& r = s.contexts[0].result;
    groups.assign(s.prog.groups, Span{});
    groups[0] = Span{r[0], r[1]};
    if (withGroups) {
        for (std::uint32_t g = 1; g < s.prog.groups; ++g)
            if (r[2 * g + 1] != npos) groups[g] = Span{r[2 * g], r[2 * g + 1]};
    }
    return true;
}

}  // namespace rx
