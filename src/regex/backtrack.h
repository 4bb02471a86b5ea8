// The backtracking search, done with a stack on the heap: the first match in
// the order in which the program's instructions say to try things, with
// backreferences. It is the only engine for patterns with backreferences,
// where no engine can promise linear time.
//
// Choice points and the undo records of groups and repeat counters share one
// stack; a lookahead pushes a barrier, and reaching its end cuts everything
// above the barrier (a positive lookahead keeps the groups its body set, as
// fresh undo records, so backtracking past it removes them again).
#ifndef RX_BACKTRACK_H
#define RX_BACKTRACK_H

#include <memory>
#include <string_view>
#include <vector>

#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class Backtracker {
public:
    explicit Backtracker(const Program& prog);
    ~Backtracker();

    // As PikeVM::search, always with every group.
    bool search(std::string_view text, std::size_t from, bool anchored, bool nonEmpty,
                std::vector<Span>& groups);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rx

#endif
