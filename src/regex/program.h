// The compiled form of a pattern: an ordered NFA whose epsilon instructions
// say in which order a backtracking search tries its ways on.
//
// Layout of repeats, which decides the empty iterations a match may take:
//   X*      Repeat(x: X, next: out), and X continues to the Repeat
//   X+      X, then Repeat(x: the same X, next: out)
//   X?      Repeat(x: X, next: out), and X continues to out
//   X{n,m}  n copies of X, then m-n nested optional copies, each its own Repeat
//   X{n,}   n copies of X, then a further copy looped as X*
// A Repeat may start its body at most twice at one text position along one
// path: a first time, and once more after an iteration that consumed nothing.
//
// Invariants: instruction 0 is unused; `start` leads to Accept on every path;
// a lookahead body ends in LookEnd and is entered only through its
// Lookahead; group 0 is implicit (the match itself).
#ifndef RX_PROGRAM_H
#define RX_PROGRAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "regex/syntax/byteset.h"

namespace rx {

enum class Op : std::uint8_t {
    Byte,             // arg: the byte
    Set,              // arg: index into sets
    Alt,              // try x first, then next
    Repeat,           // arg: repeat slot; x: body; next: exit; greedy: body first
    SaveBegin,        // arg: group
    SaveEnd,          // arg: group
    LineBegin,        // offset 0 of the text
    LineEnd,          // the end of the text
    WordBoundary,
    NotWordBoundary,
    Lookahead,        // arg: lookahead slot; x: body; next; negative
    LookEnd,          // the end of a lookahead body
    Backref,          // arg: group
    Accept,
};

struct Inst {
    Op op;
    bool flag = false;  // Repeat: greedy; Lookahead: negative
    std::uint32_t arg = 0;
    std::uint32_t next = 0;
    std::uint32_t x = 0;

    bool consumes() const { return op == Op::Byte || op == Op::Set; }
};

struct Program {
    std::vector<Inst> insts;
    std::vector<ByteSet> sets;
    std::uint32_t start = 0;
    std::uint32_t groups = 1;       // capturing groups with group 0
    std::uint32_t repeats = 0;      // Repeat slots
    std::uint32_t lookaheads = 0;   // Lookahead slots
    std::uint32_t lookaheadDepth = 0;  // deepest nesting of lookaheads
    bool hasBackrefs = false;
    // Some loop can take an iteration that consumes nothing; only then does
    // the "at most twice per position" rule of Repeat change any result.
    bool hasEmptyLoops = false;
    // Every match starts at offset 0 (the pattern begins with ^ on every path).
    bool anchoredAtStart = false;
    // The bytes a match can begin with, and whether a match can be empty
    // (assertions and lookaheads aside): where no match can be empty, none
    // begins at a byte outside firstBytes.
    ByteSet firstBytes;
    bool mayBeEmpty = true;

    bool matches(const Inst& in, unsigned char b) const {
        return in.op == Op::Byte ? in.arg == b : sets[in.arg].contains(b);
    }
    // A readable listing, for tests and debugging.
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
            out[0] = in.x;
            out[1] = in.next;
            return 2;
        case Op::SaveBegin:
        case Op::SaveEnd:
        case Op::LineBegin:
        case Op::LineEnd:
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

}  // namespace rx

#endif
