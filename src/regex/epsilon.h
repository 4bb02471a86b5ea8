// The walk over epsilon instructions between two bytes, in the order the
// backtracking search tries them: Alt takes x before next, a greedy Repeat
// its body before its exit, a lazy one the other way round, and a Repeat
// starts its body at most twice at one position along one way.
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
//   void restoreSlot(uint32_t slot, size_t value)      undo of a pushSlot
//
// Only the first way to reach a byte instruction counts, and the walk ends
// at the first target taken, so most ways need not be followed at all:
//   - without loops that can iterate emptily, the counters never bar a way,
//     so what follows an instruction does not depend on how it was reached:
//     each instruction is followed once per walk (the usual Pike VM rule);
//   - with such loops, what a way can still reach depends only on where it
//     is and on which Repeats are barred (have started their body twice
//     here): every way without a repeated instruction is allowed, and those
//     reach everything there is. So a way is left when it comes to an
//     instruction with the same Repeats barred as a walk from there that has
//     finished (all it could reach has been reached, in an earlier and so
//     preferred order), or when everything reachable from it even with no
//     Repeat barred (computed once per program) has been reached already.
//     A walk from there that is still going on (the way is inside it) does
//     not count: what it has still to find would come later than here.
#ifndef RX_EPSILON_H
#define RX_EPSILON_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "regex/program.h"

namespace rx {

class EpsilonWalk {
public:
    explicit EpsilonWalk(const Program& prog);

    // Follows every way from `pc` at `pos`. Returns true when the visitor
    // stopped the walk at a target. Repeat counters are back to their state
    // before the call either way.
    template <class Visitor>
    bool run(std::uint32_t pc, std::size_t pos, Visitor& v) {
        const std::size_t base = stack_.size();
        Level& level = enterLevel();
        const bool found = walk(pc, pos, v, base, level);
        --depth_;
        return found;
    }

    // Records a slot's old value so that leaving this way puts it back.
    void pushSlot(std::uint32_t slot, std::size_t oldValue) {
        stack_.push_back(Frame{Kind::RestoreSlot, 0, slot, oldValue});
    }

private:
    enum class Kind : std::uint8_t { Explore, TryBody, RestoreSlot, RestoreRep, Finished };
    struct Frame {
        Kind kind;
        std::uint8_t count;  // RestoreRep
        std::uint32_t a;     // Explore/TryBody: pc; RestoreSlot: slot; RestoreRep: repeat slot
        std::size_t b;       // RestoreSlot: value; RestoreRep: position; Finished: key
    };
    struct Rep {
        std::size_t pos = 0;
        std::uint32_t count = 0;
    };
    // What one walk has seen; a lookahead's walk runs inside another, so
    // there is one per nesting level.
    struct Level {
        std::vector<std::uint32_t> stamp;    // per instruction: visited in walk `generation`
        std::uint32_t generation = 0;
        std::vector<std::uint64_t> reached;  // events reached (pruning mode)
        // (instruction, barred Repeats) walked from: true once that walk is finished (pruning mode)
        std::unordered_map<std::uint64_t, bool> walked;
    };

    // levels_ is sized once: an outer walk holds a reference into it while a
    // lookahead's walk runs.
    Level& enterLevel() {
        Level& level = levels_[depth_++];
        if (pruning_) {
            level.reached.assign(words_, 0);
            level.walked.clear();
        } else {
            if (level.stamp.size() != prog_.insts.size()) level.stamp.assign(prog_.insts.size(), 0);
            if (++level.generation == 0) {
                std::fill(level.stamp.begin(), level.stamp.end(), 0);
                level.generation = 1;
            }
        }
        return level;
    }

    // Whether the way through `pc` can still bring anything new.
    bool worthFollowing(std::uint32_t pc, Level& level) {
        if (!pruning_) {
            if (level.stamp[pc] == level.generation) return false;
            level.stamp[pc] = level.generation;
            return true;
        }
        const std::uint64_t* r = reach_.data() + static_cast<std::size_t>(component_[pc]) * words_;
        bool news = false;
        for (std::size_t w = 0; w < words_ && !news; ++w) news = (r[w] & ~level.reached[w]) != 0;
        if (!news) return false;
        const std::uint64_t key = barred_ ^ (std::uint64_t{pc} * 0x9E3779B97F4A7C15ull);
        const auto [it, first] = level.walked.emplace(key, false);
        if (!first) return !it->second;
        stack_.push_back(Frame{Kind::Finished, 0, 0, key});
        return true;
    }

