// Where each lookahead's body matches in one text, asked position by
// position.
//
// Most lookaheads are asked at few places, and their bodies read a few
// bytes there (`(?=\d{1,2}\.\d{4}\b)` after a number): those are answered
// where they are asked, by running the body forwards as a set of
// instructions until its end is reached or nothing is left (any way
// counts: a lookahead only asks whether one exists, and the repeat rule
// never bars all ways to a place).
//
// Asked at every position with a body that reads far (`(?=.*x)`), that
// would be quadratic. So the bytes read on demand are counted, and once
// they pass a budget proportional to the text, one pass runs backwards
// over the whole text instead and keeps, per position, the set of the
// body's instructions from which its end can be reached; the body matches
// at a position when its first instruction is in that set. That pass is
// linear in the text times the body's size, and the budget keeps the work
// before it within a small multiple of the same: linear either way.
//
// The body's graph comes with the program (LookaheadBody in analysis.h).
// Lookaheads nested in a body are read like any other assertion, asked the
// same way; nesting is bounded by kMaxLookaheadDepth, and so is the
// recursion through bodyMatches(). A short lookahead (analysis.h) needs
// neither: the next two bytes answer it.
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
    // `budget`: the bytes each lookahead may read on demand before its
    // table is built; by default about two passes over the text. `counts`,
    // when given, counts the tables built.
    LookaheadTable(const Program& prog, std::string_view text, std::size_t budget = npos, Counts* counts = nullptr);

    // The table of `prog`'s lookaheads over `text`, kept in the text's cache
    // in the slot every engine over `prog` shares.
    static LookaheadTable& of(const Program& prog, std::string_view text, Cache& cache, Slot<LookaheadTable> slot) {
        LookaheadTable& table =
            cache.get(slot, [&] { return std::make_unique<LookaheadTable>(prog, text, npos, &cache.counts()); });
        if (table.forgotten_) table.takeText(text);
        return table;
    }

    // Kept for the cache's next text: what each body's walk is made of
    // holds for any text; the answers and the budget are taken anew with
    // that text (of()).
    bool forgetText() override {
        forgotten_ = true;
        return true;
    }

    // Whether the body of lookahead `look` (its index) matches at `pos`,
    // its sign not applied.
    bool bodyMatches(std::uint32_t look, std::size_t pos) {
        if (const ShortLookahead* s = shortLookahead(prog_.facts, look)) return shortBodyMatches(prog_.facts, *s, text_, pos);
        PerLook& l = looks_[look];
        if (l.built) return (l.bits[pos >> 6] >> (pos & 63)) & 1;
        if (l.lastPos == pos) return l.lastAnswer;
        if (l.spent >= budget_) {
            build(look);
            return (l.bits[pos >> 6] >> (pos & 63)) & 1;
        }
        l.lastPos = pos;
        l.lastAnswer = runForwards(look, pos);
        return l.lastAnswer;
    }

private:
    struct PerLook {
        bool built = false;
        std::vector<std::uint64_t> bits;  // once built: a bit per position
        std::size_t spent = 0;            // bytes read on demand, plus one per question
        std::size_t lastPos = npos;       // the last question answered on demand
        bool lastAnswer = false;
        // For running forwards, made on first use: epsilon successors in
        // local numbers (the inverse of the body's predecessor lists).
        std::vector<std::uint32_t> successorBegin;
        std::vector<std::uint32_t> successors;
        std::vector<std::int32_t> consumerOf;  // local number -> index into consumers, or -1
        // The set being run: its members, and marks of this generation.
        std::vector<std::uint32_t> mark;
        std::uint32_t generation = 0;
        std::vector<std::uint32_t> current, following, work;
    };

    // Whether an epsilon move through `in` is open at `pos` (`around` says
    // what is there): an assertion that holds, a nested lookahead that
    // does, or anything else. Both ways of answering step through bodies so.
    bool passes(const Inst& in, const LookAround& around, std::size_t pos);
    bool runForwards(std::uint32_t look, std::size_t pos);
    void build(std::uint32_t look);
    void takeText(std::string_view text);

    const Program& prog_;
    std::string_view text_;
    std::size_t givenBudget_;  // as constructed: npos for about two passes over each text
    std::size_t budget_;
    Counts* counts_;
    std::vector<PerLook> looks_;
    bool forgotten_ = false;  // the text is the last one's until of() gives the next
};

}  // namespace rx

#endif
