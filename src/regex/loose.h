// Patterns with long lookaheads (a body that reads more than two bytes):
// the DFA cannot decide those, so a Dfa over the program with them taken to
// hold (the loose program: a lookahead that ends the pattern read as
// pattern, syntax/rewrite.h, so that its matches begin exactly where the
// pattern's do) finds the leftmost place a match can begin, an exact engine
// anchored there decides, and if none begins there, on from one byte
// further. Where that costs more than the Pike VM would on its own (the
// loose matches begin at nearly every byte, as where a lookahead after a
// word decides), the Pike VM searches alone, for the rest of the text.
//
// Where only a lookahead ending the pattern was read so and the pattern's
// shape tells where its match ends (SplitAtLookahead: the part before it,
// or the lookahead, has one length), the loose match is the match, with no
// exact engine. Where the part before it has one length, each search reads
// forwards to the end of the lookahead's bytes and back again; for a
// separator put before every third digit of a long number, that is the
// rest of the number for every match. So where such matches come thick,
// one pass of a reverse DFA back from the text's end, over the loose
// program followed by any run of bytes, marks every place a match begins
// (a bit each), and the searches after it read the marks.
#ifndef RX_LOOSE_H
#define RX_LOOSE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "regex/dfa.h"
#include "regex/exact.h"
#include "regex/lazy_dfa.h"
#include "regex/matcher.h"
#include "regex/programs.h"

namespace rx {

class Loose final : public Engine {
public:
    Loose(const Programs& programs, const Exact& exact, Slots& slots);

    static bool supports(const Programs& programs);

    std::size_t groupCount() const override { return prog_.groups; }
    // Never gives up: the Pike VM answers where the loose DFA would.
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override;

    // Whether the loose match is the match (no exact engine confirms it),
    // and whether places may be marked in one pass.
    bool splits() const { return split_.has_value(); }
    bool marks() const { return marker_.has_value(); }

private:
    struct Scratch : rx::Scratch {
        std::size_t cost = 0;      // tries, and bytes the loose DFA read
        std::size_t advanced = 0;  // bytes the tries got the search on by
        bool givenUp = false;
        std::size_t found = 0;         // matches found search by search
        std::size_t firstFrom = npos;  // where the first of those searches began
        bool marked = false;           // the pass was made (or gave up)
        std::size_t marksFrom = npos;  // the offset of the marks' bit 0, or npos
        std::vector<std::uint64_t> marks;
    };

    Outcome fromMarks(const Input& input, const Scratch& ls, Cache& cache, Captures& captures) const;
    Outcome byPike(const Input& input, Cache& cache, Captures& captures) const;

    const Program& prog_;
    Exact exact_;
    Dfa loose_;
    std::optional<SplitAtLookahead> split_;
    std::optional<LazyDfa> marker_;
    Slot<Scratch> slot_;
};

}  // namespace rx

#endif
