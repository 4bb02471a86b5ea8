// The compiled layout of repeats, which decides the empty iterations a match
// may take (the repeat rule allows a Repeat two starts of its body at one
// position): X* loops into a Repeat before X, X+ after it, X{n,m} makes
// copies with nested optional Repeats, X{0} leaves X out. A change to this
// layout changes results, so it is pinned here as listings.
#include <gtest/gtest.h>

#include "regex/compiler.h"
#include "regex/regex.h"
#include "regex/syntax/parser.h"

namespace {

struct LayoutCase {
    const char* pattern;
    const char* listing;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, IsPinned) {
    const LayoutCase c = GetParam();
    EXPECT_EQ(rx::Regex(c.pattern).program().dump(), c.listing) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Repeats, LayoutTest,
    ::testing::Values(
        LayoutCase{"a*",
                   "1: repeat c0 greedy body 2 exit 3\n"
                   "2: byte 'a' -> 1\n"
                   "3: accept\n"},
        LayoutCase{"a+",
                   "1: byte 'a' -> 2\n"
                   "2: repeat c0 greedy body 1 exit 3\n"
                   "3: accept\n"},
        LayoutCase{"a??",
                   "1: repeat c0 lazy body 2 exit 3\n"
                   "2: byte 'a' -> 3\n"
                   "3: accept\n"},
        LayoutCase{"a{2,}",
                   "1: byte 'a' -> 2\n"
                   "2: byte 'a' -> 3\n"
                   "3: repeat c0 greedy body 4 exit 5\n"
                   "4: byte 'a' -> 3\n"
                   "5: accept\n"},
        // Each optional copy is a Repeat of its own, nested in the one before.
        LayoutCase{"(?:a?){0,2}",
                   "1: repeat c0 greedy body 2 exit 7\n"
                   "2: repeat c3 greedy body 3 exit 4\n"
                   "3: byte 'a' -> 4\n"
                   "4: repeat c1 greedy body 5 exit 7\n"
                   "5: repeat c2 greedy body 6 exit 7\n"
                   "6: byte 'a' -> 7\n"
                   "7: accept\n"},
        // The empty alternative leads straight back to the loop's Repeat: the
        // second start at one position is what ends (|c)+ on c with [|].
        LayoutCase{"(?:|a)*",
                   "1: repeat c0 greedy body 2 exit 4\n"
                   "2: alt 1 | 3\n"
                   "3: byte 'a' -> 1\n"
                   "4: accept\n"},
        // X+ loops back into the same X, its group included.
        LayoutCase{"(a*)+",
                   "1: save( 1 -> 2\n"
                   "2: repeat c1 greedy body 3 exit 4\n"
                   "3: byte 'a' -> 2\n"
                   "4: save) 1 -> 5\n"
                   "5: repeat c0 greedy body 1 exit 6\n"
                   "6: accept\n"},
        // X{1,} is one copy, then a second copy looped as X*.
        LayoutCase{"(a?){1,}",
                   "1: save( 1 -> 2\n"
                   "2: repeat c1 greedy body 3 exit 4\n"
                   "3: byte 'a' -> 4\n"
                   "4: save) 1 -> 5\n"
                   "5: repeat c0 greedy body 6 exit 10\n"
                   "6: save( 1 -> 7\n"
                   "7: repeat c2 greedy body 8 exit 9\n"
                   "8: byte 'a' -> 9\n"
                   "9: save) 1 -> 5\n"
                   "10: accept\n"},
        // A repeat of zero: nothing of the group is left.
        LayoutCase{"(a){0}b",
                   "1: byte 'b' -> 2\n"
                   "2: accept\n"}));

}  // namespace

// Which patterns the analysis finds to match only at the text's edges: a
// wrong "yes" loses every match in between, which the case table shows; a
// wrong "no" only slows the search down, which nothing else would show.
TEST(AnalysisTest, FindsPatternsThatMatchOnlyAtTheEdges) {
    const struct {
        const char* pattern;
        bool atAnEdge;
    } table[] = {
        {"()(?:^ | $)", true},   {"^\\s+|\\s+$", true}, {"^ab|(b)$", true},     {"(?:^a|b)$", true},
        {"^a+", true},           {"a+$", true},         {"^a|b$|c", false},     {"(?:^|x)a*(?:$|y)", false},
        {"a(?=$)", false},        // a $ inside a lookahead is not looked into
        {"(?:^a|b$)*", false},    // empty: neither
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(rx::compileAst(rx::parse(c.pattern)).facts.atAnEdge, c.atAnEdge);
    }
}
