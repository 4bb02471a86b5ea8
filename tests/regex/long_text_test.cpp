// Long texts, where the automaton engines do what short ones never make
// them do: jump over long stretches that cannot start a match, build many
// states, scan back far for a match's start. The engine the library picks
// must agree with the Pike VM alone on all of it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regex/regex.h"

namespace {

// What the searches of one replace-all did beyond their plan's plain path.
struct CountsSeen : rx::ReplaceObserver {
    rx::Counts counts;
    void onChange(const rx::Change&) override {}
    void onCounts(const rx::Counts& c) override { counts = c; }
};

// The rewritten text, with what the searches did.
std::string replaceCounting(const std::string& text, const rx::Regex& re, const char* replacement, rx::Counts& counts) {
    const rx::Format format(replacement, re.groupCount());
    std::string out;
    CountsSeen seen;
    if (!rx::replaceAll(text, re, format, out, &seen)) out = text;
    counts = seen.counts;
    return out;
}

// Mostly letters and spaces, the bytes patterns look for only now and then.
std::string longText(unsigned seed, std::size_t size) {
    std::mt19937 rng(seed);
    const std::string common = "abcdefghijklmnop       ";
    const std::string rare = "\".,-0123456789()'\xC2\xA0\r";
    std::string t;
    while (t.size() < size) t += rng() % 40 == 0 ? rare[rng() % rare.size()] : common[rng() % common.size()];
    return t;
}

const char* patterns[] = {
    "\"([^\"]*)\"", " +([,.])", "(\\d)-(\\d)", "\\.\\.\\.", "(^| )([aeiou]) ", "(\\d) (%|h\\b|km\\b)",
    "() +$", "^[a-p]+", "\\b[a-p]{3}\\b", "\\B\\d", "[0-9]+(?:\\.[0-9]+)?", "(a|b)*?c", "x*",
    "\\(\\s*", "[^a-p ]{2,}", "(?:ab|cd|ef)+", "p$", "'([^']*)'|\"", "\\s{2,}", "a.{0,30}?b",
    // Short lookaheads, which the DFA decides from the next bytes.
    "\\d+(?!\\d|\\.\\d)", "(\\d{1,3}) ?(\\d)(?! ?\\d|[a-p])", "[a-p]+(?=[ .])", "\\b[a-p]{2}(?! [a-p])",
    "(?=[a-c])\\w+(?!\\w)", "p(?=$|[ ,])",
    // A string a few bytes in; matches only at the edges; a long lookahead
    // that ends the pattern after a part of one length, or of its own one
    // length.
    "(^| )[a-p]{1,2}\\. [a-p]", "[a-p]{0,3}\\d\\d", "()(?:^[a-p]+| [a-p]*$)", "^ +| +$",
    "([a-p])(?=(?:[a-p]{3})+ )", "[a-p]+(?= [a-p]{3}(?![a-p]))",
    // A leading \b or \B before word bytes, before others, before both.
    "\\b\\w+", "\\b[ .,]\\S", "\\B[a-p]{2}\\b", "\\b(?:[a-c]|\\.)",
};

class LongTextTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LongTextTest, ChosenEngineAgreesWithThePikeVM) {
    const std::string pattern = GetParam();
    auto chosen = rx::compile(pattern);
    auto pike = rx::compile(pattern, "pikevm");
    for (unsigned seed : {1u, 2u}) {
        const std::string text = longText(seed, 60'000);
        for (const char* replacement : {"<$&>", "<$1|$2>"}) {
            EXPECT_TRUE(rx::replaceAll(text, *chosen, replacement) == rx::replaceAll(text, *pike, replacement))
                << "pattern " << pattern << " replacement " << replacement << " seed " << seed;
        }
    }
}

// The backtracker looks for the places where an attempt can begin sixteen
// bytes at a time (a leading \b or \B, the bytes a match begins with); on
// patterns without backreferences the Pike VM checks it.
TEST_P(LongTextTest, BacktrackerAgreesWithThePikeVM) {
    const std::string pattern = GetParam();
    auto backtracker = rx::compile(pattern, "backtracker");
    auto pike = rx::compile(pattern, "pikevm");
    const std::string text = longText(4, 20'000);
    EXPECT_TRUE(rx::replaceAll(text, *backtracker, "<$&>") == rx::replaceAll(text, *pike, "<$&>")) << pattern;
}

// One cache over many texts, as a batch of documents runs: each text's
// result is what a fresh cache gives, whatever the texts before it left
// (tails, marks, a thrashing DFA, states whose acceleration was checked
// only once the short texts before came to enough bytes); and a text seen
// before builds no states.
TEST_P(LongTextTest, OneCacheServesManyTexts) {
    const std::string pattern = GetParam();
    auto chosen = rx::compile(pattern);
    const rx::Format format("<$&>", chosen->groupCount());
    const std::string first = longText(5, 20'000);
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < 18'000; at += 3'000) texts.push_back(first.substr(at, 3'000));
    texts.push_back(first);
    texts.push_back(longText(6, 20'000));
    texts.push_back("");
    texts.push_back(first.substr(7, 300));
    texts.push_back(texts[0]);
    rx::Cache cache;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string shared = "untouched", fresh = "untouched";
        CountsSeen seen;
        const bool matched = rx::replaceAll(texts[i], *chosen, format, shared, cache, &seen);
        EXPECT_EQ(matched, rx::replaceAll(texts[i], *chosen, format, fresh)) << pattern << " text " << i;
        EXPECT_TRUE(shared == fresh) << pattern << " text " << i;
        // The last text is the first again; its states were all kept
        // (where none was cleared to make room).
        if (i + 1 == texts.size() && seen.counts.dfaCacheCleared == 0) EXPECT_EQ(seen.counts.dfaStatesBuilt, 0u) << pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, LongTextTest, ::testing::ValuesIn(patterns));

// Long runs of digits, where a match seldom begins at the first digit a
// search comes to: the tries anchored there read in vain until they stop,
// and the searches after that must find the same matches. Where the match
// is a fixed number of bytes before a lookahead and matches come every few
// bytes, the searches soon read the places marked by one pass back from
// the text's end instead: with a group, with \b before and in the
// lookahead, with a match of two bytes, and where only some runs match.
// Each row names the switch it is there for, and it must fire.
TEST(LongTextTest, SearchesAgreeOnceAnchoredTriesStopOrPlacesAreMarked) {
    std::mt19937 rng(5);
    std::string text;
    while (text.size() < 60'000) {
        const std::size_t run = 20 + rng() % 60;
        for (std::size_t i = 0; i < run; ++i) text += static_cast<char>('0' + rng() % 10);
        text += rng() % 4 == 0 ? ". " : " ";
    }
    struct Row {
        const char* pattern;
        std::uint32_t rx::Counts::*fires;
    };
    const Row rows[] = {
        {"(\\d)(?=(?:\\d{3})+(?!\\d))", &rx::Counts::placesMarked},
        {"\\d(?:\\d{3})+(?!\\d)", &rx::Counts::anchoredTriesStopped},
        {"\\d\\d(?= )", &rx::Counts::anchoredTriesStopped},
        {"\\b(\\d)(?=(?:\\d{3})+\\b)", &rx::Counts::placesMarked},
        {"(\\d)(\\d)(?=(?:\\d{2})+\\. )", &rx::Counts::placesMarked},
        {"[13579](?=\\d*[02468](?!\\d))", &rx::Counts::placesMarked},
        {"(\\d)(?=(?:\\d{3})+$)", &rx::Counts::prefilterGivenUp},
    };
    for (const Row& row : rows) {
        auto chosen = rx::compile(row.pattern);
        auto pike = rx::compile(row.pattern, "pikevm");
        for (const char* replacement : {"<$&>", "<$1|$2>"}) {
            rx::Counts counts;
            EXPECT_TRUE(replaceCounting(text, *chosen, replacement, counts) == rx::replaceAll(text, *pike, replacement))
                << row.pattern << " replacement " << replacement;
            EXPECT_GT(counts.*row.fires, 0u) << row.pattern << ": the path this row is for did not run";
        }
    }
}

// Czech prose in the Unicode mode: letters of two bytes, quotes and dashes
// of three, now and then a character of four, and bytes that are no UTF-8
// (a stray continuation byte, a cut-off form, a byte UTF-8 never has). The
// DFA jumps over whole characters in a state that every character but a few
// leads back to (`[^\n]*` and `.*` read back from a match's end); a jump
// must stop where the bytes stop being UTF-8, and never leave a character
// half read.
std::string longUnicodeText(unsigned seed, std::size_t size) {
    std::mt19937 rng(seed);
    const std::vector<std::string> common = {"a", "e", "o", "n", "t", "č", "ř", "ž", "á", "í", " ", " ", " "};
    const std::vector<std::string> rare = {"„", "“", "–", "\"", "\n", "|", "😀", "\xFF", "\x80", "\xE2\x80",
                                           "-", ")", "0", "7", "\xC2\xA0", "‚"};
    std::string t;
    while (t.size() < size) t += rng() % 30 == 0 ? rare[rng() % rare.size()] : common[rng() % common.size()];
    return t;
}

TEST(LongUnicodeTextTest, ChosenEngineAgreesWithThePikeVM) {
    const rx::SyntaxOptions unicode{.unicode = true};
    const char* unicodePatterns[] = {
        "((?:^|\\n)[ \\t]*\\|[^\\n]*)| (\\))", "„([^“]*)“", "\"([^\"\\n]*)\"", "(\\S) (?:--?|–) ",
        ".*😀", "(ž)[^\\n|]*\\|", "\\d[^\\n]*$", "(?:^|\\n)([^\\n]*)(?=\\n|$)", "[^ ]+(?=[^\\n]*\\|)",
        // \b over characters, asked at every byte by the DFA's scan
        "(?i)\\b(?:ta|řeka|AT|ž)\\b", "\\b[aeo]\\w*\\b", "\\B(?:č|t)\\B", "(?:^|\\b)(?:n|ř)+(?:\\b|$)",
    };
    for (const char* pattern : unicodePatterns) {
        auto chosen = rx::compile(pattern, {}, unicode);
        auto pike = rx::compile(pattern, "pikevm", unicode);
        for (unsigned seed : {1u, 2u, 3u}) {
            const std::string text = longUnicodeText(seed, 60'000);
            for (const char* replacement : {"<$&>", "<$1|$2>"}) {
                EXPECT_TRUE(rx::replaceAll(text, *chosen, replacement) == rx::replaceAll(text, *pike, replacement))
                    << "pattern " << pattern << " replacement " << replacement << " seed " << seed;
            }
        }
    }
    // Where a match's start is found reading back over `[^\n]*` or `.*`,
    // the DFA does jump over whole characters.
    for (const char* pattern : {unicodePatterns[0], unicodePatterns[4], unicodePatterns[5]}) {
        rx::Counts counts;
        replaceCounting(longUnicodeText(1, 60'000), *rx::compile(pattern, {}, unicode), "<$&>", counts);
        EXPECT_GT(counts.characterJumps, 0u) << pattern;
    }
}

// The same on patterns put together at random from loops over characters
// and the characters that leave them, so that the states the DFA jumps in
// and the characters that stop a jump come in many combinations.
TEST(LongUnicodeTextTest, RandomPatternsAgreeWithThePikeVM) {
    const rx::SyntaxOptions unicode{.unicode = true};
    const char* atoms[] = {"[^\\n]*", ".*", "[^“]*", "[^ ]+", "ž", "„", "“", "\\|", " ", "\\d", "(?:a|ř)",
                           "[^a]*?", "\\n", "$", "^", "(e)", "😀", "[á-ž]+", "\\w+", "\\S*", "[^–\\n]*", "–",
                           "\\b", "\\B", "\\b\\w"};
    std::mt19937 rng(20261216);
    const std::string text = longUnicodeText(7, 20'000);
    for (int round = 0; round < 150; ++round) {
        std::string pattern;
        const int parts = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < parts; ++i) pattern += atoms[rng() % std::size(atoms)];
        if (rng() % 4 == 0) pattern += std::string("|") + atoms[rng() % std::size(atoms)] + atoms[rng() % std::size(atoms)];
        auto chosen = rx::compile(pattern, {}, unicode);
        auto pike = rx::compile(pattern, "pikevm", unicode);
        EXPECT_TRUE(rx::replaceAll(text, *chosen, "<$&>") == rx::replaceAll(text, *pike, "<$&>")) << "pattern " << pattern;
    }
}

// The bounded backtracker reads a class whose forms begin differently as one
// decoded character; where no whole valid form stands (a stray or cut-off
// byte, or a form the window's end cuts), the class's instructions decide.
// Anchored at every place of a text with such bytes, so that its windows
// grow across characters, and once unanchored over the whole text, it must
// give the Pike VM's match and groups.
TEST(LongUnicodeTextTest, BoundedBacktrackerReadsCharactersAsThePikeVM) {
    const rx::SyntaxOptions unicode{.unicode = true};
    const char* atoms[] = {"([^\\n]*)", "(.)", "[^“]*", "(\\S)", "ž", "„", "(\\w+)", "[á-ž]", " ", "😀",
                           "(?:a|ř)", "([^a ]{2,70})", "\\|", "(\\p{L})", "[^–\\n]{1,3}"};
    std::mt19937 rng(20261217);
    std::string text = longUnicodeText(11, 400);
    for (const char* odd : {"\xFF", "\x80ž", "č\xC5", "\xED\xA0\x80", "\xC0\x80", "\xF0\x9F\x98", "ř\xE2\x80"})
        text += std::string(odd) + " žluť😀ou " + odd;
    for (int round = 0; round < 40; ++round) {
        std::string pattern;
        const int parts = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < parts; ++i) pattern += atoms[rng() % std::size(atoms)];
        auto bounded = rx::compile(pattern, "bounded", unicode);
        auto pike = rx::compile(pattern, "pikevm", unicode);
        const std::size_t groups = bounded->groupCount();
        rx::Cache boundedCache, pikeCache;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            rx::Captures mine(groups), theirs(groups);
            const bool found = bounded->search(rx::Input{text, at, true}, boundedCache, mine);
            ASSERT_EQ(found, pike->search(rx::Input{text, at, true}, pikeCache, theirs)) << pattern << " at " << at;
            if (found) {
                ASSERT_TRUE(mine.spans() == theirs.spans()) << pattern << " at " << at;
            }
        }
        EXPECT_TRUE(rx::replaceAll(text, *bounded, "<$&|$1>") == rx::replaceAll(text, *pike, "<$&|$1>")) << pattern;
    }
}

// Lookaheads keep a pattern on the Pike VM; the backtracker, which asks each
// lookahead afresh, is the other opinion.
const char* lookaheadPatterns[] = {
    "\\d(?=[ .])", "(?![aeiou])[a-p]{2}", "(?=(\\d+))\\d", "a(?=[^\"]*\")", "(?=\\b[a-p]{3}\\b)[a-p]",
    "[a-p]+(?! )", "(?=.*\\(\\s*\\d)a",
    // A lookahead that ends the pattern, where the search takes it as read;
    // and ones that do not end it, where it must not.
    "(\\d)(?=(?:\\d{3})+(?!\\d))", "([a-p]+)(?= [a-p]{3}[^a-p])", "(\\d)\\.(?=\\d{1,2}\\.?)",
    "a(?=b[a-p])[a-p]", "[a-p](?=[a-p] [a-p])|( )(?=[^ ]{3}(?=(.)))", "(?:[a-p](?=[a-p]{2} ))+",
};

class LongTextLookaheadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LongTextLookaheadTest, PikeVMAgreesWithTheBacktracker) {
    const std::string pattern = GetParam();
    auto pike = rx::compile(pattern);
    auto backtracker = rx::compile(pattern, "backtracker");
    const std::string text = longText(3, 20'000);
    for (const char* replacement : {"<$&>", "<$1>"}) {
        EXPECT_TRUE(rx::replaceAll(text, *pike, replacement) == rx::replaceAll(text, *backtracker, replacement))
            << "pattern " << pattern << " replacement " << replacement;
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, LongTextLookaheadTest, ::testing::ValuesIn(lookaheadPatterns));

}  // namespace

namespace {

// A pattern whose DFA needs tens of thousands of states on this text: the
// cache fills, is cleared, and the search goes on (or falls back) unharmed.
// (`a[ab]{15}c+` alone is a list of strings and a run after them, which
// the literal automaton takes; the `b?` keeps it the DFA's.)
TEST(LongTextCacheTest, ManyStatesStillAgree) {
    std::mt19937 rng(9);
    std::string text;
    while (text.size() < 200'000) text += rng() % 50 == 0 ? 'c' : "ab"[rng() % 2];
    for (const char* pattern : {"a[ab]{15}c+b?", "(?:a|b)*?a[ab]{14}[bc]"}) {
        auto chosen = rx::compile(pattern);
        auto pike = rx::compile(pattern, "pikevm");
        rx::Counts counts;
        EXPECT_TRUE(replaceCounting(text, *chosen, "<$&>", counts) == rx::replaceAll(text, *pike, "<$&>")) << pattern;
        EXPECT_GT(counts.dfaCacheCleared, 0u) << pattern << ": the cache never filled";
    }
}

}  // namespace

namespace {

// Leftmost-first searches where a thread that ranks above the match found
// reads far before it fails: a search remembers where the last one gave up
// and in what state, and stops there (counted). The texts have the
// terminator that would let the long thread succeed now and then, far
// apart, so that remembered tails both hold and end. In the last row the
// next search's thread is in another state at the same places, and gets
// past where the first died: a tail remembered there must not stop it.
TEST(LongTextRescanTest, RememberedTailsGiveTheSameMatches) {
    struct Row {
        const char* pattern;
        std::string unit;
        std::string terminator;
        bool stops;  // remembered tails stop rescans
    };
    const Row rows[] = {
        {"a*b|a", "a", "b", true},
        {"\\([^)]*\\)|\\(", "f(x ", ")", true},
        {"a[^x]*x|b", "ab", "x", true},
        {"(?:ab)*c|a", "ab", "c", true},
        {"\\w+;|\\w", std::string(100, 'w') + " ", ";", true},
        {"a[^c]*;|b[^d]*;|[ab]", "a b" + std::string(200, 'x') + "c" + std::string(50, 'x') + ";", "", false},
    };
    for (const Row& row : rows) {
        std::string text;
        for (int i = 0; text.size() < 150'000; ++i) {
            text += row.unit;
            if (i % 9000 == 8999) text += row.terminator;
        }
        auto chosen = rx::compile(row.pattern);
        auto pike = rx::compile(row.pattern, "pikevm");
        for (const char* replacement : {"<$&>", "<$1>"}) {
            rx::Counts counts;
            EXPECT_TRUE(replaceCounting(text, *chosen, replacement, counts) == rx::replaceAll(text, *pike, replacement))
                << row.pattern << " " << replacement;
            EXPECT_EQ(counts.tailStops > 0, row.stops) << row.pattern << " stopped " << counts.tailStops << " rescans";
        }
    }
}

// The same memory in the Pike VM, alone and where the loose search hands
// over to it: each confirmation of a place read to the end of the run of
// `a` before it settled for the shorter alternative, so the searches were
// quadratic; now the threads that outlive a match are remembered, and the
// next search stops where they died.
TEST(LongTextRescanTest, ThePikeVmRemembersTheThreadsThatOutliveAMatch) {
    struct Row {
        const char* pattern;
        const char* engine;
        std::string unit;
    };
    const Row rows[] = {
        {"a*b|a", "pikevm", "a"},
        {"\\([^)]*\\)|\\(", "pikevm", "f(x "},
        {"(?=\\w{3})\\w+x|\\w", "", "a"},
        {"<(?=[a-z]{3})[^>]*>|<", "", "<abc "},
        {"(?=aaa)(?:a[^z]*z|a)", "", "a"},
    };
    for (const Row& row : rows) {
        std::string text;
        while (text.size() < 20'000) text += row.unit;
        auto engine = rx::compile(row.pattern, row.engine);
        auto backtracker = rx::compile(row.pattern, "backtracker");
        rx::Counts counts;
        EXPECT_TRUE(replaceCounting(text, *engine, "<$&>", counts) == rx::replaceAll(text, *backtracker, "<$&>"))
            << row.pattern;
        EXPECT_GT(counts.tailStops, 1000u) << row.pattern;
    }
}

}  // namespace
