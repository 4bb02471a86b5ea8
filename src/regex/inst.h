// One instruction of a compiled program (program.h): what it does, and the
// instructions one epsilon move away from it. Kept apart from Program so
// that the analysis, which describes programs, can name instructions too.
#ifndef RX_INST_H
#define RX_INST_H

#include <cstdint>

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

}  // namespace rx

#endif
