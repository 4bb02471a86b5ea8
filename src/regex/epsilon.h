// The walk over epsilon instructions between two bytes, in the order the
// backtracking search tries them: Alt takes its branch before next, a greedy
// Repeat its body before its exit, a lazy one the other way round, and a
// Repeat obeys the repeat rule (RepeatCount in program.h).
//
// Both the Pike VM and the DFA build their thread lists with this walk, so the
// order of preference lives in one place. The walk is depth first with its
// own stack; what it finds and what the assertions mean is the visitor's:
//   void onByte(uint32_t pc)              a byte instruction was reached
//   bool holds(const Inst&, size_t pos)   an assertion or lookahead holds here
//   bool onTarget(const Inst&, size_t pos) Accept/LookEnd reached; true stops
//                                          the walk (everything after it in
//                                          the order is dropped)
//   void onSave(const Inst&, size_t pos, EpsilonWalk&)  a group boundary
//   void restoreBound(uint32_t bound, size_t value)     undo of a pushBound
//
// A step is the set of walks at one position, one per thread in order of
// preference (beginStep() starts one). Only the first way to reach a byte
// instruction in a step counts, and a walk ends at the first target taken,
// so most ways need not be followed at all:
//   - without loops that can iterate emptily, the repeat rule never bars a
//     way, so what follows an instruction does not depend on how it was
//     reached: each instruction is followed once per step (the usual Pike VM
//     rule), whichever thread's walk reaches it first;
//   - with such loops, what a way can still reach depends only on where it
//     is and on which Repeats are barred here: every way without a repeated
//     instruction is allowed, and those reach everything there is. So a way
//     is left when it comes to an instruction with the same barred Repeats as
//     a walk from there that has finished in this step (all it could reach
//     has been reached, in an earlier and so preferred order), or when
//     everything reachable from it even with no Repeat barred (WalkReach,
//     computed once per program) has been reached already. A walk from there
//     that is still going on (the way is inside it) does not count: what it
//     has still to find would come later than here. The pair (instruction,
//     set of barred Repeats) is compared exactly; a hash only finds
//     candidates.
#ifndef RX_EPSILON_H
#define RX_EPSILON_H

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "regex/program.h"

namespace rx {

class EpsilonWalk {
public:
    explicit EpsilonWalk(const Program& prog)
        : prog_(prog), reach_(prog.facts.reach), counts_(prog.counters), levels_(prog.lookaheadDepth + 1),
          pruning_(prog.hasEmptyLoops) {}

    // The walks from here to the next beginStep() are one step: they share
    // what has been reached. A walk nested in a walk (a lookahead's body) is
    // a level of its own and begins its own steps.
    void beginStep() {
        Level& level = levels_[depth_];
        if (pruning_) {
            level.reached.assign(reach_.words, 0);
            level.walkedIndex.clear();
            level.walked.clear();
            level.barredPool.clear();
        } else {
            if (level.stamp.size() != prog_.insts.size()) level.stamp.assign(prog_.insts.size(), 0);
            if (++level.generation == 0) {
                std::fill(level.stamp.begin(), level.stamp.end(), 0);
                level.generation = 1;
            }
        }
    }

    // Follows every way from `pc` at `pos` not already followed in this
    // step. Returns true when the visitor stopped the walk at a target.
    // Repeat counts are back to their state before the call either way.
    template <class Visitor>
    bool run(std::uint32_t pc, std::size_t pos, Visitor& v) {
        const std::size_t base = stack_.size();
        Level& level = levels_[depth_++];
        const bool found = walk(pc, pos, v, base, level);
        --depth_;
        return found;
    }

