#include "regex/pikevm.h"

#include "regex/epsilon.h"
#include "regex/lookahead_table.h"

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

}  // namespace

struct PikeVM::Impl {
    const Program& prog;
    std::string_view text;
    std::size_t ncap = 2;
    bool withGroups = false;

    // One per nesting level of lookaheads; level 0 is the search itself.
    struct Context {
        ThreadList clist, nlist;
        std::vector<std::size_t> work;
        std::vector<std::size_t> result;
    };
    std::vector<Context> contexts;
    EpsilonWalk walk;
    LookaheadTable table;
    const char* tableText = nullptr;  // the text `table` answers for
    std::size_t tableSize = 0;

    // The groups a lookahead's body set at lookPos, for one search call.
    std::vector<std::size_t> lookPos;
    std::vector<std::vector<std::size_t>> lookCaps;
    std::vector<bool> lookHasGroups;  // a group is set inside the body

    struct Mode {
        std::size_t from;
        bool nonEmpty;
        Op target;
        bool existence;  // any way to the target will do
        std::size_t depth;
    };

    explicit Impl(const Program& p) : prog(p), walk(p), table(p) {
        lookPos.assign(p.lookaheads, npos);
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

    bool wordAt(std::size_t pos) const {
        const bool left = pos > 0 && classes::isWord(static_cast<unsigned char>(text[pos - 1]));
        const bool right = pos < text.size() && classes::isWord(static_cast<unsigned char>(text[pos]));
        return left != right;
    }

    // Adds the byte instructions reachable from one thread to a list, with
    // the thread's groups as they stand on the way there.
    struct Adder {
        Impl& vm;
        Context& ctx;
        ThreadList& list;
        const Mode& m;

        void onByte(std::uint32_t pc) {
            if (!list.contains(pc)) std::memcpy(list.add(pc), ctx.work.data(), vm.ncap * sizeof(std::size_t));
        }
        bool holds(const Inst& in, std::size_t pos) {
            switch (in.op) {
                case Op::LineBegin: return pos == 0;
                case Op::LineEnd: return pos == vm.text.size();
                case Op::WordBoundary: return vm.wordAt(pos);
                case Op::NotWordBoundary: return !vm.wordAt(pos);
                default: break;
            }
            const bool negative = in.flag;
            const bool wantCaps = vm.withGroups && !negative && vm.lookHasGroups[in.arg];
            if (vm.lookahead(in, pos, m.depth + 1, wantCaps) == negative) return false;
            if (wantCaps) {
                const auto& c = vm.lookCaps[in.arg];
                for (std::uint32_t s = 2; s < vm.ncap; ++s) {
                    if (c[s] != npos && c[s] != ctx.work[s]) {
                        vm.walk.pushSlot(s, ctx.work[s]);
                        ctx.work[s] = c[s];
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
            if (!vm.withGroups) return;
            const std::uint32_t slot = 2 * in.arg + (in.op == Op::SaveEnd ? 1 : 0);
            w.pushSlot(slot, ctx.work[slot]);
            ctx.work[slot] = pos;
        }
        void restoreSlot(std::uint32_t slot, std::size_t value) { ctx.work[slot] = value; }
    };

    // Returns true when the target was reached (ctx.result then holds the
    // groups); everything after it in the order of preference is dropped.
    bool addThread(Context& ctx, ThreadList& list, std::uint32_t pc, std::size_t pos, const Mode& m) {
        Adder adder{*this, ctx, list, m};
        return walk.run(pc, pos, adder);
    }

    bool lookahead(const Inst& in, std::size_t pos, std::size_t depth, bool wantCaps) {
        const std::uint32_t pc = static_cast<std::uint32_t>(&in - prog.insts.data());
        if (!table.bodyMatches(text, pc, pos)) return false;
        if (!wantCaps) return true;
        // The body matches here; its groups are those of its first match.
        const std::uint32_t id = in.arg;
        if (lookPos[id] != pos) {
            const Mode m{pos, false, Op::LookEnd, false, depth};
            run(depth, in.x, m, true);
            lookCaps[id] = contexts[depth].result;
            lookPos[id] = pos;
        }
        return true;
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
        // Where no thread is under way, jump to the next byte a match can
        // begin with.
        const bool skips = restarts && !prog.mayBeEmpty && depth == 0;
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
            if (!matched && restarts) {
                // Nothing under way: no match can begin before a first byte.
                if (skips && nlist->size == 0) {
                    std::size_t q = pos + 1;
                    while (q < n && !prog.firstBytes.contains(static_cast<unsigned char>(text[q]))) ++q;
                    if (q == n) break;
                    pos = q - 1;
                }
                if (startThread(*nlist, pos + 1)) {
                    matched = true;
                    if (m.existence) return true;
                }
            }
            std::swap(clist, nlist);
        }
        return matched;
    }
};

PikeVM::PikeVM(const Program& prog) : impl_(std::make_unique<Impl>(prog)) {}
PikeVM::~PikeVM() = default;

void PikeVM::newText() {
    impl_->table.reset();
    impl_->tableText = nullptr;
}

bool PikeVM::search(std::string_view text, std::size_t from, bool anchored, bool nonEmpty, bool withGroups,
                    std::vector<Span>& groups) {
    Impl& s = *impl_;
    if (text.data() != s.tableText || text.size() != s.tableSize) {
        s.table.reset();
        s.tableText = text.data();
        s.tableSize = text.size();
    }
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
