// Which patterns are a list of strings in disguise, the strings in the
// order the pattern prefers them, the assertions at the ends and where the
// groups lie. A wrong order or a wrong place is caught here by name; the
// end-to-end comparison with the Pike VM and std::regex is in
// literal_set_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "regex/syntax/literal_alternation.h"
#include "regex/syntax/parser.h"

namespace {

using rx::EdgeAssertions;
using rx::FixedGroup;

constexpr EdgeAssertions kNone{};
constexpr EdgeAssertions kWord{false, false, true, false};
constexpr EdgeAssertions kCaret{true, false, false, false};
constexpr EdgeAssertions kDollar{false, true, false, false};

FixedGroup whole(std::uint32_t g) { return FixedGroup{g, false, 0, true, 0}; }
FixedGroup at(std::uint32_t g, bool beginFromEnd, std::uint32_t begin, bool endFromEnd, std::uint32_t end) {
    return FixedGroup{g, beginFromEnd, begin, endFromEnd, end};
}

struct Accepted {
    const char* pattern;
    std::vector<std::string> strings;
    EdgeAssertions before;
    EdgeAssertions after;
    std::vector<FixedGroup> groups;
};

TEST(LiteralAlternationTest, ListsTheStringsInTheOrderThePatternPrefersThem) {
    const Accepted table[] = {
        {"\\b(?:slovo|slova|slov)\\b", {"slovo", "slova", "slov"}, kWord, kWord, {}},
        {"(?:a|ab)", {"a", "ab"}, kNone, kNone, {}},
        {"(?:ab|a)", {"ab", "a"}, kNone, kNone, {}},
        // A sequence varies its last choice fastest.
        {"^(?:pan|paní) (?:Novák|Nová)", {"pan Novák", "pan Nová", "paní Novák", "paní Nová"}, kCaret, kNone, {}},
        {"(?:a|b){2}", {"aa", "ab", "ba", "bb"}, kNone, kNone, {}},
        {"[Nn]ěkdo|nikdo", {"Někdo", "někdo", "nikdo"}, kNone, kNone, {}},
        // A greedy repeat takes its item first, a lazy one leaves it first.
        {"colou?r", {"colour", "color"}, kNone, kNone, {}},
        {"colou??r", {"color", "colour"}, kNone, kNone, {}},
        {"a{1,3}", {"aaa", "aa", "a"}, kNone, kNone, {}},
        {"a{1,3}?", {"a", "aa", "aaa"}, kNone, kNone, {}},
        {"(?:ab){0,2}c", {"ababc", "abc", "c"}, kNone, kNone, {}},
        {"(?:a|b){1,2}", {"aa", "ab", "a", "ba", "bb", "b"}, kNone, kNone, {}},
        {"(?:a|b){1,2}?", {"a", "aa", "ab", "b", "ba", "bb"}, kNone, kNone, {}},
        {"(?:a\\b){1,2}", {"a"}, kNone, kWord, {}},  // "aa" has \b between its a's: dropped
        {"(?:|a)b", {"b", "ab"}, kNone, kNone, {}},
        {"(?:a|)", {"a", ""}, kNone, kNone, {}},
        {"\\b(?:|a)\\b", {"", "a"}, kWord, kWord, {}},
        {"(?:a|b)$", {"a", "b"}, kNone, kDollar, {}},
    };
    for (const Accepted& c : table) {
        SCOPED_TRACE(c.pattern);
        rx::LiteralAlternation got;
        ASSERT_TRUE(rx::findLiteralAlternation(rx::parse(c.pattern), got));
        EXPECT_EQ(got.strings, c.strings);
        EXPECT_EQ(got.before, c.before);
        EXPECT_EQ(got.after, c.after);
        EXPECT_EQ(got.groups, c.groups);
    }
}

TEST(LiteralAlternationTest, PlacesGroupsFromTheNearerFixedEnd) {
    const Accepted table[] = {
        {"(slovo|slova)", {"slovo", "slova"}, kNone, kNone, {whole(1)}},
        {"((a|bc))", {"a", "bc"}, kNone, kNone, {whole(1), whole(2)}},
        {"()\\b(?:a|bc)\\b()", {"a", "bc"}, kWord, kWord, {at(1, false, 0, false, 0), at(2, true, 0, true, 0)}},
        {"x(a|bc)yz", {"xayz", "xbcyz"}, kNone, kNone, {at(1, false, 1, true, 2)}},
        {"(x)(?:a|bc)(yz)", {"xayz", "xbcyz"}, kNone, kNone, {at(1, false, 0, false, 1), at(2, true, 2, true, 0)}},
        {"(x(?:a|bc))", {"xa", "xbc"}, kNone, kNone, {whole(1)}},
    };
    for (const Accepted& c : table) {
        SCOPED_TRACE(c.pattern);
        rx::LiteralAlternation got;
        ASSERT_TRUE(rx::findLiteralAlternation(rx::parse(c.pattern), got));
        EXPECT_EQ(got.strings, c.strings);
        EXPECT_EQ(got.before, c.before);
        EXPECT_EQ(got.after, c.after);
        EXPECT_EQ(got.groups, c.groups);
    }
}

// An assertion inside a string is decided by the string's own bytes; one
// that can never hold drops its string and leaves the others' order.
TEST(LiteralAlternationTest, DecidesAssertionsInsideAString) {
    const Accepted table[] = {
        {"a\\b-|a\\bb|c", {"a-", "c"}, kNone, kNone, {}},
        {"a\\Bb|a\\B-", {"ab"}, kNone, kNone, {}},
        {"(?:a^|b)", {"b"}, kNone, kNone, {}},
        {"(?:$a|b)c", {"bc"}, kNone, kNone, {}},
        {"a\\bb", {}, kNone, kNone, {}},  // nothing left: it never matches
    };
    for (const Accepted& c : table) {
        SCOPED_TRACE(c.pattern);
        rx::LiteralAlternation got;
        ASSERT_TRUE(rx::findLiteralAlternation(rx::parse(c.pattern), got));
        EXPECT_EQ(got.strings, c.strings);
        EXPECT_EQ(got.before, c.before);
        EXPECT_EQ(got.after, c.after);
    }
}

TEST(LiteralAlternationTest, RefusesWhatIsNotAFixedList) {
    const char* refused[] = {
        "a*", "a+b", "(?:ab|c)+", "a{2,}",       // unbounded
        "[a-z]x", ".a", "\\w",                   // classes too big to list
        "(?:(a)|b)", "(a)?", "(?:a(b))+",        // groups that are not at one place
        "(?:a|bc)(d)(?:e|fg)",                   // a group between two parts of varying length
        "(?=a)a", "(a)\\1",                      // lookaheads, backreferences
        "\\ba|b", "(?:a|b\\b)",                  // the ends' assertions differ
        "(?:|\\b)a",                             // the empty string's too
        "(?:a|b){17}",                           // 131 072 strings
        "a{0,2000}",                             // 2001 strings of two million bytes
        "(?:b{0,3333}){1,2}",                    // reckoned before it is made, not after
    };
    for (const char* p : refused) {
        rx::LiteralAlternation got;
        EXPECT_FALSE(rx::findLiteralAlternation(rx::parse(p), got)) << p;
    }
    rx::LiteralAlternation got;
    EXPECT_TRUE(rx::findLiteralAlternation(rx::parse("(?:a|b){16}"), got));
    EXPECT_EQ(got.strings.size(), 65536u);
}

// Capturing groups around everything, however deep, are laid flat; below
// them a part may nest kMaxLiteralNesting deep (a list of words does not
// nest), and deeper ones are refused without a walk that recurses.
TEST(LiteralAlternationTest, DeepNesting) {
    const std::size_t depth = 100000;
    std::string groups;
    for (std::size_t i = 0; i < depth; ++i) groups += '(';
    groups += "a|b";
    for (std::size_t i = 0; i < depth; ++i) groups += ')';
    rx::LiteralAlternation got;
    ASSERT_TRUE(rx::findLiteralAlternation(rx::parse(groups), got));
    EXPECT_EQ(got.strings, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(got.groups.size(), depth);
    for (std::size_t levels : {std::size_t{rx::kMaxLiteralNesting} - 1, depth}) {
        std::string nested;
        for (std::size_t i = 0; i < levels; ++i) nested += "(?:x|";
        nested += "y";
        for (std::size_t i = 0; i < levels; ++i) nested += ')';
        const bool accepted = rx::findLiteralAlternation(rx::parse(nested), got);
        EXPECT_EQ(accepted, levels < depth) << levels;
        if (accepted) {
            EXPECT_EQ(got.strings.size(), levels + 1);
            EXPECT_EQ(got.strings.back(), "y");
        }
    }
}

}  // namespace