    // Records a group bound's old value so that leaving this way puts it back.
    void pushBound(std::uint32_t bound, std::size_t oldValue) {
        stack_.push_back(Frame{Kind::RestoreBound, 0, bound, oldValue});
    }

private:
    enum class Kind : std::uint8_t { Explore, TryBody, RestoreBound, RestoreCount, Finished };
    struct Frame {
        Kind kind;
        std::uint8_t count;  // RestoreCount
        std::uint32_t a;     // Explore/TryBody: pc; RestoreBound: bound; RestoreCount: counter
        std::size_t b;       // RestoreBound: value; RestoreCount: position; Finished: walked entry
    };
    // A walk from `pc` with these Repeats barred; finished once it is done.
    struct Walked {
        std::uint32_t pc;
        std::uint32_t barredBegin;  // into barredPool, sorted
        std::uint32_t barredSize;
        bool finished;
        std::uint32_t nextSameHash;  // index into walked, or kNone
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // What one step has seen; a lookahead's walk runs inside another, so
    // there is one per nesting level.
    struct Level {
        std::vector<std::uint32_t> stamp;    // per instruction: followed in step `generation`
        std::uint32_t generation = 0;
        std::vector<std::uint64_t> reached;  // events reached (pruning mode)
        std::unordered_map<std::uint64_t, std::uint32_t> walkedIndex;  // hash -> first Walked
        std::vector<Walked> walked;
        std::vector<std::uint32_t> barredPool;
    };

    // Whether the way through `pc` can still bring anything new.
    bool worthFollowing(std::uint32_t pc, Level& level) {
        if (!pruning_) {
            if (level.stamp[pc] == level.generation) return false;
            level.stamp[pc] = level.generation;
            return true;
        }
        const std::uint64_t* r = reach_.reach.data() + static_cast<std::size_t>(reach_.component[pc]) * reach_.words;
        bool news = false;
        for (std::size_t w = 0; w < reach_.words && !news; ++w) news = (r[w] & ~level.reached[w]) != 0;
        if (!news) return false;
        const std::uint32_t entry = findOrAddWalked(pc, level);
        if (entry == kNone) return false;  // finished before: nothing new
        stack_.push_back(Frame{Kind::Finished, 0, 0, entry});
        return true;
    }

    // The entry for (pc, barred Repeats now), added when new; kNone when a
    // walk from there has finished. An entry still going on is followed again.
    std::uint32_t findOrAddWalked(std::uint32_t pc, Level& level) {
        sortedBarred_.assign(barred_.begin(), barred_.end());
        std::sort(sortedBarred_.begin(), sortedBarred_.end());
        const std::uint64_t hash = barredHash_ ^ (std::uint64_t{pc} * 0x9E3779B97F4A7C15ull);
        auto [it, inserted] = level.walkedIndex.emplace(hash, kNone);
        for (std::uint32_t e = it->second; e != kNone; e = level.walked[e].nextSameHash) {
            const Walked& w = level.walked[e];
            if (w.pc != pc || w.barredSize != sortedBarred_.size() ||
                !std::equal(sortedBarred_.begin(), sortedBarred_.end(), level.barredPool.begin() + w.barredBegin))
                continue;
            return w.finished ? kNone : e;  // still going on: follow again, nothing to record
        }
        const auto index = static_cast<std::uint32_t>(level.walked.size());
        level.walked.push_back(Walked{pc, static_cast<std::uint32_t>(level.barredPool.size()),
                                      static_cast<std::uint32_t>(sortedBarred_.size()), false, it->second});
        level.barredPool.insert(level.barredPool.end(), sortedBarred_.begin(), sortedBarred_.end());
        it->second = index;
        return index;
    }

    void markReached(std::uint32_t pc, Level& level) {
        if (!pruning_) return;
        const std::uint32_t event = reach_.event[pc];
        level.reached[event >> 6] |= std::uint64_t{1} << (event & 63);
    }

