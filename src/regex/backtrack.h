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
// the repeat counts are as they were for the next attempt. A group bound
// set while no choice point is open leaves no undo record: a failure then
// ends the attempt, and the next starts from fresh bounds.
//
// A greedy loop over one byte instruction (`\w+`, `[^"]*`) reads its whole
// run at once and leaves one choice point that gives the bytes back one at
// a time, instead of two stack records per byte. Where nothing that can
// follow the loop reads first a byte the loop reads (`\w+` before a space),
// giving a byte back can never lead to a match, and the loop leaves no
// choice point at all. Either way the loop's repeat count ends as the
// byte-at-a-time walk leaves it: a loop whose body always reads a byte is
// never barred by the repeat rule, but its count is seen by whatever
// reaches the same Repeat later on the way.
//
// Attempts begin only where a match may (StartPlaces, analysis.h: at a
// byte some way reads first, where the leading assertion holds, and, for a
// pattern that begins with a one-byte group and its backreference, where
// two equal bytes stand), found sixteen places at a time; a leading
// assertion checked there is not walked again. A run loop over a set reads
// sixteen bytes at a time where ByteRun can (byte_run.h). No byte at or
// past input.end is read as part of a match.
#ifndef RX_BACKTRACK_H
#define RX_BACKTRACK_H

#include <memory>
#include <vector>

#include "regex/byte_run.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class Backtracker final : public Engine {
public:
    Backtracker(const Program& prog, Slots& slots);

    static bool supports(const Program&) { return true; }

    std::size_t groupCount() const override { return prog_.groups; }
    // Never gives up (and may take time exponential in the text where the
    // pattern has backreferences).
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override;

    struct Scratch;

    // How a Repeat is followed, by instruction.
    enum class Loop : std::uint8_t { Plain, Run, PossessiveRun };

private:
    const Program& prog_;
    Slot<Scratch> slot_;
    std::vector<Loop> loops_;
    std::vector<std::uint8_t> member_;  // 256 per set: whether it holds the byte
    std::vector<std::unique_ptr<ByteRun>> runs_;  // per set a run loop reads, where vectors can
};

}  // namespace rx

#endif
