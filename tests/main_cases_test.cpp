// The table of matching cases through the built program: each case as a
// one-rule rules file over a one-line document. Cases the rules-file format
// cannot carry (a line feed in the text, a replacement that would read as a
// blank or comment line) are left to the engine tests.
#include <gtest/gtest.h>

#include "regex/cases.h"
#include "support/files.h"

namespace {

bool fitsOneLine(const std::string& s) { return s.find('\n') == std::string::npos; }

bool isContentLine(const std::string& s) {
    if (s.empty() || s[0] == '#' || !fitsOneLine(s) || s.back() == '\r') return false;
    for (unsigned char c : s)
        if (c != ' ' && (c < 0x09 || c > 0x0D)) return true;
    return false;
}

class ProgramCaseTest : public ::testing::TestWithParam<cases::Case> {};

TEST_P(ProgramCaseTest, GivesTheExpectedResult) {
    const cases::Case& c = GetParam();
    if (!fitsOneLine(c.text) || !isContentLine(c.pattern) || !isContentLine(c.replacement))
        GTEST_SKIP() << "not expressible as a rules file";
    testing_support::TempDir dir;
    const std::string in = dir.write("in.txt", c.text);
    const std::string rules = dir.write("rules.txt", c.pattern + "\n" + c.replacement + "\n");
    const std::string out = dir.file("out.txt");
    const auto r = testing_support::run(testing_support::prepisBinary(), {in, out, rules});
    if (c.compiles) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testing_support::readFile(out), c.expected);
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("Neplatný regulární výraz na řádku 1 souboru " + rules + ": ", 0), 0u) << r.err;
        EXPECT_FALSE(testing_support::exists(out));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramCaseTest, ::testing::ValuesIn(cases::all()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
