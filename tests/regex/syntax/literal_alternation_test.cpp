// Which patterns are a list of strings in disguise, the strings in the
// order the pattern prefers them, and the assertions at the ends. A wrong
// order is caught here by name; where the groups lie is the analysis'
// (analysis_test.cpp), and the end-to-end comparison with the Pike VM and
// std::regex is in literal_set_test.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "regex/syntax/literal_alternation.h"
#include "regex/syntax/parser.h"

namespace {

using rx::EdgeAssertions;

constexpr EdgeAssertions kNone{};
constexpr EdgeAssertions kWord{false, false, true, false};
constexpr EdgeAssertions kCaret{true, false, false, false};
constexpr EdgeAssertions kDollar{false, true, false, false};

struct Accepted {
    const char* pattern;
    std::vector<std::string> strings;
    EdgeAssertions before;
    EdgeAssertions after;
};

TEST(LiteralAlternationTest, ListsTheStringsInTheOrderThePatternPrefersThem) {
    const Accepted table[] = {
        {"\\b(?:slovo|slova|slov)\\b", {"slovo", "slova", "slov"}, kWord, kWord },
        {"(?:a|ab)", {"a", "ab"}, kNone, kNone },
        {"(?:ab|a)", {"ab", "a"}, kNone, kNone },
        // A sequence varies its last choice fastest.
        {"^(?:pan|paní) (?:Novák|Nová)", {"pan Novák", "pan Nová", "paní Novák", "paní Nová"}, kCaret, kNone },
        {"(?:a|b){2}", {"aa", "ab", "ba", "bb"}, kNone, kNone },
        {"[Nn]ěkdo|nikdo", {"Někdo", "někdo", "nikdo"}, kNone, kNone },
        // A greedy repeat takes its item first, a lazy one leaves it first.
        {"colou?r", {"colour", "color"}, kNone, kNone },
        {"colou??r", {"color", "colour"}, kNone, kNone },
        {"a{1,3}", {"aaa", "aa", "a"}, kNone, kNone },
        {"a{1,3}?", {"a", "aa", "aaa"}, kNone, kNone },
        {"(?:ab){0,2}c", {"ababc", "abc", "c"}, kNone, kNone },
        {"(?:a|b){1,2}", {"aa", "ab", "a", "ba", "bb", "b"}, kNone, kNone },
        {"(?:a|b){1,2}?", {"a", "aa", "ab", "b", "ba", "bb"}, kNone, kNone },
        {"(?:|a)b", {"b", "ab"}, kNone, kNone },
        {"(?:a|)", {"a", ""}, kNone, kNone },
        {"\\b(?:|a)\\b", {"", "a"}, kWord, kWord },
        {"(?:a|b)$", {"a", "b"}, kNone, kDollar },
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

// Capturing groups in the outermost sequence leave the strings as they are.
TEST(LiteralAlternationTest, GroupsAroundPartsLeaveTheStrings) {
    const Accepted table[] = {
        {"(slovo|slova)", {"slovo", "slova"}, kNone, kNone},
        {"((a|bc))", {"a", "bc"}, kNone, kNone},
        {"()\\b(?:a|bc)\\b()", {"a", "bc"}, kWord, kWord},
        {"x(a|bc)yz", {"xayz", "xbcyz"}, kNone, kNone},
        {"(x)(?:a|bc)(yz)", {"xayz", "xbcyz"}, kNone, kNone},
        {"(?:a|bc)(d)(?:e|fg)", {"ade", "adfg", "bcde", "bcdfg"}, kNone, kNone},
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

// ^ before bytes or $ after them can never hold: such a string is dropped
// and leaves the others' order. Any other assertion inside a string is
// refused (the automaton decides assertions at the ends only).
TEST(LiteralAlternationTest, AssertionsInsideAString) {
    const Accepted table[] = {
        {"(?:a^|b)", {"b"}, kNone, kNone},
        {"(?:$a|b)c", {"bc"}, kNone, kNone},
    };
    for (const Accepted& c : table) {
        SCOPED_TRACE(c.pattern);
        rx::LiteralAlternation got;
        ASSERT_TRUE(rx::findLiteralAlternation(rx::parse(c.pattern), got));
        EXPECT_EQ(got.strings, c.strings);
        EXPECT_EQ(got.before, c.before);
        EXPECT_EQ(got.after, c.after);
    }
    for (const char* p : {"a\\b-|a\\bb|c", "a\\Bb|a\\B-", "(?:a\\b){1,2}"}) {
        rx::LiteralAlternation got;
        EXPECT_FALSE(rx::findLiteralAlternation(rx::parse(p), got)) << p;
    }
}

// A greedy run last, with perhaps \b after it, is the tail; the strings
// are what comes before it.
TEST(LiteralAlternationTest, TakesAGreedyRunLastAsTheTail) {
    struct Row {
        const char* pattern;
        std::vector<std::string> strings;
        const char* tailBytes;  // some of its bytes
        std::uint32_t min;
        bool boundary;
    };
    const Row rows[] = {
        {"\\b(?:slov|měst)\\w*", {"slov", "měst"}, "az_9", 0, false},
        {"(?:ab|c)(x*)()", {"ab", "c"}, "x", 0, false},
        {"a(?:b|c)\\b[-x]*", {"ab", "ac"}, "-x", 0, false},
        {"\\b(?:slov|měst)\\w+", {"slov", "měst"}, "az", 1, false},
        {"\\b(?:slov|měst)(\\w*)\\b", {"slov", "měst"}, "az", 0, true},
        {"(?:a|b)[a-z]{1,}\\b()", {"a", "b"}, "q", 1, true},
    };
    for (const Row& r : rows) {
        rx::LiteralAlternation got;
        ASSERT_TRUE(rx::findLiteralAlternation(rx::parse(r.pattern), got)) << r.pattern;
        EXPECT_EQ(got.strings, r.strings) << r.pattern;
        EXPECT_TRUE(got.hasTail) << r.pattern;
        EXPECT_EQ(got.tailMin, r.min) << r.pattern;
        EXPECT_EQ(got.tailBoundary, r.boundary) << r.pattern;
        for (const char* b = r.tailBytes; *b; ++b) EXPECT_TRUE(got.tail.contains(static_cast<unsigned char>(*b))) << r.pattern;
    }
    // Not a tail: a lazy run, one beside an empty string, one with more
    // after it, a \b after a run of bytes that are no word bytes, a \B.
    for (const char* p : {"(?:a|b)x*?", "(?:|a)x*", "(?:a|b)x*y", "(?:a|b)[-x]*\\b", "(?:a|b)x*\\B", "(?:a|b)x{2,}"}) {
        rx::LiteralAlternation got;
        EXPECT_FALSE(rx::findLiteralAlternation(rx::parse(p), got)) << p;
    }
    rx::LiteralAlternation got;
    EXPECT_FALSE(rx::findLiteralAlternation(rx::parse("(?:a|b)\\w*", rx::SyntaxOptions{.unicode = true}), got));
}

TEST(LiteralAlternationTest, RefusesWhatIsNotAFixedList) {
    const char* refused[] = {
        "a*", "a+b", "(?:ab|c)+", "a{2,}",       // unbounded
        "[a-z]x", ".a", "\\w",                   // classes too big to list
        "(?:(a)|b)", "(a)?", "(?:a(b))+",        // groups inside a part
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
