// The bounded backtracker: the backtracking search, with a bit for every
// (instruction, position) pair it has tried. A pair that failed once fails
// again, whatever way led to it (the groups a way has set do not change
// whether it can go on), so each pair is tried at most once: time and memory
// are the program's size times the span searched. It gives the groups of a
// match found by the DFA at a fraction of the Pike VM's cost, where the span
// is short enough for the bits.
//
// The repeat rule is left out: without loops that can iterate emptily it
// never bars a way, and programs with such loops are not for this engine;
// nor are backreferences (a pair's future would depend on the groups), nor
// lookaheads that set groups. Other lookaheads are assertions here, answered
// from the next bytes or the text's lookahead table.
#ifndef RX_BOUNDED_BACKTRACK_H
#define RX_BOUNDED_BACKTRACK_H

#include <optional>

#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class BoundedBacktracker final : public Matcher {
public:
    explicit BoundedBacktracker(const Program& prog) : prog_(prog) {}

    static bool supports(const Program& prog);

    std::size_t groupCount() const override { return prog_.groups; }
    // Throws EngineRefused when the span is too long for the bits.
    bool search(const Input& input, Cache& cache, Captures& captures) const override;

    // The match known to start at input.from and end at `end`, with its
    // groups; nullopt when the span is too long for the bits.
    std::optional<bool> searchEndingAt(const Input& input, std::size_t end, Cache& cache, Captures& captures) const;

    // The match that starts at input.from (anchored), within a window of
    // text after it that grows while the search needs more; nullopt when the
    // window that would be needed is too long for the bits.
    std::optional<bool> searchAnchored(const Input& input, Cache& cache, Captures& captures) const;

    // Whether a span of this many bytes fits the bits.
    bool fits(std::size_t span) const;

    struct Scratch;

private:
    // `blocked` is set when a way wanted a byte at spanEnd, short of the
    // text's end: the answer then says nothing about the whole text.
    bool attempt(const Input& input, std::size_t start, std::size_t end, std::size_t spanEnd, Scratch& s, Cache& cache,
                 Captures& captures, bool& blocked) const;

    const Program& prog_;
};

}  // namespace rx

#endif
