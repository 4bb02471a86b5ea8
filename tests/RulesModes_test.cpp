// The directive line and the escapes it asks for, read in process: which
// lines are directives, what their words set, and what a replacement becomes.
#include "RulesModes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(RulesModesTest, DirectiveLines) {
    for (const char* yes : {"#!prepis", "#!prepis escapes", "#!prepis\tescapes\r", "#!prepis \r"}) {
        EXPECT_TRUE(isDirectiveLine(yes)) << yes;
    }
    for (const char* no : {"#!prepisescapes", " #!prepis escapes", "# !prepis escapes", "#!Prepis escapes",
                           "#!", "escapes"}) {
        EXPECT_FALSE(isDirectiveLine(no)) << no;
    }
}

TEST(RulesModesTest, WordsSetTheirModesAndUnknownWordsAreReturned) {
    struct Case {
        const char* line;
        bool escapes;
        std::vector<std::string> unknown;
    };
    for (const Case& c : {Case{"#!prepis", false, {}}, Case{"#!prepis escapes", true, {}},
                          Case{"#!prepis  \tescapes escapes\r", true, {}},
                          Case{"#!prepis nahlas escapes", true, {"nahlas"}},
                          Case{"#!prepis Escapes escape", false, {"Escapes", "escape"}}}) {
        RulesModes modes;
        EXPECT_EQ(readDirective(c.line, modes), c.unknown) << c.line;
        EXPECT_EQ(modes.escapes, c.escapes) << c.line;
    }
}

TEST(RulesModesTest, Options) {
    for (const char* yes : {"--escapes", "-e"}) {
        RulesModes modes;
        EXPECT_TRUE(takeModeOption(yes, modes)) << yes;
        EXPECT_TRUE(modes.escapes);
    }
    for (const char* no : {"--escape", "-E", "-ee", "--", "-", "escapes", "---escapes"}) {
        RulesModes modes;
        EXPECT_FALSE(takeModeOption(no, modes)) << no;
        EXPECT_FALSE(modes.escapes);
    }
}

TEST(RulesModesTest, EscapesInReplacements) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\nb", "a\nb"},
        {"\\t$1\\n", "\t$1\n"},
        {"\\\\", "\\"},
        {"\\\\n", "\\n"},       // an escaped backslash, then a plain n
        {"\\\\\\n", "\\\n"},
        {"\\q\\1\\r", "\\q\\1\\r"},  // other escapes stay as written
        {"a\\", "a\\"},         // a backslash at the end
        {"$$\\n$&", "$$\n$&"},
    };
    RulesModes on;
    on.escapes = true;
    for (const auto& [written, read] : cases) {
        EXPECT_EQ(readReplacement(written, on), read) << written;
        EXPECT_EQ(readReplacement(written, RulesModes{}), written) << written;
    }
}

// Only the directives above the first pattern are the file's; prepis's
// reading of the rules is unchanged by them.
TEST(RulesModesTest, TheReaderKeepsTheDirectivesAtTheTop) {
    std::istringstream in("# x\n#!prepis escapes\n\n#!prepis a\r\np\n#!prepis b\nr\n#!prepis c\n");
    in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    RulesReader reader(in);
    Rule rule;
    ASSERT_TRUE(reader.next(rule));
    EXPECT_EQ(rule.pattern, "p");
    EXPECT_EQ(rule.replacement, "r");
    EXPECT_FALSE(reader.next(rule));
    ASSERT_EQ(reader.directives().size(), 2u);
    EXPECT_EQ(reader.directives()[0].line, 2u);
    EXPECT_EQ(reader.directives()[0].text, "#!prepis escapes");
    EXPECT_EQ(reader.directives()[1].line, 4u);
    EXPECT_EQ(reader.directives()[1].text, "#!prepis a\r");
}

}  // namespace
