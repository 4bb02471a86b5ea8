// Where each lookahead's body matches, for a whole text at once.
//
// Asking "does the body match here?" afresh at every position costs up to
// the rest of the text each time, quadratic in all. Instead one pass runs
// backwards over the text and keeps, per position, the set of the body's
// instructions from which its end can be reached (any way counts: a
// lookahead only asks whether one exists, and the repeat counters never bar
// all ways to a place). The body matches at a position when its first
// instruction is in that set. One pass is linear in the text times the
// body's size; lookaheads nested in a body get their own pass first and are
// then read like any other assertion.
#ifndef RX_LOOKAHEAD_TABLE_H
#define RX_LOOKAHEAD_TABLE_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/program.h"

namespace rx {

class LookaheadTable {
public:
    explicit LookaheadTable(const Program& prog);

    // Forget every answer: the next question is about another text.
    void reset();

    // Whether the body of the Lookahead instruction `pc` matches at `pos`
    // (its sign not applied). Passes over `text` the first time it is asked.
    bool bodyMatches(std::string_view text, std::uint32_t pc, std::size_t pos);

private:
    void build(std::string_view text, std::uint32_t pc);

    const Program& prog_;
    std::vector<std::vector<std::uint64_t>> bits_;  // per lookahead slot: a bit per position
    std::vector<bool> ready_;
};

}  // namespace rx

#endif
