// Where the preview marks each rule's changes in the final text: the marks
// carried through later rules, cut where a later rule matched again, split
// where it inserted inside them, and narrowed to the part that differs.
#include "ChangeMap.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Preview.h"

namespace {

struct Expected {
    std::string text;  // the marked text in the final document
    std::uint32_t rule;
    std::string old;
};

struct Case {
    const char* name;
    std::string document;
    std::vector<std::pair<std::string, std::string>> rules;
    std::string final;
    std::vector<Expected> marks;  // in order
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ChangeMapTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChangeMapTest, MarksInTheFinalText) {
    const Case& c = GetParam();
    std::vector<PreviewRule> rules;
    for (const auto& [pattern, replacement] : c.rules) rules.push_back({Rule{pattern, replacement, 1}, "r"});
    std::string text = c.document;
    ChangeMap changes;
    PreviewOptions options;
    options.changes = &changes;
    std::ostringstream out;
    preview(out, text, rules, options);
    EXPECT_EQ(text, c.final);
    const std::vector<Mark>& marks = changes.marks();
    ASSERT_EQ(marks.size(), c.marks.size()) << out.str();
    std::size_t previousEnd = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const Mark& m = marks[i];
        ASSERT_LE(previousEnd, m.begin) << "mark " << i << " overlaps the one before";
        ASSERT_LE(m.end, text.size());
        EXPECT_EQ(text.substr(m.begin, m.end - m.begin), c.marks[i].text) << "mark " << i;
        EXPECT_EQ(m.rule, c.marks[i].rule) << "mark " << i;
        EXPECT_EQ(changes.oldText(m), c.marks[i].old) << "mark " << i;
        previousEnd = m.end;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeMapTest,
    ::testing::Values(
        Case{"two_rules_side_by_side", "a b c", {{" ", "_"}, {"b", "B"}}, "a_B_c",
             {{"_", 0, " "}, {"B", 1, "b"}, {"_", 0, " "}}},
        // The later rule takes the middle of the earlier change.
        Case{"later_rule_inside_a_change", "a", {{"a", "xyz"}, {"y", "Q"}}, "xQz",
             {{"x", 0, "a"}, {"Q", 1, "y"}, {"z", 0, "a"}}},
        Case{"later_rule_over_a_whole_change", "ab", {{"a", "x"}, {"xb", "Y"}}, "Y", {{"Y", 1, "xb"}}},
        // An insertion inside a change splits it.
        Case{"insertion_inside_a_change", "a", {{"a", "xyz"}, {"(?=y)", "-"}}, "x-yz",
             {{"x", 0, "a"}, {"-", 1, ""}, {"yz", 0, "a"}}},
        // A deletion is a mark of no width; it moves with the text, and a
        // later match across it takes it.
        Case{"deletion_moves", "abcd", {{"()b", "$1"}, {"d", "DD"}, {"^", ">"}}, ">acDD",
             {{">", 2, ""}, {"", 0, "b"}, {"DD", 1, "d"}}},
        Case{"deletion_taken_by_a_later_match", "abc", {{"()b", "$1"}, {"ac", "X"}}, "X", {{"X", 1, "ac"}}},
        // Only the part that differs, whole characters at its ends; a
        // replacement that changes nothing is no mark.
        Case{"only_what_differs", "a v lese a č", {{"( )(v) ", "$1$2\xC2\xA0"}, {"č", "ď"}, {"(a)", "$1"}},
             "a v\xC2\xA0lese a ď", {{"\xC2\xA0", 0, " "}, {"ď", 1, "č"}}},
        Case{"empty_matches_everywhere", "ab", {{"", "-"}}, "-a-b-", {{"-", 0, ""}, {"-", 0, ""}, {"-", 0, ""}}},
        // The marks stay in order however the rules interleave; "a" to "ba"
        // marks the "b" alone, which the later rules take over.
        Case{"many_rules", "aaaa", {{"a", "ba"}, {"ab", "c"}, {"b", "dd"}, {"c", "e"}}, "ddeeea",
             {{"dd", 2, "b"}, {"e", 3, "c"}, {"e", 3, "c"}, {"e", 3, "c"}}},
        Case{"insertions_kept_apart", "ac", {{"a", "ab"}, {"c", "bc"}}, "abbc", {{"b", 0, ""}, {"b", 1, ""}}},
        // A later rule that gives its context back as it was leaves the
        // earlier marks there; one that rewrites it takes them over.
        Case{"context_given_back", "abc", {{"b", "B"}, {"(a)B(c)", "$1B$2!"}}, "aBc!", {{"B", 0, "b"}, {"!", 1, ""}}},
        Case{"unit_before_a_dash", "500 Kč - x", {{"(\\S) - ", "$1\xC2\xA0– "}, {"(\\d) (Kč)((?:\xC2\xA0–)?)", "$1\xC2\xA0$2$3"}},
             "500\xC2\xA0Kč\xC2\xA0– x", {{"\xC2\xA0", 1, " "}, {"\xC2\xA0–", 0, " -"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A rule that cuts a character in two is caught; one that only moves whole
// characters is not, however long the text (the check looks near changes).
TEST(BrokenUtf8Test, TheRuleThatCutsACharacterIsNamed) {
    struct Case {
        std::string document;
        std::string pattern;
        std::string replacement;
        std::size_t brokenAt;
    };
    const std::string npos = "";
    for (const Case& c : std::vector<Case>{
             {"ab č", "(.)", "[$1]", 10},
             {std::string(10000, 'x') + "č" + std::string(10000, 'y'), "\\x8D", "", 10000},
             {std::string(10000, 'x') + "č", "x(?=\\xC4)", "", std::string::npos},
             {"a v lese", "( )([av]) ", "$1$2\xC2\xA0", std::string::npos},
             {"čč", "\\xC4\\x8D\\xC4", "\xC4", std::string::npos}}) {
        std::vector<PreviewRule> rules{{Rule{c.pattern, c.replacement, 3}, "r"}};
        std::string text = c.document;
        std::ostringstream out;
        const PreviewTotals totals = preview(out, text, rules);
        ASSERT_EQ(totals.rules.size(), 1u);
        EXPECT_EQ(totals.rules[0].brokenAt, c.brokenAt) << c.pattern << "\n" << out.str();
        EXPECT_EQ(out.str().find("rozdělilo znak") != std::string::npos, c.brokenAt != std::string::npos);
    }
}

}  // namespace
