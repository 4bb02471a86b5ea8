// The Pike VM: a breadth-first simulation of the backtracking search that
// gives the same first match and the same groups, in time linear in the text
// (times the program size) and memory proportional to the program.
//
// Threads at one text position are kept in the order the backtracking search
// would try them. A thread that reaches a byte instruction already held by an
// earlier thread is dropped: after a byte is consumed the future of a thread
// depends only on its instruction and position, so the earlier one decides.
// The epsilon moves between two bytes are followed depth first in priority
// order, with the "at most twice per position" rule of Repeat tracked exactly
// within that walk (it only concerns iterations at the current position).
//
// Whether a lookahead holds comes from a table built in one backward pass
// over the text (lookahead_table.h), so lookaheads keep the search linear.
// The groups a positive lookahead's body sets, when they are wanted, come
// from a nested anchored run of the same machine on the body, at each
// position where they are asked for. Programs with backreferences are not
// for this engine.
#ifndef RX_PIKEVM_H
#define RX_PIKEVM_H

#include <memory>
#include <string_view>
#include <vector>

#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class PikeVM {
public:
    explicit PikeVM(const Program& prog);
    ~PikeVM();

    // Finds the first match at or after `from` (only at `from` when
    // `anchored`); with `nonEmpty` an empty match at `from` does not count.
    // When `withGroups` is false only groups[0] is filled.
    bool search(std::string_view text, std::size_t from, bool anchored, bool nonEmpty, bool withGroups,
                std::vector<Span>& groups);
    // What it keeps about a text is dropped (see Matcher::newText).
    void newText();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rx

#endif
