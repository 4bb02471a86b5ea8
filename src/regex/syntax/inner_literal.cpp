#include "regex/syntax/inner_literal.h"

#include <vector>

#include "regex/syntax/rewrite.h"

namespace rx {

bool findInnerLiteral(const Ast& ast, InnerLiteral& found) {
    // The outermost sequence, with sequences inside it (`(?:ab)c`) laid
    // flat, in order: a list of nodes still to open, last first.
    std::vector<std::uint32_t> items;
    std::vector<std::uint32_t> todo = {ast.root};
    while (!todo.empty()) {
        const std::uint32_t at = todo.back();
        todo.pop_back();
        const Node& n = ast.nodes[at];
        if (n.kind == NodeKind::Concat) {
            for (std::uint32_t i = n.kidCount; i > 0; --i) todo.push_back(ast.kids[n.firstKid + i - 1]);
        } else {
            items.push_back(at);
        }
    }
    bool have = false;
    LengthRange before;  // of the items before the one looked at
    for (std::size_t i = 0; i < items.size() && before.max <= kMaxInnerOffset;) {
        if (ast.nodes[items[i]].kind != NodeKind::Byte) {
            const LengthRange r = lengthOf(ast, items[i]);
            before.min = before.min >= kUnbounded - r.min ? kUnbounded : before.min + r.min;
            before.max = before.max >= kUnbounded - r.max ? kUnbounded : before.max + r.max;
            ++i;
            continue;
        }
        std::string run;
        std::size_t j = i;
        for (; j < items.size() && ast.nodes[items[j]].kind == NodeKind::Byte; ++j)
            run.push_back(static_cast<char>(ast.nodes[items[j]].value));
        if (run.size() >= 2 && before.max > 0 && (!have || run.size() > found.bytes.size())) {
            found = InnerLiteral{run, before.min, before.max};
            have = true;
        }
        before.min += static_cast<std::uint32_t>(run.size());
        before.max += static_cast<std::uint32_t>(run.size());
        i = j;
    }
    return have;
}

}  // namespace rx
