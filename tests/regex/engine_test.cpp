// The table of matching cases against every engine, and against the
// standard library's std::regex: it must agree wherever the case is not a
// deliberate mend, and disagree where it is.
#include <gtest/gtest.h>

#include "regex/cases.h"
#include "regex/oracle.h"
#include "regex/regex.h"

namespace {

struct EngineParam {
    const cases::Case* c;
    rx::EngineKind kind;
};

std::vector<EngineParam> params() {
    std::vector<EngineParam> out;
    for (const auto& c : cases::all())
        for (auto kind : {rx::EngineKind::Auto, rx::EngineKind::PikeVM, rx::EngineKind::Backtracker})
            out.push_back({&c, kind});
    return out;
}

const char* kindName(rx::EngineKind k) {
    switch (k) {
        case rx::EngineKind::Auto: return "auto";
        case rx::EngineKind::PikeVM: return "pikevm";
        case rx::EngineKind::Backtracker: return "backtracker";
    }
    return "?";
}

class EngineCaseTest : public ::testing::TestWithParam<EngineParam> {};

TEST_P(EngineCaseTest, GivesTheExpectedResult) {
    const cases::Case& c = *GetParam().c;
    if (!c.compiles) {
        try {
            rx::compile(c.pattern, GetParam().kind);
            ADD_FAILURE() << "compiled: " << c.pattern;
        } catch (const rx::PatternError& e) {
            EXPECT_STRNE(e.what(), "");
        }
        return;
    }
    auto m = rx::compile(c.pattern, GetParam().kind);
    EXPECT_EQ(rx::replaceAll(c.text, *m, c.replacement), c.expected) << "pattern " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(Table, EngineCaseTest, ::testing::ValuesIn(params()),
                         [](const auto& info) {
                             return info.param.c->name + "_" + kindName(info.param.kind);
                         });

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
