// Patterns that are one run of a byte class, `[ \t]+` or `\s+` or ` +`,
// with perhaps groups that are empty at its start or end or span it
// (`()[ \t\f\v]+`, the rule that puts one space for each run of white
// space): a greedy loop whose body reads one byte takes the whole run, so
// the match is the run that begins at the first byte of the class, and no
// automaton is needed. The first byte is found by the escape jump
// (dfa_accel.h) or ByteRun over the bytes outside the class, the run's end
// by ByteRun (sixteen bytes at a time) or a table loop. A match is never
// empty, so nonEmptyAtStart changes nothing, except for a run that may be
// empty (`x*`): there the match is the run where the first byte is of the
// class, and empty where it is not (a byte on, where it may not be empty
// there).
//
// A class of word bytes may have \b before the run, after it, or both
// (`\b\w+\b`, every word). Where the \b before fails (a word byte
// before), or the one after (the run stops at a word byte outside the
// class), no shorter run can do better: every place inside the run has
// word bytes on both sides. So the search goes on from the run's end.
//
// A program qualifies when its only way from the start is group bounds and
// those \b, one byte instruction, a greedy Repeat with that instruction as
// its body (or the Repeat first, for a run that may be empty, without \b),
// then bounds and \b again, then Accept; its groups then lie where the
// analysis places them (analysis.h). With an end bound, the run stops there
// (whether \b holds is still asked of the text beyond it).
#ifndef RX_CLASS_RUN_H
#define RX_CLASS_RUN_H

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "regex/byte_run.h"
#include "regex/dfa_accel.h"
#include "regex/look.h"
#include "regex/matcher.h"
#include "regex/placed.h"
#include "regex/program.h"

namespace rx {

class ClassRun final : public Engine {
public:
    static bool supports(const Program& prog) {
        Shape shape;
        return shapeOf(prog, shape);
    }

    // The engine for `prog`; none when it does not qualify.
    static std::optional<ClassRun> of(const Program& prog) {
        Shape shape;
        if (!shapeOf(prog, shape)) return std::nullopt;
        return ClassRun(prog, std::move(shape));
    }

    explicit ClassRun(const Program& prog) : ClassRun(prog, [&] {
        Shape shape;
        shapeOf(prog, shape);
        return shape;
    }()) {}

    const ByteSet& set() const { return shape_.set; }

    std::size_t groupCount() const override { return prog_.groups; }
    // It never gives up and gives every group: the search is find().
    bool search(const Input& input, Cache& cache, Captures& captures) const override {
        return find(input, cache, captures) == Outcome::Match;
    }

    Outcome find(const Input& input, Cache&, Captures& captures) const override {
        const std::string_view text = input.text;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = input.stop();
        std::size_t at = input.from;
        std::size_t end;
        if (prog_.matchesEmpty) {
            if (at > n) return Outcome::NoMatch;
            if ((at == n || !member_[bytes[at]]) && input.nonEmptyAtStart) {
                if (input.anchored || at == n) return Outcome::NoMatch;
                ++at;  // the next place may hold an empty match
            }
            end = at < n && member_[bytes[at]] ? runEnd(bytes, at + 1, n) : at;
            report(text, at, end, captures);
            return Outcome::Match;
        }
        for (;;) {
            if (at >= n) return Outcome::NoMatch;
            if (!input.anchored) {
                if (first_) at = first_->skip(bytes, at, n);
                else if (gap_) at = gap_->end(bytes, at, n);
                else
                    while (at < n && !member_[bytes[at]]) ++at;
                if (at >= n) return Outcome::NoMatch;
            } else if (!member_[bytes[at]]) {
                return Outcome::NoMatch;
            }
            end = runEnd(bytes, at + 1, n);
            // Inside the run every place has word bytes on both sides: where
            // a \b at either end fails, no shorter run can do better.
            const bool before = !shape_.boundaryBefore || holdsAt(Op::WordBoundary, text, at);
            const bool after = !shape_.boundaryAfter || holdsAt(Op::WordBoundary, text, end);
            if (before && after) break;
            if (input.anchored) return Outcome::NoMatch;
            at = end;
        }
        report(text, at, end, captures);
        return Outcome::Match;
    }

private:
    void report(std::string_view text, std::size_t at, std::size_t end, Captures& captures) const {
        reportPlaced(prog_, text, Span{at, end}, captures);
    }

    std::size_t runEnd(const unsigned char* bytes, std::size_t p, std::size_t n) const {
        if (run_) return run_->end(bytes, p, n);
        while (p < n && member_[bytes[p]]) ++p;
        return p;
    }

    struct Shape {
        ByteSet set;
        bool boundaryBefore = false;  // \b before the run
        bool boundaryAfter = false;   // and after it
        bool loopFirst = false;       // the Repeat comes first (`x*`): the run may be empty
    };

    ClassRun(const Program& prog, Shape shape)
        : prog_(prog),
          shape_(std::move(shape)),
          first_(Escapes::of(shape_.set)),
          gap_(first_ ? nullptr : ByteRun::of(shape_.set.inverted())),
          run_(ByteRun::of(shape_.set)) {
        for (unsigned b = 0; b < 256; ++b) member_[b] = shape_.set.contains(static_cast<unsigned char>(b));
    }

    static bool shapeOf(const Program& prog, Shape& shape) {
        if (!prog.facts.allPlacesKnown) return false;
        bool after = false;
        std::uint32_t pc = prog.start;
        for (;;) {
            const Inst& in = prog.insts[pc];
            if (in.op == Op::SaveBegin || in.op == Op::SaveEnd) {
                // (Where the analysis puts it.)
            } else if (in.op == Op::WordBoundary) {
                (after ? shape.boundaryAfter : shape.boundaryBefore) = true;
            } else if ((in.op == Op::Repeat || in.consumes()) && !after) {
                // The loop first (a run that may be empty) or its body first.
                const bool loopFirst = in.op == Op::Repeat;
                const std::uint32_t bodyPc = loopFirst ? in.branch : pc;
                const std::uint32_t loopPc = loopFirst ? pc : in.next;
                const Inst& body = prog.insts[bodyPc];
                const Inst& loop = prog.insts[loopPc];
                if (!body.consumes() || body.next != loopPc || loop.op != Op::Repeat || !loop.greedy ||
                    loop.branch != bodyPc)
                    return false;
                if (body.op == Op::Byte) shape.set.add(static_cast<unsigned char>(body.arg));
                else shape.set = prog.sets[body.arg];
                shape.loopFirst = loopFirst;
                after = true;
                pc = loop.next;
                continue;
            } else {
                if (in.op != Op::Accept || !after) return false;
                // \b can stand only where the class is of word bytes, and
                // the run is not empty.
                if ((shape.boundaryBefore || shape.boundaryAfter) && shape.loopFirst) return false;
                if (shape.boundaryBefore || shape.boundaryAfter)
                    for (unsigned b = 0; b < 256; ++b)
                        if (shape.set.contains(static_cast<unsigned char>(b)) && !isWordByte(static_cast<unsigned char>(b)))
                            return false;
                return true;
            }
            pc = in.next;
        }
    }

    const Program& prog_;
    Shape shape_;
    std::unique_ptr<Escapes> first_;  // the jump to the class's first byte, where the class is small
    std::unique_ptr<ByteRun> gap_;    // or else over the bytes outside it
    std::unique_ptr<ByteRun> run_;
    std::array<bool, 256> member_{};
};

}  // namespace rx

#endif
