// The replace-all loop over the standard-library matcher: a table of the
// loop's own rules, the faults of std::regex_replace that prepis mends, and
// a differential run against std::regex_replace itself on random small
// patterns, texts and replacements (the oracle must be libstdc++ exactly).
#include "regex/replace.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <utility>
#include <vector>

#include "regex/error.h"
#include "regex/std_matcher.h"

namespace {

std::string replaceWithLoop(const std::string& pattern, const std::string& text, const std::string& replacement,
                            rx::StdRetry retry = rx::StdRetry::AsLibstdcxx) {
    auto matcher = rx::compileStd(pattern, retry);
    return rx::replaceAll(text, *matcher, replacement);
}

struct LoopCase {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
};

class LoopTest : public ::testing::TestWithParam<LoopCase> {};

// The loop's rules, over the matcher that keeps the previous byte in view
// on every search, as prepis's engines do.
TEST_P(LoopTest, Replaces) {
    const LoopCase c = GetParam();
    EXPECT_EQ(replaceWithLoop(c.pattern, c.text, c.replacement, rx::StdRetry::PreviousByteKept), c.expected)
        << "pattern " << c.pattern << " on " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoopTest,
    ::testing::Values(
        LoopCase{"a", "xaya", "$`", "xxyy"},             // text since the previous match
        LoopCase{"|a", "ba", "[$&]", "[]b[][a][]"},     // non-empty retry at the same offset
        LoopCase{"a*", "baac", "<$&>", "<>b<aa><>c<>"},
        LoopCase{"x*", "", "-", "-"},                   // empty text: one insertion
        LoopCase{"z", "abc", "-", "abc"},               // no match: unchanged
        LoopCase{"a", "aaa", "aa", "aaaaaa"},           // output never rescanned
        LoopCase{"^a", "aaa", "b", "baa"},              // ^ only at the very start
        LoopCase{"a$", "aaa", "b", "aab"},
        LoopCase{"(a)|b", "ab", "[$1]", "[a][]"},
        LoopCase{"b", "abc", "$'", "acc"},
        // After an empty match at 1 the retry there must not take ^: the
        // previous byte stays in view (std::regex_replace itself gives "a[][c]").
        LoopCase{"(?=c)|^c", "ac", "[$&]", "a[]c"},
        // \b in the retry sees the byte on the left.
        LoopCase{"(?=b)|\\bb", "ab", "[$&]", "a[]b"}));

// Where libstdc++ is wrong and prepis is not: what std::regex_replace gives,
// and the oracle with it. The first two are the retry after an empty first
// match, which forgets the previous byte (^ holds, \b and \B see a text's
// start); the last two, that retry's match_not_null, which reaches into a
// lookahead body that can only match empty. Mended, the first retry keeps
// the byte; the second fault stays in the oracle either way.
struct FaultCase {
    const char* pattern;
    const char* text;
    const char* libstdcxx;
    const char* previousByteKept;
};

class LibstdcxxFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LibstdcxxFaultTest, TheOracleGivesWhatTheStandardLibraryGives) {
    const FaultCase c = GetParam();
    const std::regex re(c.pattern, std::regex::ECMAScript);
    EXPECT_EQ(std::regex_replace(std::string(c.text), re, "[$&]"), c.libstdcxx);
    EXPECT_EQ(replaceWithLoop(c.pattern, c.text, "[$&]"), c.libstdcxx);
    EXPECT_EQ(replaceWithLoop(c.pattern, c.text, "[$&]", rx::StdRetry::PreviousByteKept), c.previousByteKept);
}

INSTANTIATE_TEST_SUITE_P(Table, LibstdcxxFaultTest,
                         ::testing::Values(FaultCase{"(?=y)|^y", "ay", "a[][y]", "a[]y"},
                                           FaultCase{"\\Bc??", "cc", "c[]c", "c[][c]"},
                                           FaultCase{"|(?=)>", ">", "[]>[]", "[]>[]"},
                                           FaultCase{"|(?!)x", "x", "[][x][]", "[][x][]"}));

