#include "regex/syntax/character_run.h"

#include <vector>

#include "regex/unicode/properties.h"

namespace rx {

namespace {

// The node itself, or the one inside the capturing groups wrapped round it.
std::uint32_t unwrapped(const Ast& ast, std::uint32_t id) {
    while (ast.nodes[id].kind == NodeKind::Group) id = ast.kidsOf(ast.nodes[id])[0];
    return id;
}

// One character of the class the node stands for: a class over characters,
// or a byte class or byte of ASCII (in Unicode mode a class with nothing
// above 0x7F is one of bytes).
bool classOf(const Ast& ast, const Node& n, CodePointSet& set) {
    switch (n.kind) {
        case NodeKind::Chars: set = ast.charSets[n.value]; return true;
        case NodeKind::Set:
            for (unsigned b = 0; b < 256; ++b) {
                if (!ast.sets[n.value].contains(static_cast<unsigned char>(b))) continue;
                if (b >= 0x80) return false;
                set.add(static_cast<char32_t>(b));
            }
            return !set.empty();
        case NodeKind::Byte:
            if (n.value >= 0x80) return false;
            set.add(static_cast<char32_t>(n.value));
            return true;
        default: return false;
    }
}

}  // namespace

bool findCharacterRun(const Ast& ast, CharacterRun& found) {
    if (!ast.unicode || ast.hasBackrefs || ast.hasLookaheads) return false;
    const std::uint32_t top = unwrapped(ast, ast.root);
    std::vector<std::uint32_t> items;
    const Node& t = ast.nodes[top];
    if (t.kind == NodeKind::Concat) items.assign(ast.kidsOf(t), ast.kidsOf(t) + t.kidCount);
    else items.push_back(top);
    CharacterRun run;
    bool seenRun = false;
    for (std::uint32_t item : items) {
        const Node& n = ast.nodes[unwrapped(ast, item)];
        if (n.kind == NodeKind::UnicodeWordBoundary) {
            (seenRun ? run.boundaryAfter : run.boundaryBefore) = true;
            continue;
        }
        if (n.kind == NodeKind::Empty) continue;
        if (seenRun || n.kind != NodeKind::Repeat || !n.greedy || n.min != 1 || n.max != kUnbounded) return false;
        if (n.form != RepeatForm::Plus && n.form != RepeatForm::Counted) return false;
        const Node& body = ast.nodes[ast.kidsOf(n)[0]];
        if (!classOf(ast, body, run.set)) return false;
        seenRun = true;
    }
    if (!seenRun) return false;
    if (run.boundaryBefore || run.boundaryAfter) {
        CodePointSet words = run.set;
        words.intersect(unicode::wordCharacters());
        if (!(words == run.set)) return false;
    }
    found = std::move(run);
    return true;
}

}  // namespace rx
