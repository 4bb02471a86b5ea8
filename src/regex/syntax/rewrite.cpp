#include "regex/syntax/rewrite.h"

namespace rx {

bool consumeEndingLookaheads(Ast& ast) {
    bool changed = false;
    // Nodes in ending position, walked with a list instead of recursion.
    std::vector<std::uint32_t> todo = {ast.root};
    while (!todo.empty()) {
        Node& n = ast.nodes[todo.back()];
        todo.pop_back();
        switch (n.kind) {
            case NodeKind::Concat:
                if (n.kidCount > 0) todo.push_back(ast.kids[n.firstKid + n.kidCount - 1]);
                break;
            case NodeKind::Alternate:
                for (std::uint32_t i = 0; i < n.kidCount; ++i) todo.push_back(ast.kids[n.firstKid + i]);
                break;
            case NodeKind::Group:
                todo.push_back(ast.kids[n.firstKid]);
                break;
            case NodeKind::Lookahead:
                if (n.negative) break;
                // A concatenation of the body alone: it keeps its one kid.
                n.kind = NodeKind::Concat;
                todo.push_back(ast.kids[n.firstKid]);
                changed = true;
                break;
            default:
                break;  // a repeat may be followed by itself; the rest end nothing
        }
    }
    return changed;
}

}  // namespace rx
