// The backtracking search, done with a stack on the heap: the first match in
// the order in which the program's instructions say to try things, with
// backreferences. It is the only engine for patterns with backreferences,
// where no engine can promise linear time.
//
// Choice points and the undo records of group bounds and repeat counts share
// one stack; a lookahead pushes a barrier, and reaching its end cuts
// everything above the barrier (a positive lookahead keeps the groups its
// body set, as fresh undo records, so backtracking past it removes them
// again). Every attempt, matched or not, pops the stack back to empty, so
// the repeat counts are as they were for the next attempt.
#ifndef RX_BACKTRACK_H
#define RX_BACKTRACK_H

#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class Backtracker final : public Matcher {
public:
    explicit Backtracker(const Program& prog) : prog_(prog) {}

    static bool supports(const Program&) { return true; }

    std::size_t groupCount() const override { return prog_.groups; }
    bool search(const Input& input, Cache& cache, Captures& captures) const override;

    struct Scratch;

private:
    const Program& prog_;
};

}  // namespace rx

#endif
