// Which string a few bytes into every match the search may look for first,
// and where in a match it stands. A wrong offset loses matches (the case
// table catches that); these cases catch the string not being found, or
// found where it is not in every match.
#include <gtest/gtest.h>

#include <optional>

#include "regex/syntax/inner_literal.h"
#include "regex/syntax/parser.h"

namespace {

struct InnerCase {
    const char* pattern;
    std::optional<rx::InnerLiteral> expected;
};

TEST(InnerLiteralTest, FindsAStringAtABoundedOffset) {
    const InnerCase table[] = {
        {"(^|\\s| |\\(|„)([A-Z]|Á|Č)\\. ([A-Z]|Ž)", rx::InnerLiteral{". ", 1, 5}},
        {"\\b\\w{2}\\.com\\b", rx::InnerLiteral{".com", 2, 2}},
        {"[a-z]{0,3}xy", rx::InnerLiteral{"xy", 0, 3}},
        {"a(?:bc)d[0-9]efg", rx::InnerLiteral{"efg", 5, 5}},     // "abcd" begins it: a prefix, found elsewhere
        {"[ab]x(?=y)yz(?:qq)?stuvw", rx::InnerLiteral{"stuvw", 4, 6}},  // the longest; a lookahead takes nothing
        {"\\d+-ab", std::nullopt},                              // nothing bounds what comes before
        {"[a-z]{20}ab", std::nullopt},                          // too far in
        {"a|bc", std::nullopt},                                 // no sequence outside
        {"(x)(ab)", std::nullopt},                              // inside a group
        {"\\da\\d", std::nullopt},                              // one byte
    };
    for (const InnerCase& c : table) {
        SCOPED_TRACE(c.pattern);
        rx::InnerLiteral got;
        const bool found = rx::findInnerLiteral(rx::parse(c.pattern), got);
        ASSERT_EQ(found, c.expected.has_value());
        if (!found) continue;
        EXPECT_EQ(got.bytes, c.expected->bytes);
        EXPECT_EQ(got.minOffset, c.expected->minOffset);
        EXPECT_EQ(got.maxOffset, c.expected->maxOffset);
    }
}

}  // namespace
