// The table of matching cases against every engine, and against the
// standard library's std::regex: it must agree wherever the case is not a
// deliberate mend, and disagree where it is.
#include <gtest/gtest.h>

#include "regex/cases.h"
#include "regex/oracle.h"
#include "regex/regex.h"

namespace {

// The library's own choice ("auto"), and every engine it has, by name.
std::vector<std::string> engineNames() {
    std::vector<std::string> names = {"auto"};
    for (const rx::EngineEntry* e : rx::engines()) names.push_back(e->name);
    return names;
}

std::string_view engineOf(const std::string& name) { return name == "auto" ? std::string_view() : name; }

// The whole table against one engine: each case whose pattern the engine
// accepts and whose search it can answer (the DFA gives no groups, the
// bounded backtracker takes the spans its bits cover); rejected patterns
// once, through the library's own choice. One test per engine, so that the
// table is compiled once per engine.
class EngineTableTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineTableTest, GivesTheExpectedResults) {
    const std::string& name = GetParam();
    if (name == "charrun") GTEST_SKIP() << "runs patterns of Unicode mode only: the Unicode mode's table runs it";
    int ran = 0;
    for (const cases::Case& c : cases::all()) {
        SCOPED_TRACE(c.name);
        if (!c.compiles) {
            if (name != "auto") continue;
            try {
                rx::Regex re(c.pattern);
                ADD_FAILURE() << "compiled: " << c.pattern;
            } catch (const rx::PatternError& e) {
                EXPECT_STRNE(e.what(), "");
            }
            continue;
        }
        std::unique_ptr<rx::Regex> re;
        try {
            re = rx::compile(c.pattern, engineOf(name));
        } catch (const rx::EngineRefused&) {
            continue;  // not an engine for this pattern
        }
        try {
            EXPECT_EQ(rx::replaceAll(c.text, *re, c.replacement), c.expected) << "pattern " << c.pattern;
        } catch (const rx::EngineRefused&) {
            continue;  // a search this engine cannot answer alone
        }
        ++ran;
    }
    EXPECT_GT(ran, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTableTest, ::testing::ValuesIn(engineNames()),
                         [](const auto& info) { return info.param; });

// An engine chosen by name answers or refuses; it never hands the search to
// another engine.
TEST(EngineChoiceTest, AnEngineThatCannotRunAPatternRefusesIt) {
    EXPECT_THROW(rx::Regex("(a)\\1", "pikevm"), rx::EngineRefused);
    EXPECT_THROW(rx::Regex("a(?=b*c)", "dfa"), rx::EngineRefused);  // a long lookahead
    EXPECT_THROW(rx::Regex("a|b", "literal"), rx::EngineRefused);
    EXPECT_THROW(rx::Regex("a", "no such engine"), std::invalid_argument);
    const rx::Regex dfa("(a)b", "dfa");
    rx::Cache cache;
    rx::Captures groups(2);
    EXPECT_THROW(dfa.search(rx::Input{"ab"}, cache, groups), rx::EngineRefused);
}

// Groups the caller does not ask for are reported unset, never stale, and
// groups it does not want are not computed (a lookahead's groups would cost
// a run of its body at every position).
TEST(CapturesTest, SpansAreExactlyWhatWasAskedFor) {
    for (const char* kind : {"", "pikevm", "backtracker"}) {
        const rx::Regex re("(a)(b)?(c)", kind);
        rx::Cache cache;
        rx::Captures groups(4);
        groups[2] = rx::Span{7, 8};  // a stale value from somewhere else
        ASSERT_TRUE(re.search(rx::Input{"xac"}, cache, groups)) << kind;
        EXPECT_EQ(groups[0], (rx::Span{1, 3}));
        EXPECT_EQ(groups[1], (rx::Span{1, 2}));
        EXPECT_FALSE(groups[2].matched());
        EXPECT_EQ(groups[3], (rx::Span{2, 3}));

        rx::Captures some(4);
        some.setWanted({false, false, false, true});
        ASSERT_TRUE(re.search(rx::Input{"xac"}, cache, some));
        EXPECT_FALSE(some[1].matched()) << kind;
        EXPECT_EQ(some[3], (rx::Span{2, 3}));
    }
}

class OracleAgreementTest : public ::testing::TestWithParam<cases::Case> {};

TEST_P(OracleAgreementTest, StandardLibraryAgreesExceptWhereMended) {
    const cases::Case& c = GetParam();
    const oracle::Result r = oracle::replace(c.pattern, c.text, c.replacement);
    if (r.status == oracle::Result::Failed) GTEST_SKIP() << "the oracle crashed or took too long";
    const bool same = c.compiles ? (r.status == oracle::Result::Ok && r.text == c.expected)
                                 : r.status == oracle::Result::Invalid;
    EXPECT_EQ(same, !c.mended) << "pattern " << c.pattern << " oracle gave " << r.text;
}

INSTANTIATE_TEST_SUITE_P(Table, OracleAgreementTest, ::testing::ValuesIn(cases::all()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// Syntax that other pattern languages have and this one lacks is refused
// with a reason that names it; the same letters where they are valid here
// still compile.
struct ReasonCase {
    const char* pattern;
    const char* reason;  // nullptr: the pattern compiles
};

class UnsupportedSyntaxTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(UnsupportedSyntaxTest, SaysWhatItIs) {
    const ReasonCase c = GetParam();
    if (c.reason == nullptr) {
        EXPECT_NO_THROW(rx::compile(c.pattern)) << c.pattern;
        return;
    }
    try {
        rx::compile(c.pattern);
        ADD_FAILURE() << "compiled: " << c.pattern;
    } catch (const rx::PatternError& e) {
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.pattern << ": " << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnsupportedSyntaxTest,
                         ::testing::Values(ReasonCase{"(?<=a)b", "pohled zpět"},
                                           ReasonCase{"(?<!a)b", "pohled zpět"},
                                           ReasonCase{"(?<jmeno>a)", "pojmenované skupiny"},
                                           ReasonCase{"(?i)abc", "přepínače"},
                                           ReasonCase{"(?-i:a)", "přepínače"},
                                           ReasonCase{"\\p{L}+", "Unicode"},
                                           ReasonCase{"\\P{Lu}", "Unicode"},
                                           ReasonCase{"(?", "neznámý druh skupiny"},
                                           ReasonCase{"(?#x)", "neznámý druh skupiny"},
                                           ReasonCase{"\\p{2}", nullptr},     // p twice
                                           ReasonCase{"\\p{1,}", nullptr},
                                           ReasonCase{"[\\p{L}]", nullptr},   // bytes p { L }
                                           ReasonCase{"\\p", nullptr}));

}  // namespace
