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
    Byte,             // the byte a
    Set,              // one byte from sets[a]
    Concat,           // children in order
    Alternate,        // children, tried left to right
    Group,            // capturing group a, one child
    Repeat,           // one child; see RepeatForm
    LineBegin,        // ^ : the start of the text only
    LineEnd,          // $ : the end of the text only
    WordBoundary,     // \b
    NotWordBoundary,  // \B
    Lookahead,        // (?= ) or, when negative, (?! ); one child
    Backref,          // \n with n = a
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
    std::uint32_t a = 0;   // Byte: value; Set: set index; Group, Backref: group number; Repeat: min
    std::uint32_t b = 0;   // Repeat: max or kUnbounded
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
