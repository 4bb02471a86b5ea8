// The checker's reading of patterns, in process: which patterns can match
// the empty string (the library's rule, as its engines follow it), and the bracket expressions that
// hold bytes outside ASCII, with a form to write instead that really takes
// whole characters.
#include "PatternFacts.h"

#include <gtest/gtest.h>

#include "CompiledRule.h"
#include "regex/regex.h"

namespace {

struct EmptyCase {
    const char* pattern;
    bool canMatchEmpty;
};

class CanMatchEmptyTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(CanMatchEmptyTest, AsTheEnginesSeeIt) {
    EXPECT_EQ(analysePattern(GetParam().pattern, false).canMatchEmpty, GetParam().canMatchEmpty)
        << GetParam().pattern;
    // And the engines do match empty there (a match at the text's end
    // cannot be anything else); ^ and \b need a place where they hold.
    const rx::Regex re(GetParam().pattern);
    rx::Cache cache, emptyCache;
    rx::Captures groups(re.groupCount());
    const std::string text = "x";
    const bool emptyAtEnd = re.search(rx::Input{text, text.size()}, cache, groups) ||
                            re.search(rx::Input{"", 0}, emptyCache, groups);
    if (std::string_view(GetParam().pattern).find_first_of("^\\(") == std::string_view::npos)
        EXPECT_EQ(emptyAtEnd, GetParam().canMatchEmpty) << GetParam().pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanMatchEmptyTest,
    ::testing::Values(EmptyCase{"", true}, EmptyCase{"a", false}, EmptyCase{"a*", true},
                      EmptyCase{"a+", false}, EmptyCase{"(a*)+", true}, EmptyCase{"a?b?", true},
                      EmptyCase{"a?b", false}, EmptyCase{"a|", true}, EmptyCase{"|a", true},
                      EmptyCase{"a|b", false}, EmptyCase{"a{0,3}", true}, EmptyCase{"a{2,3}", false},
                      EmptyCase{"(?:a*){2}", true}, EmptyCase{"^", true}, EmptyCase{"^$", true},
                      EmptyCase{"\\b", true}, EmptyCase{"(?=a)", true}, EmptyCase{"(?!a)b", false},
                      EmptyCase{"()x+", false}, EmptyCase{"()(?:^ | $)", false},
                      EmptyCase{"[^a]*", true}, EmptyCase{"(a)\\1", false}, EmptyCase{"(a?)\\1", true},
                      // Deep nesting is walked without recursion.
                      EmptyCase{"((((((((((a?))))))))))", true}));

TEST(PatternFactsTest, GroupsAndBackreferences) {
    const PatternFacts facts = analysePattern("(a)(?:b)(c(d))\\2", false);
    EXPECT_EQ(facts.groupCount, 3u);
    EXPECT_TRUE(facts.hasBackrefs);
    EXPECT_FALSE(analysePattern("(a)\\\\1", false).hasBackrefs);
}

TEST(PatternFactsTest, NestingAHundredThousandDeep) {
    const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
    EXPECT_FALSE(analysePattern(deep, false).canMatchEmpty);
}

struct BracketCase {
    const char* pattern;
    std::vector<std::string> brackets;  // the expressions reported
    const char* instead;                // for the first, "" when none can be said
};

class WideBracketTest : public ::testing::TestWithParam<BracketCase> {};

TEST_P(WideBracketTest, Found) {
    const BracketCase& c = GetParam();
    const auto found = wideBrackets(c.pattern);
    std::vector<std::string> texts;
    for (const auto& b : found) texts.push_back(b.text);
    EXPECT_EQ(texts, c.brackets);
    if (!found.empty()) {
        EXPECT_EQ(found[0].instead, c.instead);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WideBracketTest,
    ::testing::Values(
        BracketCase{"[abc]+", {}, ""},
        // Escapes and classes are the deliberate ways to name bytes.
        BracketCase{"[^\\w,. \\xA0][\\x80-\\xFF]", {}, ""},
        BracketCase{"[abá]+", {"[abá]"}, "(?:[ab]|á)"},
        BracketCase{"[áé]", {"[áé]"}, "(?:á|é)"},
        BracketCase{"x[^\"é]+", {"[^\"é]"}, "(?:(?!é)[^\"\\x80-\\xBF][\\x80-\\xBF]*)"},
        BracketCase{"[^áá]", {"[^áá]"}, "(?:(?!á)[^\\x80-\\xBF][\\x80-\\xBF]*)"},
        BracketCase{"[á-ž]+", {"[á-ž]"}, ""},
        BracketCase{"[a-ž]", {"[a-ž]"}, ""},
        // A dash first or last is a byte, not a range.
        BracketCase{"[-á]", {"[-á]"}, "(?:[-]|á)"},
        BracketCase{"[^aá-]", {"[^aá-]"}, "(?:(?!á)[^-a\\x80-\\xBF][\\x80-\\xBF]*)"},
        BracketCase{"[\xE1]", {"[\xE1]"}, ""},
        // Outside brackets a character is a sequence and fine; "\[" is no bracket.
        BracketCase{"á\\[é]", {}, ""},
        BracketCase{"[]á", {}, ""},
        BracketCase{"[[:alpha:]č]", {"[[:alpha:]č]"}, "(?:[[:alpha:]]|č)"}));

// What the checker suggests must be a valid pattern that takes whole
// characters: a run of them is replaced without leaving half a letter.
TEST(WideBracketTest, TheSuggestionTakesWholeCharacters) {
    struct Use {
        const char* pattern;
        const char* text;
        const char* expected;
    };
    for (const Use u : {Use{"[ařá]+", "Dvořák", "Dvoxk"}, Use{"[^řá]+", "Dvořák", "xřáx"},
                        Use{"[^ř ]+", "Dvořák a", "xřx x"}}) {
        const auto found = wideBrackets(u.pattern);
        ASSERT_EQ(found.size(), 1u) << u.pattern;
        Rule rule{found[0].instead + "+", "x", 1};
        std::string reason;
        auto compiled = CompiledRule::tryCompile(rule, reason);
        ASSERT_TRUE(compiled) << rule.pattern << ": " << reason;
        std::string text = u.text;
        std::string scratch;
        compiled->apply(text, scratch);
        EXPECT_EQ(text, u.expected) << rule.pattern;
    }
}

}  // namespace
