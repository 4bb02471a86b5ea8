// The `$` replacement format, one match at a time. The match is "bc" in
// "abcd" (groups: 1 = "b", 2 unset), the previous match ended at offset 0
// unless a case says otherwise.
#include "regex/format.h"

#include <gtest/gtest.h>

namespace {

using rx::Span;

struct FormatCase {
    const char* replacement;
    std::size_t groupCount;  // group 0 included
    const char* expected;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Expands) {
    const FormatCase c = GetParam();
    const std::string text = "abcd";
    rx::Captures groups(c.groupCount);
    groups[0] = Span{1, 3};
    if (c.groupCount > 1) groups[1] = Span{1, 2};
    std::string out = "<";
    rx::Format(c.replacement, c.groupCount).expand(out, text, groups, 0);
    EXPECT_EQ(out, std::string("<") + c.expected) << "replacement: " << c.replacement;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatTest,
    ::testing::Values(FormatCase{"plain", 3, "plain"}, FormatCase{"", 3, ""},
                      FormatCase{"$$", 3, "$"}, FormatCase{"$$$", 3, "$$"},
                      FormatCase{"$&", 3, "bc"}, FormatCase{"[$&]", 3, "[bc]"},
                      FormatCase{"$`", 3, "a"}, FormatCase{"$'", 3, "d"},
                      FormatCase{"$0", 3, "bc"}, FormatCase{"$00", 3, "bc"},
                      FormatCase{"$1", 3, "b"}, FormatCase{"$01", 3, "b"},
                      FormatCase{"$2", 3, ""},            // unset group
                      FormatCase{"$3", 3, ""},            // beyond the groups: digits eaten
                      FormatCase{"$10", 2, ""},           // group 10, never group 1 then 0
                      FormatCase{"$1x", 3, "bx"}, FormatCase{"$123", 3, "3"},  // group 12, then 3
                      FormatCase{"$x", 3, "$x"}, FormatCase{"$", 3, "$"},
                      FormatCase{"a$", 3, "a$"}, FormatCase{"$ $", 3, "$ $"},
                      FormatCase{"\\1", 3, "\\1"}, FormatCase{"\\$1", 3, "\\b"},
                      FormatCase{"$\\", 3, "$\\"}, FormatCase{"$-$&-", 3, "$-bc-"}));

TEST(FormatTest, BackquoteIsTheTextSinceThePreviousMatch) {
    const std::string text = "xaya";
    rx::Captures second(1);
    second[0] = Span{3, 4};
    std::string out;
    rx::Format("$`", 1).expand(out, text, second, 2);
    EXPECT_EQ(out, "y");
}

TEST(FormatTest, KnowsWhenOnlyTheBoundsAreNeeded) {
    EXPECT_TRUE(rx::Format("[$&$`$'$0$$]", 3).needsOnlyBounds());
    EXPECT_TRUE(rx::Format("$5", 3).needsOnlyBounds());  // names no group that exists
    EXPECT_FALSE(rx::Format("$1", 3).needsOnlyBounds());
}

// A search fills exactly the groups the format reads: up to the highest one
// named, and of those only the named ones.
TEST(FormatTest, AsksForTheGroupsItNames) {
    const rx::Captures none = rx::Format("[$&]", 5).captures();
    EXPECT_EQ(none.size(), 1u);
    const rx::Captures some = rx::Format("$3-$1", 5).captures();
    EXPECT_EQ(some.size(), 4u);
    EXPECT_TRUE(some.wanted(1));
    EXPECT_FALSE(some.wanted(2));
    EXPECT_TRUE(some.wanted(3));
    EXPECT_FALSE(some.wanted(4));
}

}  // namespace
