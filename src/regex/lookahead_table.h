// Where each lookahead's body matches, for a whole text at once.
//
// Asking "does the body match here?" afresh at every position costs up to
// the rest of the text each time, quadratic in all. Instead one pass runs
// backwards over the text and keeps, per position, the set of the body's
// instructions from which its end can be reached (any way counts: a
// lookahead only asks whether one exists, and the repeat rule never bars
// all ways to a place). The body matches at a position when its first
// instruction is in that set. One pass is linear in the text times the
// body's size; the body's graph comes with the program (LookaheadBody in
// analysis.h). Lookaheads nested in a body get their own pass first and are
// then read like any other assertion; nesting is bounded by
// kMaxLookaheadDepth, and so is the recursion of build(). A short lookahead
// (analysis.h) needs no pass: the next two bytes answer it.
//
// A table answers for one text: it lives in that text's Cache.
#ifndef RX_LOOKAHEAD_TABLE_H
#define RX_LOOKAHEAD_TABLE_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/look.h"
#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

class LookaheadTable : public Scratch {
public:
    LookaheadTable(const Program& prog, std::string_view text);

    // The table of `prog`'s lookaheads over `text`, kept in the text's cache.
    static LookaheadTable& of(const Program& prog, std::string_view text, Cache& cache) {
        return cache.get<LookaheadTable>(&prog.facts.lookaheadBodies,
                                         [&] { return std::make_unique<LookaheadTable>(prog, text); });
    }

    // Whether the body of lookahead `look` (its index) matches at `pos`,
    // its sign not applied. Passes over the text the first time it is asked.
    bool bodyMatches(std::uint32_t look, std::size_t pos) {
        const int shortIndex = prog_.facts.shortIndex[look];
        if (shortIndex >= 0) return shortBodyMatches(prog_.facts.shortLookaheads[shortIndex], text_, pos);
        if (!ready_[look]) build(look);
        return (bits_[look][pos >> 6] >> (pos & 63)) & 1;
    }

private:
    void build(std::uint32_t look);

    const Program& prog_;
    std::string_view text_;
    std::vector<std::vector<std::uint64_t>> bits_;  // per lookahead: a bit per position
    std::vector<bool> ready_;
};

}  // namespace rx

#endif