    template <class Visitor>
    bool walk(std::uint32_t pc, std::size_t pos, Visitor& v, std::size_t base, Level& level) {
        for (;;) {
            const Inst& in = prog_.insts[pc];
            bool alive = true;
            if (!worthFollowing(pc, level)) {
                if (!resume(base, pos, pc, v, level)) return false;
                continue;
            }
            switch (in.op) {
                case Op::Byte:
                case Op::Set:
                    markReached(pc, level);
                    v.onByte(pc);
                    alive = false;
                    break;
                case Op::Alt:
                    stack_.push_back(Frame{Kind::Explore, 0, in.next, 0});
                    pc = in.branch;
                    break;
                case Op::Repeat:
                    if (!in.greedy) {
                        stack_.push_back(Frame{Kind::TryBody, 0, pc, 0});
                        pc = in.next;
                    } else if (counts_[in.arg].mayEnter(pos)) {
                        stack_.push_back(Frame{Kind::Explore, 0, in.next, 0});
                        enter(in.arg, pos);
                        pc = in.branch;
                    } else {
                        pc = in.next;
                    }
                    break;
                case Op::SaveBegin:
                case Op::SaveEnd:
                    v.onSave(in, pos, *this);
                    pc = in.next;
                    break;
                case Op::TextBegin:
                case Op::TextEnd:
                case Op::WordBoundary:
                case Op::NotWordBoundary:
                case Op::UnicodeWordBoundary:
                case Op::NotUnicodeWordBoundary:
                case Op::Lookahead:
                    alive = v.holds(in, pos);
                    pc = in.next;
                    break;
                case Op::Accept:
                case Op::LookEnd:
                    if (v.onTarget(in, pos)) {
                        unwind(base, v);
                        return true;
                    }
                    markReached(pc, level);  // refused here, and so everywhere in this step
                    alive = false;
                    break;
                case Op::Backref:
                    alive = false;  // never walked: such programs go to the backtracker
                    break;
            }
            if (alive) continue;
            if (!resume(base, pos, pc, v, level)) return false;
        }
    }

    void enter(std::uint32_t counter, std::size_t pos) {
        RepeatCount& r = counts_[counter];
        stack_.push_back(Frame{Kind::RestoreCount, r.savedCount(), counter, r.savedPos()});
        r.enter(pos);
        if (pruning_ && r.barredAt(pos)) {
            barred_.push_back(counter);
            barredHash_ ^= counterKey(counter);
        }
    }

    void restoreCount(std::uint32_t counter, std::size_t pos, std::uint8_t count) {
        RepeatCount& r = counts_[counter];
        // Barring and unbarring follow the stack, so the one unbarred here
        // is the last one barred.
        const RepeatCount before = RepeatCount::restored(pos, count);
        if (pruning_ && r.barred() && !before.barred()) {
            barred_.pop_back();
            barredHash_ ^= counterKey(counter);
        }
        r = before;
    }

    static std::uint64_t counterKey(std::uint32_t counter) {
        std::uint64_t x = (counter + 1) * 0xD1B54A32D192ED03ull;
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        return x ^ (x >> 32);
    }

    // Pops to the next way in order; false when none is left.
    template <class Visitor>
    bool resume(std::size_t base, std::size_t pos, std::uint32_t& pc, Visitor& v, Level& level) {
        while (stack_.size() > base) {
            const Frame f = stack_.back();
            stack_.pop_back();
            switch (f.kind) {
                case Kind::Explore:
                    pc = f.a;
                    return true;
                case Kind::TryBody: {
                    const Inst& r = prog_.insts[f.a];
                    if (counts_[r.arg].mayEnter(pos)) {
                        enter(r.arg, pos);
                        pc = r.branch;
                        return true;
                    }
                    break;
                }
                case Kind::RestoreBound:
                    v.restoreBound(f.a, f.b);
                    break;
                case Kind::RestoreCount:
                    restoreCount(f.a, f.b, f.count);
                    break;
                case Kind::Finished:
                    level.walked[f.b].finished = true;
                    break;
            }
        }
        return false;
    }

    template <class Visitor>
    void unwind(std::size_t base, Visitor& v) {
        while (stack_.size() > base) {
            const Frame f = stack_.back();
            stack_.pop_back();
            if (f.kind == Kind::RestoreBound) v.restoreBound(f.a, f.b);
            else if (f.kind == Kind::RestoreCount) restoreCount(f.a, f.b, f.count);
            // A walk cut short at a target is not finished: it has not
            // reached everything. Nothing follows a target in a step anyway.
        }
    }

    const Program& prog_;
    const WalkReach& reach_;
    std::vector<RepeatCount> counts_;
    std::vector<Frame> stack_;
    std::vector<Level> levels_;
    std::size_t depth_ = 0;
    const bool pruning_;
    std::vector<std::uint32_t> barred_;  // barred Repeats, in the order they were barred
    std::uint64_t barredHash_ = 0;       // of the set barred_, independent of order
    std::vector<std::uint32_t> sortedBarred_;
};

}  // namespace rx

#endif
