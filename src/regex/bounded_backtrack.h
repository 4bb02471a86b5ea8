// The bounded backtracker: the backtracking search, with a bit for every
// (instruction, position) pair it has tried. A pair that failed once fails
// again, whatever way led to it (the groups a way has set do not change
// whether it can go on), so each pair is tried at most once: time and memory
// are the program's size times the span searched. It gives the groups of a
// match found by the DFA at a fraction of the Pike VM's cost, where the span
// is short enough for the bits.
//
// A class of code points whose forms begin differently (a character block
// entered at an Alt) is one step: the character at the position is decoded
// and looked up in the class, where the instructions would try its forms in
// turn, byte by byte. Where no whole valid form stands before the window's
// end, the instructions decide as before.
//
// The repeat rule is left out: without loops that can iterate emptily it
// never bars a way, and programs with such loops are not for this engine;
// nor are backreferences (a pair's future would depend on the groups), nor
// lookaheads that set groups. Other lookaheads are assertions here, answered
// from the next bytes or the text's lookahead table.
#ifndef RX_BOUNDED_BACKTRACK_H
#define RX_BOUNDED_BACKTRACK_H

#include "regex/lookahead_table.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class BoundedBacktracker final : public Engine {
public:
    BoundedBacktracker(const Program& prog, Slots& slots);

    static bool supports(const Program& prog);

    std::size_t groupCount() const override { return prog_.groups; }
    // Unanchored, over the whole span up to input.end; anchored, within a
    // window of text after input.from that grows while the search needs
    // more (most matches are short). GaveUp (counted) when the span or
    // window needed is too long for the bits.
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override;

    // Whether a span of this many bytes fits the bits.
    bool fits(std::size_t span) const;

    struct Scratch;

private:
    // `blocked` is set when a way wanted a byte at spanEnd, short of the
    // search's end: the answer then says nothing about the whole span.
    bool attempt(const Input& input, std::size_t start, std::size_t spanEnd, Scratch& s, Cache& cache,
                 Captures& captures, bool& blocked) const;

    struct CharStep {
        std::uint32_t next = 0;
        std::uint64_t ascii[2] = {};  // the members below 0x80
        const CodePointSet* set = nullptr;
        bool contains(char32_t c) const { return c < 0x80 ? (ascii[c >> 6] >> (c & 63)) & 1 : set->contains(c); }
    };

    const Program& prog_;
    Slot<Scratch> slot_;
    Slot<LookaheadTable> table_;
    std::vector<std::int32_t> charStepAt_;  // by instruction: its block's step, or -1 (empty: no blocks)
    std::vector<CharStep> charSteps_;
};

}  // namespace rx

#endif
