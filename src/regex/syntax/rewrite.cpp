/*
 * Rewrites and measures the syntax tree, each walk kept on an explicit list so that deep trees
 * need no recursion. Nodes name their kids by a first index and count into `ast.kids`, so a
 * rewrite either changes a node's kind in place, as consumeEndingLookaheads does, or appends new
 * nodes and kid ranges after the old ones, as followedByAnything does, leaving every existing
 * index valid. shapeOf computes length ranges and, when asked, first bytes, and backs both
 * lengthOf and lengthAndFirstBytesOf. splitAtEndingLookahead reads lengths from the original tree
 * and from its consumed copy, relying on both having the same node indices.
 */
#include "regex/syntax/rewrite.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "regex/syntax/utf8.h"
#include "regex/syntax/utf8_class.h"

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
                // Only a concatenation's last kid is in ending position, because the kids before
                // it are followed by it; an empty concatenation ends nothing.
                if (n.kidCount > 0) todo.push_back(ast.kids[n.firstKid + n.kidCount - 1]);
                break;
            case NodeKind::Alternate:
                // Every alternative ends the pattern when the alternation does.
                for (std::uint32_t i = 0; i < n.kidCount; ++i) todo.push_back(ast.kids[n.firstKid + i]);
                break;
            case NodeKind::Group:
                todo.push_back(ast.kids[n.firstKid]);
                break;
            case NodeKind::Lookahead:
                // A negative lookahead is neither consumed nor walked into, because its body never
                // takes bytes of a match.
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

namespace {

// First bytes only where asked for: lengths alone are asked of whole
// patterns of thousands of nodes.
LengthAndFirstBytes shapeOf(const Ast& ast, std::uint32_t node, bool wantFirst) {
    // Saturating sum with kUnbounded as a sticky infinity: add(3, 4) is 7, and if b is kUnbounded
    // the bound kUnbounded - b is 0, so the result is kUnbounded for any a.
    auto add = [](std::uint32_t a, std::uint32_t b) {
        return a >= kUnbounded - b ? kUnbounded : a + b;
    };
    // Zero wins even over kUnbounded, so `(?:)*` or `x{0}` measures 0; otherwise the product is
    // capped below kUnbounded, so a real count never equals the sentinel: times(3, kUnbounded) is
    // kUnbounded.
    auto times = [](std::uint32_t a, std::uint32_t count) {
        if (a == 0 || count == 0) return std::uint32_t{0};
        if (a == kUnbounded || count == kUnbounded || a > (kUnbounded - 1) / count) return kUnbounded;
        return a * count;
    };
    // Post-order: a node is done once all its kids are.
    std::vector<LengthRange> lengths(ast.nodes.size());
    std::vector<ByteSet> firsts(wantFirst ? ast.nodes.size() : 0);
    // The bool says whether the node's kids have already been pushed, so each node is taken twice:
    // first to queue its kids, then to combine their results.
    std::vector<std::pair<std::uint32_t, bool>> todo = {{node, false}};
    while (!todo.empty()) {
        const auto [at, kidsDone] = todo.back();
        todo.pop_back();
        const Node& n = ast.nodes[at];
        if (!kidsDone) {
            todo.push_back({at, true});
            // A lookahead's body is skipped; the lookahead falls to the default case and measures
            // {0, 0} with no first bytes.
            if (n.kind != NodeKind::Lookahead)
                for (std::uint32_t i = 0; i < n.kidCount; ++i) todo.push_back({ast.kids[n.firstKid + i], false});
            continue;
        }
        LengthRange r;
        ByteSet first;
        auto kid = [&](std::uint32_t i) { return ast.kids[n.firstKid + i]; };
        // A kid's first bytes, where asked for.
        auto firstOf = [&](std::uint32_t k) { return wantFirst ? firsts[k] : ByteSet{}; };
        switch (n.kind) {
            case NodeKind::Byte:
                r = {1, 1};
                first.add(static_cast<unsigned char>(n.value));
                break;
            case NodeKind::Set:
                r = {1, 1};
                first = ast.sets[n.value];
                break;
            case NodeKind::Chars: {
                // UTF-8 forms grow longer with the code point.
                const CodePointSet& set = ast.charSets[n.value];
                // For example, a set from 0xE9 to 0x4E00 takes 2 to 3 bytes.
                r = {static_cast<std::uint32_t>(utf8::length(set.min())),
                     static_cast<std::uint32_t>(utf8::length(set.max()))};
                if (wantFirst)
                    for (const utf8::Sequence& seq : utf8::sequences(set)) first.addRange(seq.bytes[0].lo, seq.bytes[0].hi);
                break;
            }
            case NodeKind::Concat: {
                // A kid's first bytes count while every kid before it may be empty.
                bool open = true;
                // Lengths add: kids {1,1} and {0,3} give {1,4}; for `a?b` the first bytes are both
                // `a` and `b`, since `a?` may be empty.
                for (std::uint32_t i = 0; i < n.kidCount; ++i) {
                    const LengthRange& k = lengths[kid(i)];
                    r = {add(r.min, k.min), add(r.max, k.max)};
                    if (open) first.addSet(firstOf(kid(i)));
                    if (k.min > 0) open = false;
                }
                break;
            }
            case NodeKind::Alternate:
                // The min starts at kUnbounded so the first kid's min replaces it: alternatives
                // {1,1} and {3,5} give {1,5}.
                r = {kUnbounded, 0};
                for (std::uint32_t i = 0; i < n.kidCount; ++i) {
                    const LengthRange& k = lengths[kid(i)];
                    r = {std::min(r.min, k.min), std::max(r.max, k.max)};
                    first.addSet(firstOf(kid(i)));
                }
                if (n.kidCount == 0) r = {0, 0};
                break;
            case NodeKind::Group:
                r = lengths[kid(0)];
                first = firstOf(kid(0));
                break;
            case NodeKind::Repeat: {
                const LengthRange& k = lengths[kid(0)];
                // A kid of {2,3} repeated {2,} gives {4, kUnbounded}; a repeat with max 0 matches
                // only empty, so it adds no first bytes.
                r = {times(k.min, n.min), times(k.max, n.max)};
                if (n.max > 0) first = firstOf(kid(0));
                break;
            }
            case NodeKind::Backref:
                r = {0, kUnbounded};
                first = ByteSet{}.inverted();  // whatever the group read
                break;
            default: break;  // assertions and lookaheads take no bytes
        }
        lengths[at] = r;
        if (wantFirst) firsts[at] = first;
    }
    return LengthAndFirstBytes{lengths[node], wantFirst ? firsts[node] : ByteSet{}};
}

}  // namespace

