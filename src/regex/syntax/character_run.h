// Patterns that are one greedy run of a class of characters in Unicode
// mode, perhaps between \b over characters, perhaps with capturing groups
// around the run or the whole:
//
//   \b\w+\b        every word
//   \p{Lu}+        every run of capitals
//   (\b[á-ž]+)     a group around all of it
//
// As with a run of a byte class, the greedy loop takes the whole run, so the
// match is the run that begins at the first character of the class; and
// where the class holds only word characters, a \b that fails at either end
// fails at every place inside the run too (word characters on both sides),
// so no shorter run can do better. A \b is therefore taken only beside a
// class of word characters.
//
// The recogniser reads the tree's outermost sequence; groups are walked
// down one at a time (a group holds one node), so no nesting recurses.
#ifndef RX_SYNTAX_CHARACTER_RUN_H
#define RX_SYNTAX_CHARACTER_RUN_H

#include "regex/syntax/ast.h"
#include "regex/unicode/code_point_set.h"

namespace rx {

struct CharacterRun {
    CodePointSet set;             // the class, over code points
    bool boundaryBefore = false;  // \b (over characters) before the run
    bool boundaryAfter = false;   // and after it
};

// Whether the pattern, parsed in Unicode mode, is such a run; fills `found`
// when it is.
bool findCharacterRun(const Ast& ast, CharacterRun& found);

}  // namespace rx

#endif
