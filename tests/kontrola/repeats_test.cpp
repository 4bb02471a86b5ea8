// Repeats of repeats found in a pattern's text, and what they are read as.
#include "StackedRepeats.h"

#include <gtest/gtest.h>

namespace {

TEST(StackedRepeatsTest, FoundAndRead) {
    struct Case {
        const char* pattern;
        std::vector<std::vector<std::string>> found;  // each {atom, grouped, same}
    };
    for (const Case& c : std::vector<Case>{
             {"a**", {{"a", "(?:a*)*", "a*"}}},
             {"a{2}{3}", {{"a", "(?:a{2}){3}", "a{6}"}}},
             {"a+*", {{"a", "(?:a+)*", "a*"}}},
             {"a?+", {{"a", "(?:a?)+", "a*"}}},
             {"a{2,3}+", {{"a", "(?:a{2,3})+", "a{2,}"}}},
             {"a{1,2}{3}", {{"a", "(?:a{1,2}){3}", "a{3,6}"}}},
             // Counts with gaps (0, 2, 4, ...) have no single repeat.
             {"a{2}*", {{"a", "(?:a{2})*", ""}}},
             {"a{3}{1,2}", {{"a", "(?:a{3}){1,2}", ""}}},
             // Lazy: the same texts, but another match may be chosen.
             {"a*?+", {{"a", "(?:a*?)+", ""}}},
             {"a{2}{3}{4}", {{"a", "(?:(?:a{2}){3}){4}", "a{24}"}}},
             {"(ab)+*x[c-d]{2}?*", {{"(ab)", "(?:(ab)+)*", "(ab)*"}, {"[c-d]", "(?:[c-d]{2}?)*", ""}}},
             {"\\d{2}{2}|\\x41++", {{"\\d", "(?:\\d{2}){2}", "\\d{4}"}, {"\\x41", "(?:\\x41+)+", "\\x41+"}}},
             // Not stacked: lazy marks, a repeated group, brackets and escapes.
             {"a*?b+?c??", {}}, {"(?:a*)*", {}}, {"[*+]*", {}}, {"\\**", {}}, {"(?=a)b*", {}}, {"a{2}b{3}", {}},
             // An empty class, then a plain ]: the repeats are the ]'s.
             {"[]]**", {{"]", "(?:]*)*", "]*"}}}}) {
        const std::vector<StackedRepeat> got = stackedRepeats(c.pattern);
        ASSERT_EQ(got.size(), c.found.size()) << c.pattern;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].atom, c.found[i][0]) << c.pattern;
            EXPECT_EQ(got[i].grouped, c.found[i][1]) << c.pattern;
            EXPECT_EQ(got[i].same, c.found[i][2]) << c.pattern;
        }
    }
}

}  // namespace
