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
#include "regex/syntax/byteset.h"

namespace rx {

enum class Op : std::uint8_t {
    Byte,             // arg: the byte
    Set,              // arg: index into sets
    Alt,              // try branch first, then next
    Repeat,           // arg: counter; branch: body; next: exit; greedy: body first
    SaveBegin,        // arg: group
    SaveEnd,          // arg: group
    TextBegin,        // ^ : offset 0 of the whole text
    TextEnd,          // $ : the end of the whole text
    WordBoundary,     // \b
    NotWordBoundary,  // \B
    Lookahead,        // arg: lookahead index; branch: body; next; negative
    LookEnd,          // the end of a lookahead body
    Backref,          // arg: group
    Accept,
};

struct Inst {
    Op op;
    bool greedy = false;    // Repeat: the body is tried before the exit
    bool negative = false;  // Lookahead: (?! )
    // Backref under (?i) in Unicode mode: the group's text and the text here
    // are compared character by character after simple case folding
    // (unicode/case_fold.h), not byte by byte.
    bool caseless = false;
    std::uint32_t arg = 0;  // see Op
    std::uint32_t next = 0;
    std::uint32_t branch = 0;  // Alt, Repeat, Lookahead

    bool consumes() const { return op == Op::Byte || op == Op::Set; }
    bool isAssertion() const {
        return op == Op::TextBegin || op == Op::TextEnd || op == Op::WordBoundary || op == Op::NotWordBoundary;
    }
};

// How often one Repeat has started its body at one position along the way
// being followed. A count at another position is stale: the way has
// consumed since.
struct RepeatCount {
    std::size_t pos = 0;
    std::uint32_t count = 0;

    bool mayEnter(std::size_t at) const { return count == 0 || pos != at || count < 2; }
    void enter(std::size_t at) {
        if (count == 0 || pos != at) {
            pos = at;
            count = 1;
        } else {
            ++count;
        }
    }
    // After enter(): the body may not start here again.
    bool barredAt(std::size_t at) const { return count >= 2 && pos == at; }
};

// Where a group lies when no engine is needed to say: the whole match, or
// empty at its start or its end (`()` before or after everything the
// pattern reads, a way of writing a replacement that starts with a space).
enum class GroupPlace : std::uint8_t { Found, Whole, EmptyAtStart, EmptyAtEnd };

struct Program {
    std::vector<Inst> insts;
    std::vector<ByteSet> sets;
    std::uint32_t start = 0;
    std::uint32_t groups = 1;          // capturing groups with group 0
    std::uint32_t counters = 0;        // Repeat counters
    std::uint32_t lookaheads = 0;      // Lookahead instructions
    std::uint32_t lookaheadDepth = 0;  // deepest nesting of lookaheads
    bool hasBackrefs = false;
    // Some loop can take an iteration that consumes nothing; only then can
    // the repeat rule bar a way, and so change a result.
    bool hasEmptyLoops = false;
    // By group number: where each group lies, when that is known from the
    // pattern's shape alone (Found: an engine must find it).
    std::vector<GroupPlace> groupPlaces;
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

// The instructions one epsilon move away from `in`, written to `out`; how
// many. A byte instruction has none (its `next` is a byte further on), nor do
// Accept, LookEnd and Backref; a Lookahead's body is matched on its own, so
// only its `next` counts.
inline int epsilonSuccessors(const Inst& in, std::uint32_t out[2]) {
    switch (in.op) {
        case Op::Alt:
        case Op::Repeat:
            out[0] = in.branch;
            out[1] = in.next;
            return 2;
        case Op::SaveBegin:
        case Op::SaveEnd:
        case Op::TextBegin:
        case Op::TextEnd:
        case Op::WordBoundary:
        case Op::NotWordBoundary:
        case Op::Lookahead:
            out[0] = in.next;
            return 1;
        default:
            return 0;
    }
}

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
