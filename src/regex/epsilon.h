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
#ifndef RX_EPSILON_H
#define RX_EPSILON_H

#include <cstdint>
#include <vector>

#include "regex/program.h"

namespace rx {

class EpsilonWalk {
public:
    explicit EpsilonWalk(const Program& prog) : prog_(prog), reps_(prog.repeats) {}

    // Follows every way from `pc` at `pos`. Returns true when the visitor
    // stopped the walk at a target. Repeat counters are back to their state
    // before the call either way.
    template <class Visitor>
    bool run(std::uint32_t pc, std::size_t pos, Visitor& v) {
        const std::size_t base = stack_.size();
        for (;;) {
            const Inst& in = prog_.insts[pc];
            bool alive = true;
            switch (in.op) {
                case Op::Byte:
                case Op::Set:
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

    // Records a slot's old value so that leaving this way puts it back.
    void pushSlot(std::uint32_t slot, std::size_t oldValue) {
        stack_.push_back(Frame{Kind::RestoreSlot, 0, slot, oldValue});
    }

private:
    enum class Kind : std::uint8_t { Explore, TryBody, RestoreSlot, RestoreRep };
    struct Frame {
        Kind kind;
        std::uint8_t count;  // RestoreRep
        std::uint32_t a;     // Explore/TryBody: pc; RestoreSlot: slot; RestoreRep: repeat slot
        std::size_t b;       // RestoreSlot: value; RestoreRep: position
    };
    struct Rep {
        std::size_t pos = 0;
        std::uint32_t count = 0;
    };

    static bool canEnter(const Rep& r, std::size_t pos) { return r.count == 0 || r.pos != pos || r.count < 2; }

    void enter(std::uint32_t slot, std::size_t pos) {
        Rep& r = reps_[slot];
        stack_.push_back(Frame{Kind::RestoreRep, static_cast<std::uint8_t>(r.count), slot, r.pos});
        if (r.count == 0 || r.pos != pos) {
            r.pos = pos;
            r.count = 1;
        } else {
            ++r.count;
        }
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
                    reps_[f.a] = Rep{f.b, f.count};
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
            else if (f.kind == Kind::RestoreRep) reps_[f.a] = Rep{f.b, f.count};
        }
    }

    const Program& prog_;
    std::vector<Rep> reps_;
    std::vector<Frame> stack_;
};

}  // namespace rx

#endif
