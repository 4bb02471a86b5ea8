/*
 * Finds a byte string, or the first bytes of an item, standing a bounded number of bytes into
 * every match. Both searches flatten the outermost sequence with outermostItems, walk it left to
 * right while summing the lengths of the items passed with plus, and stop once the most bytes
 * before can exceed kMaxInnerOffset.
 */
#include "regex/syntax/inner_literal.h"

#include <vector>

#include "regex/syntax/rewrite.h"

namespace rx {

namespace {

// The pattern's outermost sequence, with sequences inside it (`(?:ab)c`)
// laid flat, in order.
std::vector<std::uint32_t> outermostItems(const Ast& ast) {
    std::vector<std::uint32_t> items;
    std::vector<std::uint32_t> todo = {ast.root};  // nodes still to open, last first
    while (!todo.empty()) {
        const std::uint32_t at = todo.back();
        todo.pop_back();
        const Node& n = ast.nodes[at];
        if (n.kind == NodeKind::Concat) {
            // Kids are pushed last first, so the first kid is popped first and items keep pattern
            // order.
            for (std::uint32_t i = n.kidCount; i > 0; --i) todo.push_back(ast.kids[n.firstKid + i - 1]);
        } else {
            items.push_back(at);
            // Items past kMaxInnerItems are never looked at.
            if (items.size() == kMaxInnerItems) break;
        }
    }
    return items;
}

LengthRange plus(LengthRange a, LengthRange b) {
    // Sums saturate at kUnbounded instead of overflowing: if b.max is kUnbounded, kUnbounded -
    // b.max is 0, so the max stays kUnbounded.
    return {a.min >= kUnbounded - b.min ? kUnbounded : a.min + b.min,
            a.max >= kUnbounded - b.max ? kUnbounded : a.max + b.max};
}

}  // namespace

bool findInnerLiteral(const Ast& ast, InnerLiteral& found) {
    const std::vector<std::uint32_t> items = outermostItems(ast);
    bool have = false;
    LengthRange before;  // of the items before the one looked at
    for (std::size_t i = 0; i < items.size() && before.max <= kMaxInnerOffset;) {
        if (ast.nodes[items[i]].kind != NodeKind::Byte) {
            before = plus(before, lengthOf(ast, items[i]));
            ++i;
            continue;
        }
        std::string run;
        std::size_t j = i;
        for (; j < items.size() && ast.nodes[items[j]].kind == NodeKind::Byte; ++j)
            run.push_back(static_cast<char>(ast.nodes[items[j]].value));
        // before.max > 0 rejects a run that can start a match (a prefix); the strict > keeps the
        // first of equally long runs.
        if (run.size() >= 2 && before.max > 0 && (!have || run.size() > found.bytes.size())) {
            found = InnerLiteral{run, before.min, before.max};
            have = true;
        }
        before = plus(before, LengthRange{static_cast<std::uint32_t>(run.size()), static_cast<std::uint32_t>(run.size())});
        i = j;
    }
    return have;
}

std::vector<InnerBytes> findInnerBytes(const Ast& ast) {
    std::vector<InnerBytes> found;
    LengthRange before;
    for (const std::uint32_t item : outermostItems(ast)) {
        if (before.max > kMaxInnerOffset) break;
        const LengthAndFirstBytes shape = lengthAndFirstBytesOf(ast, item);
        // An item that may match empty gives no byte that must be present, so it is skipped.
        if (shape.length.min > 0 && before.max > 0) found.push_back(InnerBytes{shape.first, before.min, before.max});
        before = plus(before, shape.length);
    }
    return found;
}

}  // namespace rx
