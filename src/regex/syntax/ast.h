// The syntax tree of a pattern, kept in one arena of nodes addressed by
// index, so that no walk over it needs recursion and no destructor recurses
// however deeply the pattern nests.
//
// Repeats keep the form they were written in (`*`, `+`, `?`, `{m,n}`): the
// compiler lays each form out differently, and the layout decides which
// empty iterations a match may take.
#ifndef RX_SYNTAX_AST_H
#define RX_SYNTAX_AST_H

#include <cstdint>
#include <vector>

#include "regex/syntax/byteset.h"

namespace rx {

enum class NodeKind : std::uint8_t {
    Empty,            // matches the empty string
    Byte,             // the byte `value`
    Set,              // one byte from sets[value]
    Concat,           // children in order
    Alternate,        // children, tried left to right
    Group,            // capturing group number `value`, one child
    Repeat,           // one child, `min` to `max` times; see RepeatForm
    TextBegin,        // ^ : the start of the whole text only
    TextEnd,          // $ : the end of the whole text only
    WordBoundary,     // \b
    NotWordBoundary,  // \B
    Lookahead,        // (?= ) or, when negative, (?! ); one child
    Backref,          // \n with n = value
};

enum class RepeatForm : std::uint8_t {
    Star,     // X*
    Plus,     // X+   (loops back into the same X)
    Optional, // X?
    Counted,  // X{min}, X{min,}, X{min,max}: copies of X
};

inline constexpr std::uint32_t kUnbounded = 0xFFFFFFFFu;

struct Node {
    NodeKind kind = NodeKind::Empty;
    RepeatForm form = RepeatForm::Star;
    bool greedy = true;    // Repeat
    bool negative = false; // Lookahead
    std::uint32_t value = 0;  // Byte: the byte; Set: index into sets; Group, Backref: group number
    std::uint32_t min = 0;    // Repeat
    std::uint32_t max = 0;    // Repeat: or kUnbounded
    std::uint32_t firstKid = 0;  // into Ast::kids
    std::uint32_t kidCount = 0;
};

struct Ast {
    std::vector<Node> nodes;
    std::vector<std::uint32_t> kids;
    std::vector<ByteSet> sets;
    std::uint32_t root = 0;
    std::uint32_t groupCount = 0;  // capturing groups, group 0 not counted
    bool hasBackrefs = false;
    bool hasLookaheads = false;

    const std::uint32_t* kidsOf(const Node& n) const { return kids.data() + n.firstKid; }
};

}  // namespace rx

#endif
