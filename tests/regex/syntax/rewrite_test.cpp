// Where a lookahead ending the pattern lets the search take the match from
// the pattern read with that lookahead as pattern: the lengths of the parts
// before and inside it. A wrong length here gives a wrong match end, which
// the case table catches; these cases catch the shortcut turning itself off
// (or on where it must not) without any result changing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "regex/syntax/parser.h"
#include "regex/syntax/rewrite.h"

namespace {

struct SplitCase {
    const char* pattern;
    std::optional<rx::SplitAtLookahead> expected;
};

std::optional<rx::SplitAtLookahead> splitOf(const std::string& pattern) {
    const rx::Ast ast = rx::parse(pattern);
    rx::Ast consumed = ast;
    if (!rx::consumeEndingLookaheads(consumed)) return std::nullopt;
    rx::SplitAtLookahead split;
    if (!rx::splitAtEndingLookahead(ast, consumed, split)) return std::nullopt;
    return split;
}

TEST(SplitAtEndingLookaheadTest, TellsWhereTheMatchEnds) {
    const SplitCase table[] = {
        {"(\\d)(?=(?:\\d{3})+(?!\\d))", rx::SplitAtLookahead{true, 1, 0}},
        {"ab(?:c|d)(?=x*)", rx::SplitAtLookahead{true, 3, 0}},
        {"a{2,2}\\b(?=y)", rx::SplitAtLookahead{true, 2, 0}},
        {"[a-z]+(?= is[^a-z])", rx::SplitAtLookahead{false, 0, 4}},
        {"a+(?=b(?=cd))", rx::SplitAtLookahead{false, 0, 3}},     // the inner one is consumed too
        {"a+(?=b(?!cd))", rx::SplitAtLookahead{false, 0, 1}},     // a negative one takes nothing
        {"(a|bc)+(?=(x|y){3})", rx::SplitAtLookahead{false, 0, 3}},
        {"a?(?=bc)", std::nullopt},                               // the match may be empty
        {"(?:a|)(?=bc)", std::nullopt},
        {"a+(?=b+)", std::nullopt},                               // neither part has one length
        {"a(?=b)|c", std::nullopt},                               // not the whole pattern's last item
        {"a+(?!bc)", std::nullopt},                               // negative
        {"a+", std::nullopt},                                     // no lookahead
        {"(?=abc)", std::nullopt},
    };
    for (const SplitCase& c : table) {
        SCOPED_TRACE(c.pattern);
        const std::optional<rx::SplitAtLookahead> got = splitOf(c.pattern);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->headFixed, c.expected->headFixed);
        if (got->headFixed) EXPECT_EQ(got->head, c.expected->head);
        else EXPECT_EQ(got->tail, c.expected->tail);
    }
}

TEST(LengthOfTest, SaturatesInsteadOfOverflowing) {
    const rx::Ast ast = rx::parse("(?:(?:a{1000}){1000}){1000}b*");
    const rx::LengthRange r = rx::lengthOf(ast, ast.root);
    EXPECT_EQ(r.min, 1000u * 1000u * 1000u);
    EXPECT_EQ(r.max, rx::kUnbounded);
}

}  // namespace
