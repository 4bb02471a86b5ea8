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

TEST(ExhaustiveTest, EveryEngineGivesTheStandardResult) {
    const std::vector<std::string> texts = allTexts();
    // The first needs only where matches are; the second their groups too,
    // which the engines find in another way.
    const std::vector<std::string> replacements = {"[$&]", "[$&|$1]"};
    std::vector<std::string> patterns = {""};
    std::size_t start = 0;
    int compared = 0;
    int failures = 0;
    for (int len = 0; len < 4; ++len) {
        const std::size_t end = patterns.size();
        for (std::size_t i = start; i < end; ++i)
            for (const auto& t : tokens) patterns.push_back(patterns[i] + t);
        start = end;
    }
    for (const std::string& pattern : patterns) {
        std::unique_ptr<rx::Matcher> oracle;
        try {
            oracle = rx::compileStd(pattern);
        } catch (const rx::PatternError&) {
        }
        for (auto kind : {rx::EngineKind::Auto, rx::EngineKind::Literal, rx::EngineKind::Dfa, rx::EngineKind::PikeVM,
                          rx::EngineKind::BoundedBacktracker, rx::EngineKind::Backtracker}) {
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
                    if (kind == rx::EngineKind::Dfa && replacement.find("$1") != std::string::npos) continue;
                    const std::string want = rx::replaceAll(text, *oracle, replacement);
                    const std::string got = rx::replaceAll(text, *ours, replacement);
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
    EXPECT_GT(compared, 100000);
}

}  // namespace
