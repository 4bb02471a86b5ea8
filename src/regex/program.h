// The compiled form of a pattern: an ordered NFA whose epsilon instructions
// say in which order a backtracking search tries its ways on, plus the facts
// the analysis pass found once for every engine (analysis.h).
//
// Layout of repeats, which decides the empty iterations a match may take:
//   X*      Repeat(branch: X, next: out), and X continues to the Repeat
//   X+      X, then Repeat(branch: the same X, next: out)
//   X?      Repeat(branch: X, next: out), and X continues to out
//   X{n,m}  n copies of X, then m-n nested optional copies, each its own Repeat
//   X{n,}   n copies of X, then a further copy looped as X*
//   X{0}    nothing at all: X's groups stay in the count but are never set
// The repeat rule: a Repeat may start its body at most twice at one text
// position along one path, a first time and once more after an iteration
// that consumed nothing. RepeatCount below is that rule; every engine that
// follows Repeats one way at a time uses it.
//
// Invariants: instruction 0 is unused; `start` leads to Accept on every path;
// a lookahead body ends in LookEnd and is entered only through its
// Lookahead; group 0 is implicit (the match itself).
#ifndef RX_PROGRAM_H
#define RX_PROGRAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "regex/analysis.h"
#include "regex/inst.h"
#include "regex/syntax/byteset.h"
#include "regex/unicode/code_point_set.h"

namespace rx {

// How often one Repeat has started its body at one position along the way
// being followed. A count at another position is stale: the way has
// consumed since. This is the repeat rule, and the only code that knows how
// a count is kept: engines save and restore counts through save() and
// restore() (two numbers that fit their undo records).
class RepeatCount {
public:
    RepeatCount() = default;

    bool mayEnter(std::size_t at) const { return count_ == 0 || pos_ != at || count_ < 2; }
    void enter(std::size_t at) {
        if (count_ == 0 || pos_ != at) {
            pos_ = at;
            count_ = 1;
        } else {
            ++count_;
        }
    }
    // After enter(): the body may not start here again.
    bool barredAt(std::size_t at) const { return count_ >= 2 && pos_ == at; }
    // Barred at the position it was last entered (wherever that was).
    bool barred() const { return count_ >= 2; }

    // The count of a loop whose body reads one byte, when a way that has
    // gone round it leaves it at `at`: last entered one byte before.
    static RepeatCount leftRunAt(std::size_t at) { return RepeatCount(at - 1, 1); }

    std::size_t savedPos() const { return pos_; }
    std::uint8_t savedCount() const { return static_cast<std::uint8_t>(count_); }
    static RepeatCount restored(std::size_t pos, std::uint8_t count) { return RepeatCount(pos, count); }

private:
    RepeatCount(std::size_t pos, std::uint32_t count) : pos_(pos), count_(count) {}
    std::size_t pos_ = 0;
    std::uint32_t count_ = 0;
};

// Where a class of code points was laid out (Utf8Layout): instructions
// [first, end), entered at `entry`. Every way through them reads one whole
// character, in its valid UTF-8 form, and leads on to `next`; no
// instruction outside them leads into them but to `entry`. The way through
// exists exactly where the bytes are the valid form of a member of
// charSets[set] (the class the instructions were made from).
struct CharacterBlock {
    std::uint32_t entry = 0;
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::uint32_t next = 0;
    std::uint32_t set = 0;
};

struct Program {
    std::vector<Inst> insts;
    std::vector<ByteSet> sets;
    // In the order laid out (by `first`), and the classes they read.
    std::vector<CharacterBlock> characterBlocks;
    std::vector<CodePointSet> charSets;
    std::uint32_t start = 0;
    std::uint32_t groups = 1;          // capturing groups with group 0
    std::uint32_t counters = 0;        // Repeat counters
    std::uint32_t lookaheads = 0;      // Lookahead instructions
    std::uint32_t lookaheadDepth = 0;  // deepest nesting of lookaheads
    bool hasBackrefs = false;
    // Laid out back to front (compileAst's `reversed`): it is read from a
    // match's end towards its start, and where matches begin or where its
    // groups lie is never asked of it.
    bool reversed = false;
    // Some loop can take an iteration that consumes nothing; only then can
    // the repeat rule bar a way, and so change a result.
    bool hasEmptyLoops = false;
    // A match can be empty (assertions and lookaheads aside), as the
    // analysis decides it from the syntax tree (matchesEmpty()).
    bool matchesEmpty = false;
    // Everything else the engines need to know, found once (analysis.h).
    Facts facts;

    bool matches(const Inst& in, unsigned char b) const {
        return in.op == Op::Byte ? in.arg == b : sets[in.arg].contains(b);
    }
    std::uint32_t pcOf(const Inst& in) const { return static_cast<std::uint32_t>(&in - insts.data()); }
    // A readable listing: one line per instruction reachable from the start,
    // for tests and debugging.
    std::string dump() const;
};

// Upper bound on instructions, mostly reached by nested counted repeats.
inline constexpr std::size_t kMaxProgramSize = 4'000'000;
// Deepest nesting of lookaheads inside lookaheads.
inline constexpr std::uint32_t kMaxLookaheadDepth = 64;
// Deepest nesting of loops that can iterate emptily, and the most such loops
// in a pattern, copies counted (compiler.cpp says why).
inline constexpr std::uint32_t kMaxEmptyLoopDepth = 8;
inline constexpr std::uint64_t kMaxEmptyLoops = 10;

}  // namespace rx

#endif