LengthRange lengthOf(const Ast& ast, std::uint32_t node) { return shapeOf(ast, node, false).length; }

LengthAndFirstBytes lengthAndFirstBytesOf(const Ast& ast, std::uint32_t node) { return shapeOf(ast, node, true); }

bool splitAtEndingLookahead(const Ast& original, const Ast& consumed, SplitAtLookahead& split) {
    const Node& root = original.nodes[original.root];
    if (root.kind != NodeKind::Concat || root.kidCount < 2) return false;
    const std::uint32_t last = original.kids[root.firstKid + root.kidCount - 1];
    const Node& look = original.nodes[last];
    // consumeEndingLookaheads only changes node kinds, so `last` names the same node in
    // `consumed`.
    if (look.kind != NodeKind::Lookahead || look.negative) return false;
    // X: the items before the lookahead, the same in both trees.
    LengthRange head;
    for (std::uint32_t i = 0; i + 1 < root.kidCount; ++i) {
        const LengthRange k = lengthOf(original, original.kids[root.firstKid + i]);
        head.min = head.min >= kUnbounded - k.min ? kUnbounded : head.min + k.min;
        head.max = head.max >= kUnbounded - k.max ? kUnbounded : head.max + k.max;
    }
    if (head.min == 0) return false;
    // For example, X = `ab` measures {2,2}, so the pattern's match runs from s to s + 2.
    if (head.min == head.max) {
        split = SplitAtLookahead{true, head.min, 0};
        return true;
    }
    // Y as consumed: lookaheads inside it that ended the pattern now take
    // their bytes too.
    const LengthRange tail = lengthOf(consumed, consumed.kids[consumed.nodes[last].firstKid]);
    // A saturated length can make min equal max at kUnbounded; it is refused because the byte
    // count is unknown.
    if (tail.min != tail.max || tail.max == kUnbounded) return false;
    split = SplitAtLookahead{false, 0, tail.min};
    return true;
}

Ast followedByAnything(const Ast& ast) {
    // The copy keeps every index of `ast`, so `ast.root` still names the old tree in `out`.
    Ast out = ast;
    auto add = [&](Node n, std::initializer_list<std::uint32_t> kids) {
        n.firstKid = static_cast<std::uint32_t>(out.kids.size());
        n.kidCount = static_cast<std::uint32_t>(kids.size());
        out.kids.insert(out.kids.end(), kids);
        out.nodes.push_back(n);
        return static_cast<std::uint32_t>(out.nodes.size() - 1);
    };
    // The set of all 256 bytes: `[\s\S]` over bytes.
    out.sets.push_back(ByteSet().inverted());
    Node any;
    any.kind = NodeKind::Set;
    any.value = static_cast<std::uint32_t>(out.sets.size() - 1);
    Node loop;
    loop.kind = NodeKind::Repeat;
    loop.form = RepeatForm::Star;
    loop.max = kUnbounded;
    Node both;
    both.kind = NodeKind::Concat;
    // The inner calls run before the outer call's body reads `out.kids.size()`, so the nodes come
    // out in the order any, loop, both, and each node's kid range is contiguous.
    out.root = add(both, {ast.root, add(loop, {add(any, {})})});
    return out;
}

}  // namespace rx
