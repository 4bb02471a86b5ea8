// The syntax tree of a pattern, kept in one arena of nodes addressed by
// index, so that no walk over it needs recursion and no destructor recurses
// however deeply the pattern nests.
//
// In Unicode mode a character outside ASCII is its UTF-8 bytes in a row, and
// a class that holds such characters is a Chars node: one character from a
// set of code points, which the compiler lays out as a byte automaton. Byte
// mode makes no Chars nodes.
//
// Repeats keep the form they were written in (`*`, `+`, `?`, `{m,n}`): the
// compiler lays each form out differently, and the layout decides which
// empty iterations a match may take.
#ifndef RX_SYNTAX_AST_H
#define RX_SYNTAX_AST_H

#include <cstdint>
#include <vector>

#include "regex/syntax/byteset.h"
#include "regex/unicode/code_point_set.h"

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
    Chars,            // one character (its 1 to 4 UTF-8 bytes) from charSets[value]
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
    bool caseless = false; // Backref: compared after simple case folding, under (?i)
    std::uint32_t value = 0;  // Byte: the byte; Set: index into sets; Group, Backref: group number;
                              // Chars: index into charSets
    std::uint32_t min = 0;    // Repeat
    std::uint32_t max = 0;    // Repeat: or kUnbounded
    std::uint32_t firstKid = 0;  // into Ast::kids
    std::uint32_t kidCount = 0;
};

struct Ast {
    std::vector<Node> nodes;
    std::vector<std::uint32_t> kids;
    std::vector<ByteSet> sets;
    // Of Chars nodes: code points with a UTF-8 form (no surrogates), at
    // least one of them above 0x7F, at least two members.
    std::vector<CodePointSet> charSets;
    std::uint32_t root = 0;
    std::uint32_t groupCount = 0;  // capturing groups, group 0 not counted
    bool hasBackrefs = false;
    bool hasLookaheads = false;
    // Parsed in Unicode mode: the text is UTF-8 and the pattern matches
    // whole characters (SyntaxOptions).
    bool unicode = false;

    const std::uint32_t* kidsOf(const Node& n) const { return kids.data() + n.firstKid; }
};

}  // namespace rx

#endif
