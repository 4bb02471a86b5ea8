// The Pike VM: a breadth-first simulation of the backtracking search that
// gives the same first match and the same groups, in time linear in the text
// (times the program size).
//
// Threads at one text position are kept in the order the backtracking search
// would try them. A thread that reaches a byte instruction already held by an
// earlier thread is dropped: after a byte is consumed the future of a thread
// depends only on its instruction and position, so the earlier one decides.
// The epsilon moves between two bytes are followed depth first in priority
// order by the shared walk (epsilon.h), the repeat rule included.
//
// Whether a lookahead holds comes from the text's lookahead table
// (lookahead_table.h), so lookaheads keep the search linear. The groups a
// positive lookahead's body sets, when the caller wants one of them, come
// from a nested anchored run of the same machine on the body, at each
// position where they are asked for (quadratic at worst; only then).
//
// Memory: thread lists proportional to the program, per nesting level of
// lookaheads, kept in the Cache; and the lookahead table, which asks a
// lookahead where it is needed and keeps a bit per text position only for
// one that is asked so often that a pass over the whole text is cheaper.
// Programs with backreferences are not for this engine.
#ifndef RX_PIKEVM_H
#define RX_PIKEVM_H

#include "regex/lookahead_table.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class PikeVM final : public Engine {
public:
    PikeVM(const Program& prog, Slots& slots);

    static bool supports(const Program& prog) { return !prog.hasBackrefs; }

    std::size_t groupCount() const override { return prog_.groups; }
    // Never gives up. Notes in the cache how far into the text the threads
    // read; with input.end at the end of a match found by another engine,
    // reads no byte beyond it, so it costs that span however far the
    // threads that lose would have read.
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override;

    struct Scratch;

private:
    const Program& prog_;
    Slot<Scratch> slot_;
    Slot<LookaheadTable> table_;
};

}  // namespace rx

#endif
