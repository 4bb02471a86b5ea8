// The plan of every rule of the shipped rule sets, held against a golden
// table (plans.golden beside this file), so that a change of plan shows in
// review. After a deliberate change, PREPIS_UPDATE_PLANS=1 writes the table
// anew from what the library now decides; the diff is then the change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "RulesReader.h"
#include "regex/regex.h"

namespace {

const char* const sets[] = {"typografie.pravidla", "cisla-a-data.pravidla", "html-na-text.pravidla"};

// Each rule: a header line with its place and pattern, then its plan.
std::string explainAll() {
    std::string out;
    for (const char* name : sets) {
        std::ifstream in(std::string(PREPIS_RULES_DIR) + "/" + name, std::ios::binary);
        in.exceptions(std::ios::failbit | std::ios::eofbit);
        RulesReader reader(in);
        Rule rule;
        while (reader.next(rule)) {
            out += "# " + std::string(name) + ":" + std::to_string(rule.patternLine) + ": " + rule.pattern + "\n";
            out += rx::Regex(rule.pattern).explain();
        }
    }
    return out;
}

TEST(ShippedRulePlansTest, MatchTheGoldenTable) {
    const std::string path = std::string(PREPIS_TESTS_DIR) + "/regex/plans.golden";
    const std::string now = explainAll();
    if (std::getenv("PREPIS_UPDATE_PLANS") != nullptr) {
        std::ofstream(path, std::ios::binary) << now;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden table at " << path << " (PREPIS_UPDATE_PLANS=1 writes it)";
    std::stringstream golden;
    golden << in.rdbuf();
    // Line by line, so that a failure names the rule whose plan changed.
    std::istringstream want(golden.str()), got(now);
    std::string wantLine, gotLine, rule;
    while (true) {
        const bool moreWant = static_cast<bool>(std::getline(want, wantLine));
        const bool moreGot = static_cast<bool>(std::getline(got, gotLine));
        if (!moreWant && !moreGot) break;
        if (moreGot && gotLine.rfind("# ", 0) == 0) rule = gotLine;
        ASSERT_EQ(moreWant ? wantLine : "(end)", moreGot ? gotLine : "(end)") << "the plan changed at " << rule;
    }
}

// Every part of a plan says why it was taken or passed over, and a
// plain-string rule needs no automaton: the explanation is a decision
// list, not a fixed text.
TEST(PlanTest, ExplainsEachPartAndNamesWhatItSearchesFor) {
    const rx::Regex literal("\\bslovo\\b");
    EXPECT_NE(literal.explain().find("+ pevný řetězec: vzor je řetězec „slovo“"), std::string::npos)
        << literal.explain();
    const rx::Regex words("[a-z]+ing");
    EXPECT_NE(words.explain().find("- pevný řetězec"), std::string::npos);
    EXPECT_NE(words.explain().find("+ automat"), std::string::npos) << words.explain();
    EXPECT_EQ(rx::Regex("\\w+x").plan().summary(),
              "hledá se automatem bajt po bajtu: pravidlo nezačíná žádným pevným řetězcem");
    EXPECT_NE(rx::Regex("(a)\\1").plan().summary().find("backtracking"), std::string::npos);
    EXPECT_NE(rx::Regex("a(?=.*b)").explain().find("+ volný automat"), std::string::npos);
}

// In Unicode mode \b and \B look at characters: the DFA decides them (no
// slower engine), a word between them is still a string found as such, and
// the parts that know word bytes only (a class run, the literal automaton)
// are passed over.
TEST(PlanTest, UnicodeWordBoundariesKeepTheFastEngines) {
    const rx::SyntaxOptions unicode{.unicode = true};
    // One run of a class of characters, with or without \b: no automaton.
    for (const char* pattern : {"\\b\\w+\\b", "\\b[a-z]+\\b", "(\\p{Lu}+)", "[á-ž]{1,}"}) {
        const rx::Regex run(pattern, unicode);
        EXPECT_NE(run.explain().find("+ běh znaků"), std::string::npos) << pattern << "\n" << run.explain();
        // (The one-line summary names it too, not the engines it is not.)
        EXPECT_EQ(run.plan().summary().rfind("běh třídy ", 0), 0u) << pattern << "\n" << run.plan().summary();
    }
    // A \b beside characters that are no word characters would have to
    // look inside the run; a lazy run is no greedy one.
    for (const char* pattern : {"\\b\\W+\\b", "\\w+?", "\\b\\w+ová\\b"}) {
        const rx::Regex other(pattern, unicode);
        EXPECT_NE(other.explain().find("- běh znaků"), std::string::npos) << pattern << "\n" << other.explain();
        EXPECT_NE(other.explain().find("+ automat"), std::string::npos) << pattern << "\n" << other.explain();
    }
    // Byte mode has no such part to consider.
    EXPECT_EQ(rx::Regex("\\w+ová").explain().find("běh znaků"), std::string::npos);
    const rx::Regex word("\\bčas\\b", unicode);
    EXPECT_NE(word.explain().find("+ pevný řetězec"), std::string::npos) << word.explain();
    std::string list = "\\b(?:";
    for (int i = 0; i < 100; ++i) list += (i ? "|slovo" : "slovo") + std::to_string(i);
    const rx::Regex many(list + ")\\b", unicode);
    // A list of words between \b over characters: the literal automaton,
    // which asks look.h at the ends of what it finds.
    EXPECT_NE(many.explain().find("+ seznam řetězců"), std::string::npos) << many.explain();
}

// Lookaheads with ^ $ \b \B inside, or of a few bytes more than two, are
// decided by the next bytes: the DFA takes the pattern (or the string
// search, where it is one string), no loose search and no lookahead table.
// A body past kMaxWideBytes stays long, and so does a positive one that
// ends the pattern, which the loose search reads as pattern.
TEST(PlanTest, WideLookaheadsAreDecidedByTheNextBytes) {
    for (const char* pattern : {"\\b(?!(?:ale|aby|ani)\\b)\\w+", "\\w+(?=\\s\\w{8})\\s", "[xz](?!y?$)",
                                "a+(?=b(?!c\\b))b", "(\\w)(?=\\w{2}\\b)\\w"}) {
        const rx::Regex re(pattern);
        EXPECT_NE(re.explain().find("+ automat"), std::string::npos) << pattern << "\n" << re.explain();
        EXPECT_EQ(re.explain().find("volný"), std::string::npos) << pattern;
    }
    for (const char* pattern : {"ab(?=c\\b)c", "x(?!y?$)"})
        EXPECT_NE(rx::Regex(pattern).explain().find("+ pevný řetězec"), std::string::npos) << pattern;
    for (const char* pattern : {"x(?=\\w{40}\\b)y", "\\w+(?= že\\W)"}) {
        const rx::Regex re(pattern);
        EXPECT_NE(re.explain().find("- automat: vzor má dlouhé podmínky"), std::string::npos) << re.explain();
    }
    // A word boundary over characters inside a body is asked where a step
    // meets it, so the body is as short as its bytes.
    for (const char* pattern : {"\\b(?!(?:ale|aby|že)\\b)\\w+", "\\w(?!\\w(?=\\b))\\w"}) {
        const rx::Regex re(pattern, rx::SyntaxOptions{.unicode = true});
        EXPECT_NE(re.explain().find("+ automat"), std::string::npos) << pattern << "\n" << re.explain();
        EXPECT_EQ(re.explain().find("dlouhé podmínky"), std::string::npos) << pattern << "\n" << re.explain();
    }
}

}  // namespace
