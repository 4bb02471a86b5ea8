// A pattern that is a list of strings (syntax/literal_alternation.h) as a
// Matcher: the literal automaton (literal_set.h) finds the match, and each
// group is where the pattern's shape puts it.
#ifndef RX_LITERAL_SET_MATCHER_H
#define RX_LITERAL_SET_MATCHER_H

#include <memory>

#include "regex/literal_set.h"
#include "regex/matcher.h"
#include "regex/syntax/literal_alternation.h"

namespace rx {

inline Assertions assertionsOf(const EdgeAssertions& e) {
    Assertions a;
    if (e.textBegin) a.add(Op::TextBegin);
    if (e.textEnd) a.add(Op::TextEnd);
    if (e.wordBoundary) a.add(Op::WordBoundary);
    if (e.notWordBoundary) a.add(Op::NotWordBoundary);
    return a;
}

class LiteralSetMatcher final : public Matcher {
public:
    explicit LiteralSetMatcher(LiteralAlternation found)
        : groups_(std::move(found.groups)),
          set_(std::move(found.strings), assertionsOf(found.before), assertionsOf(found.after)) {}

    // None when the pattern is not a list of strings.
    static std::unique_ptr<LiteralSetMatcher> of(const Ast& ast) {
        LiteralAlternation found;
        if (!findLiteralAlternation(ast, found)) return nullptr;
        return std::make_unique<LiteralSetMatcher>(std::move(found));
    }

    std::size_t groupCount() const override { return groups_.size() + 1; }

    bool search(const Input& input, Cache&, Captures& captures) const override {
        const std::optional<LiteralMatch> m = set_.find(input);
        if (!m) return false;
        captures.clear();
        captures[0] = Span{m->begin, m->end};
        for (const FixedGroup& g : groups_) {
            if (!captures.wanted(g.group)) continue;
            captures[g.group] = Span{g.beginFromEnd ? m->end - g.beginOffset : m->begin + g.beginOffset,
                                     g.endFromEnd ? m->end - g.endOffset : m->begin + g.endOffset};
        }
        return true;
    }

    const LiteralSet& set() const { return set_; }

private:
    std::vector<FixedGroup> groups_;
    LiteralSet set_;
};

}  // namespace rx

#endif