// An observer hears of every replacement, with where it stands in the text
// and in the output, in order.
TEST(ReplaceObserverTest, ReportsEachChange) {
    struct Recorder : rx::ReplaceObserver {
        std::vector<rx::Change> seen;
        void onChange(const rx::Change& c) override { seen.push_back(c); }
    } recorder;
    auto matcher = rx::compileStd("a+|(?=c)");
    const rx::Format format("<$&>", matcher->groupCount());
    std::string out;
    ASSERT_TRUE(rx::replaceAll("xaacb", *matcher, format, out, &recorder));
    EXPECT_EQ(out, "x<aa><>cb");
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].begin, 1u);
    EXPECT_EQ(recorder.seen[0].end, 3u);
    EXPECT_EQ(out.substr(recorder.seen[0].outBegin, recorder.seen[0].outEnd - recorder.seen[0].outBegin), "<aa>");
    EXPECT_EQ(recorder.seen[1].begin, 3u);
    EXPECT_EQ(recorder.seen[1].end, 3u);
    EXPECT_EQ(out.substr(recorder.seen[1].outBegin, recorder.seen[1].outEnd - recorder.seen[1].outBegin), "<>");
}

// A caller's own way of making room is asked for the whole text only where
// there is a match (a rule that changes nothing costs no buffer), and asked
// again where the result outgrows that room (text twice as long here).
std::vector<std::pair<std::size_t, std::size_t>> roomRequests;

void recordRoom(std::string& out, std::size_t room, std::size_t fill) {
    roomRequests.emplace_back(room, fill);
    out.reserve(room);
}

TEST(ReplaceRoomTest, MadeOnceOnlyWhereAMatchIs) {
    auto matcher = rx::compileStd("a");
    const rx::Format format("bb", matcher->groupCount());
    const std::string text(1000, 'a');
    std::string out;
    roomRequests.clear();
    EXPECT_FALSE(rx::replaceAll("xyz", *matcher, format, out, nullptr, recordRoom));
    EXPECT_TRUE(roomRequests.empty());
    EXPECT_EQ(out.capacity(), std::string().capacity());

    ASSERT_TRUE(rx::replaceAll(text, *matcher, format, out, nullptr, recordRoom));
    EXPECT_EQ(out, std::string(2000, 'b'));
    ASSERT_EQ(roomRequests.size(), 2u);
    EXPECT_EQ(roomRequests[0], std::make_pair(rx::outputRoom(1000), std::size_t{1000}));
    EXPECT_GT(roomRequests[1].first, rx::outputRoom(1000));

    // A buffer that already has the room is taken as it is.
    std::string roomy;
    roomy.reserve(2000);
    roomRequests.clear();
    ASSERT_TRUE(rx::replaceAll(text, *matcher, format, roomy, nullptr, recordRoom));
    EXPECT_TRUE(roomRequests.empty());
}

// Random patterns over a small alphabet, the assertions that the first
// retry's fault touches included.
std::string randomPattern(std::mt19937& rng) {
    static const char* atoms[] = {"a", "b", "c", ".", "[ab]", "[^a]", "(a)", "(b|)", "(?:ab)", "()", "(a|b)",
                                  "$", "(?=a)", "(?!b)", "\\d", "^", "\\b", "\\B", "(?=)", "(?!)"};
    static const char* quants[] = {"", "", "", "*", "+", "?", "*?", "+?", "{1,2}", "{0,1}?"};
    std::uniform_int_distribution<int> len(1, 4);
    std::string p;
    int n = len(rng);
    for (int i = 0; i < n; ++i) {
        p += atoms[rng() % std::size(atoms)];
        p += quants[rng() % std::size(quants)];
        if (rng() % 6 == 0) p += "|";
    }
    return p;
}

std::string randomText(std::mt19937& rng) {
    std::string t;
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) t += "abc1"[rng() % 4];
    return t;
}

std::string randomReplacement(std::mt19937& rng) {
    static const char* pieces[] = {"x", "$&", "$1", "$2", "$`", "$'", "$$", "$", "\\", "$0", "$10", "-"};
    std::string r;
    int n = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) r += pieces[rng() % std::size(pieces)];
    return r;
}

TEST(ReplaceDifferentialTest, AgreesWithRegexReplace) {
    std::mt19937 rng(20261215);
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string pattern = randomPattern(rng);
        std::regex re;
        try {
            re.assign(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            EXPECT_THROW(rx::compileStd(pattern), rx::PatternError) << pattern;
            continue;
        }
        const std::string text = randomText(rng);
        const std::string replacement = randomReplacement(rng);
        EXPECT_EQ(replaceWithLoop(pattern, text, replacement), std::regex_replace(text, re, replacement))
            << "pattern " << pattern << " text " << text << " replacement " << replacement;
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

}  // namespace