    void markReached(std::uint32_t pc, Level& level) {
        if (!pruning_) return;
        const std::uint32_t event = event_[pc];
        level.reached[event >> 6] |= std::uint64_t{1} << (event & 63);
    }

    template <class Visitor>
    bool walk(std::uint32_t pc, std::size_t pos, Visitor& v, std::size_t base, Level& level) {
        for (;;) {
            const Inst& in = prog_.insts[pc];
            bool alive = true;
            if (!worthFollowing(pc, level)) {
                if (!resume(base, pos, pc, v)) return false;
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
                    pc = in.x;
                    break;
                case Op::Repeat: {
                    Rep& r = reps_[in.arg];
                    if (!in.flag) {
                        stack_.push_back(Frame{Kind::TryBody, 0, pc, 0});
                        pc = in.next;
                    } else if (canEnter(r, pos)) {
                        stack_.push_back(Frame{Kind::Explore, 0, in.next, 0});
                        enter(in.arg, pos);
                        pc = in.x;
                    } else {
                        pc = in.next;
                    }
                    break;
                }
                case Op::SaveBegin:
                case Op::SaveEnd:
                    v.onSave(in, pos, *this);
                    pc = in.next;
                    break;
                case Op::LineBegin:
                case Op::LineEnd:
                case Op::WordBoundary:
                case Op::NotWordBoundary:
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
                    markReached(pc, level);  // refused here, and so everywhere in this walk
                    alive = false;
                    break;
                case Op::Backref:
                    alive = false;  // never walked: such programs go to the backtracker
                    break;
            }
            if (alive) continue;
            if (!resume(base, pos, pc, v)) return false;
        }
    }

    static bool canEnter(const Rep& r, std::size_t pos) { return r.count == 0 || r.pos != pos || r.count < 2; }

    void enter(std::uint32_t slot, std::size_t pos) {
        Rep& r = reps_[slot];
        stack_.push_back(Frame{Kind::RestoreRep, static_cast<std::uint8_t>(r.count), slot, r.pos});
        if (r.count == 0 || r.pos != pos) {
            r.pos = pos;
            r.count = 1;
        } else {
            ++r.count;
            if (pruning_) barred_ ^= barKey(slot);  // now barred here
        }
    }

    void restoreRep(std::uint32_t slot, std::size_t pos, std::uint8_t count) {
        Rep& r = reps_[slot];
        if (pruning_ && r.count == 2 && count != 2) barred_ ^= barKey(slot);
        r = Rep{pos, count};
    }

    static std::uint64_t barKey(std::uint32_t slot) {
        std::uint64_t x = (slot + 1) * 0xD1B54A32D192ED03ull;  // a well-mixed 64-bit key per Repeat
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        return x ^ (x >> 32);
    }

    // Pops to the next way in order; false when none is left.
    template <class Visitor>
    bool resume(std::size_t base, std::size_t pos, std::uint32_t& pc, Visitor& v) {
        while (stack_.size() > base) {
            const Frame f = stack_.back();
            stack_.pop_back();
            switch (f.kind) {
                case Kind::Explore:
                    pc = f.a;
                    return true;
                case Kind::TryBody: {
                    const Inst& r = prog_.insts[f.a];
                    if (canEnter(reps_[r.arg], pos)) {
                        enter(r.arg, pos);
                        pc = r.x;
                        return true;
                    }
                    break;
                }
                case Kind::RestoreSlot:
                    v.restoreSlot(f.a, f.b);
                    break;
                case Kind::RestoreRep:
                    restoreRep(f.a, f.b, f.count);
                    break;
                case Kind::Finished:
                    levels_[depth_ - 1].walked[f.b] = true;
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
            if (f.kind == Kind::RestoreSlot) v.restoreSlot(f.a, f.b);
            else if (f.kind == Kind::RestoreRep) restoreRep(f.a, f.b, f.count);
        }
    }

    const Program& prog_;
    std::vector<Rep> reps_;
    std::vector<Frame> stack_;
    std::vector<Level> levels_;
    std::size_t depth_ = 0;

    // Pruning mode: events are the byte instructions (numbered densely) and
    // one more for the targets; reach_ holds, per strongly connected
    // component of the epsilon graph, the events reachable from it.
    bool pruning_ = false;
    std::uint64_t barred_ = 0;  // hash of the set of barred Repeats
    std::size_t words_ = 0;
    std::vector<std::uint32_t> event_;
    std::vector<std::uint32_t> component_;
    std::vector<std::uint64_t> reach_;
};

}  // namespace rx

#endif
