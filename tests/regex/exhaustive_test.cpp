// Every pattern of up to four tokens over a small token set, against every
// text of up to three bytes over {a, b, space}: each engine must give the
// standard library's result (run in process: these inputs are far too small
// to trouble it), and so all engines agree with each other. Each text is
// replaced twice: once needing only where the matches are, once their groups.
#include <gtest/gtest.h>

#include "regex/regex.h"
#include "regex/std_matcher.h"

namespace {

// `{0}` and `{0,0}?` leave their operand out of the program, groups and all.
const std::vector<std::string> tokens = {"a", "b",  "[^a]", "|",   "*",  "?",   "+",  "{2}",    "(",   ")",
                                         "(?:", "+?",   "^",   "$", "\\b", "\\1", "(?=a)", "(?!b)", "{0}", "{0,0}?"};

std::vector<std::string> allTexts() {
    std::vector<std::string> texts = {""};
    for (std::size_t start = 0, len = 0; len < 3; ++len) {
        const std::size_t end = texts.size();
        for (std::size_t i = start; i < end; ++i)
            for (char c : std::string("ab "))
                texts.push_back(texts[i] + c);
        start = end;
    }
    return texts;
}

// One test per first token (and one for the empty pattern), so that no
// test process runs long, not even under the sanitizers.
class ExhaustiveTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ExhaustiveTest, EveryEngineGivesTheStandardResult) {
    const std::size_t shard = GetParam();  // 0: the empty pattern; k: patterns that begin with tokens[k - 1]
    const std::vector<std::string> texts = allTexts();
    // The first needs only where matches are; the second their groups too,
    // which the engines find in another way.
    const std::vector<std::string> replacements = {"[$&]", "[$&|$1]"};
    // The patterns of this shard: its first token, then up to three more.
    std::vector<std::string> patterns = {shard == 0 ? std::string() : tokens[shard - 1]};
    std::size_t start = 0;
    int compared = 0;
    int accepted = 0;
    int failures = 0;
    for (int len = 1; len < 4 && shard != 0; ++len) {
        const std::size_t end = patterns.size();
        for (std::size_t i = start; i < end; ++i)
            for (const auto& t : tokens) patterns.push_back(patterns[i] + t);
        start = end;
    }
    for (const std::string& pattern : patterns) {
        std::unique_ptr<rx::Matcher> oracle;
        try {
            oracle = rx::compileStd(pattern);
            ++accepted;
        } catch (const rx::PatternError&) {
        }
        std::vector<std::string_view> kinds = {""};  // the library's own choice
        for (const rx::EngineEntry* e : rx::engines()) kinds.push_back(e->name);
        for (std::string_view kind : kinds) {
            std::unique_ptr<rx::Matcher> ours;
            try {
                ours = rx::compile(pattern, kind);
            } catch (const rx::PatternError&) {
            } catch (const rx::EngineRefused&) {
                continue;  // not an engine for this pattern
            }
            if ((ours == nullptr) != (oracle == nullptr)) {
                ADD_FAILURE() << "accepted differently: " << pattern;
                ++failures;
                break;
            }
            if (!ours) break;
            for (const std::string& text : texts) {
                for (const std::string& replacement : replacements) {
                    const std::string want = rx::replaceAll(text, *oracle, replacement);
                    std::string got;
                    try {
                        got = rx::replaceAll(text, *ours, replacement);
                    } catch (const rx::EngineRefused&) {
                        continue;  // groups the engine does not give
                    }
                    ++compared;
                    if (got != want) {
                        ADD_FAILURE() << "pattern " << pattern << " text '" << text << "' replacement "
                                      << replacement << ": " << got << " != " << want;
                        if (++failures > 20) return;
                    }
                }
            }
        }
    }
    // A shard whose first token cannot begin a pattern (a quantifier, `)`)
    // has only patterns both sides refuse.
    if (accepted > 0) {
        EXPECT_GT(compared, accepted);
    }
}

INSTANTIATE_TEST_SUITE_P(FirstToken, ExhaustiveTest, ::testing::Range<std::size_t>(0, tokens.size() + 1));

}  // namespace
