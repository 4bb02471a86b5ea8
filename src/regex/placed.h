// A match whose groups lie where the pattern's shape places them
// (GroupPlace, analysis.h): the engines that find no groups themselves
// (the string search, the runs, the literal automaton) and the exact
// engines' short cut report it this way.
#ifndef RX_PLACED_H
#define RX_PLACED_H

#include <string_view>
#include <vector>

#include "regex/matcher.h"
#include "regex/program.h"

namespace rx {

// Sets group 0 to `match` (in `text`) and every wanted group with a fixed
// place to its span in it; the others unset.
inline void reportPlaced(const Program& prog, std::string_view text, Span match, Captures& captures) {
    captures.clear();
    captures[0] = match;
    const std::vector<GroupPlace>& places = prog.facts.groupPlaces;
    for (std::size_t g = 1; g < captures.size() && g < places.size(); ++g)
        if (captures.wanted(g) && places[g].kind == GroupPlace::Kind::Fixed)
            captures[g] = Span{places[g].beginIn(text, match.begin, match.end),
                               places[g].endIn(text, match.begin, match.end)};
}

}  // namespace rx

#endif
