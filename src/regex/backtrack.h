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
// Attempts begin only where a match can: at a byte some way reads first,
// where the leading assertion holds, and, for a pattern that begins with
// a one-byte group and its backreference (runs of one letter), where two
// equal bytes stand. Those places are found by a loop of their own: a
// leading \b or \B from the word bits of sixteen bytes at a time, the
// first bytes by the escape jump where nothing leads. A run loop over a
// set reads sixteen bytes at a time where ByteRun can (byte_run.h).
#ifndef RX_BACKTRACK_H
#define RX_BACKTRACK_H

#include <array>
#include <memory>
#include <vector>

#include "regex/byte_run.h"
#include "regex/dfa_accel.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class Backtracker final : public Matcher {
public:
    explicit Backtracker(const Program& prog);

    static bool supports(const Program&) { return true; }

    std::size_t groupCount() const override { return prog_.groups; }
    bool search(const Input& input, Cache& cache, Captures& captures) const override;

    struct Scratch;

    // How a Repeat is followed, by instruction.
    enum class Loop : std::uint8_t { Plain, Run, PossessiveRun };

private:
    const Program& prog_;
    std::vector<Loop> loops_;
    std::vector<std::uint8_t> member_;  // 256 per set: whether it holds the byte
    std::vector<std::unique_ptr<ByteRun>> runs_;  // per set a run loop reads, where vectors can
    // An assertion every match begins with (`\b` in `\b(\w+) \1\b`), checked
    // before an attempt is set up; Accept when there is none.
    Op leading_ = Op::Accept;
    // Where every match begins with a group of one byte referred back to at
    // once (`([a-z])\1`), its first two bytes are equal: the instruction
    // that reads the first, or 0. Places are then found sixteen at a time.
    std::uint32_t pairFirst_ = 0;

    // Per byte: 1 an attempt can begin at it (every byte where a match may
    // be empty), 2 a word byte.
    std::array<std::uint8_t, 256> startTable_{};
    bool anyFirst_ = false;  // a match may be empty: any place, the text's end too
    // Whether offset 0 is a place too whatever its byte (a match that
    // begins with ^).
    bool caretAtZero_ = false;
    bool firstIsWord_ = false;  // the first bytes are the word bytes (`\b\w+`)
    std::unique_ptr<Escapes> firstEscapes_;  // the jump to a first byte, with no leading assertion

    bool mayBeginAt(std::string_view text, std::size_t at) const;
    std::size_t nextStart(std::string_view text, std::size_t from, std::size_t last) const;
    std::size_t nextEqualPair(std::string_view text, std::size_t from, std::size_t last) const;
};

}  // namespace rx

#endif
