// The literal automaton (regex/literal_set.h) against three judges: a
// reference written for clarity (every start in turn, every string in its
// order, the assertions asked of look.h), the library's Pike VM on the
// alternation written as a pattern, and std::regex on the same pattern.
// The cases that catch a leftmost-first fault have strings that begin other
// strings, listed in both orders, end assertions that refuse the first
// string found, and empty strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "regex/literal_set.h"
#include "regex/oracle.h"
#include "regex/regex.h"
#include "regex/syntax/parser.h"

namespace {

using rx::Assertions;
using rx::LiteralMatch;
using rx::LiteralSet;
using rx::Op;

// The alternation's semantics, spelt out.
std::optional<LiteralMatch> reference(const std::vector<std::string>& strings, Assertions before, Assertions after,
                                      const rx::Input& in, std::size_t end = rx::npos) {
    const std::size_t stop = std::min(end, in.text.size());
    for (std::size_t p = in.from; p <= stop; ++p) {
        if (in.anchored && p != in.from) break;
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const std::string& s = strings[i];
            if (s.size() > stop - p || in.text.compare(p, s.size(), s) != 0) continue;
            if (s.empty() && in.nonEmptyAtStart && p == in.from) continue;
            if (!before.holdAt(rx::lookAt(in.text, p)) || !after.holdAt(rx::lookAt(in.text, p + s.size()))) continue;
            return LiteralMatch{p, p + s.size(), static_cast<std::uint32_t>(i)};
        }
    }
    return std::nullopt;
}

std::string show(const std::optional<LiteralMatch>& m) {
    if (!m) return "none";
    std::string s = "[";
    s += std::to_string(m->begin);
    s += ',';
    s += std::to_string(m->end);
    s += ")#";
    s += std::to_string(m->string);
    return s;
}

std::string listOf(const std::vector<std::string>& strings) {
    std::string s;
    for (const std::string& w : strings) {
        if (!s.empty()) s += '|';
        s += w;
    }
    return s;
}

// Every way of asking: each start, anchored or not, with and without an
// empty match barred at the start, and with the end bounded short of the
// text's end.
void expectAgreesWithReference(const LiteralSet& set, const std::vector<std::string>& strings, Assertions before,
                               Assertions after, const std::string& text) {
    SCOPED_TRACE(std::to_string(set.denseCount()) + " of " + std::to_string(set.nodeCount()) + " nodes dense");
    for (std::size_t from = 0; from <= text.size(); ++from) {
        for (int mode = 0; mode < 4; ++mode) {
            rx::Input in{text, from, (mode & 1) != 0, (mode & 2) != 0};
            for (std::size_t end : {rx::npos, text.size() - std::min<std::size_t>(text.size(), 2), from + 1}) {
                const auto want = reference(strings, before, after, in, end);
                const auto got = set.find(in, end);
                ASSERT_EQ(got, want) << "strings " << listOf(strings) << "\ntext '" << text << "' from " << from
                                     << " mode " << mode << " end " << static_cast<long long>(end) << "\ngot "
                                     << show(got) << " want " << show(want);
            }
        }
    }
}

// Dense rows for every node, for the roots alone (every other step
// follows failure links at search time), and for a few.
const std::size_t kBudgets[] = {LiteralSet::kDenseBudget, 0, 6 * 4 * 4};

struct Edges {
    Assertions before;
    Assertions after;
    const char* open;   // as written in a pattern
    const char* close;
};

const Edges kEdges[] = {
    {{}, {}, "", ""},
    {{Op::WordBoundary}, {Op::WordBoundary}, "\\b", "\\b"},
    {{Op::WordBoundary}, {}, "\\b", ""},
    {{}, {Op::WordBoundary}, "", "\\b"},
    {{Op::TextBegin}, {}, "^", ""},
    {{}, {Op::TextEnd}, "", "$"},
    {{Op::TextBegin}, {Op::TextEnd}, "^", "$"},
    {{Op::NotWordBoundary}, {Op::NotWordBoundary}, "\\B", "\\B"},
    {{Op::WordBoundary}, {Op::NotWordBoundary}, "\\b", "\\B"},
    {{Op::TextBegin, Op::WordBoundary}, {Op::WordBoundary, Op::TextEnd}, "^\\b", "\\b$"},
};

// A pattern for the set, bytes escaped where the grammar needs it.
std::string patternOf(const std::vector<std::string>& strings, const Edges& e) {
    std::string p = std::string(e.open) + "(?:";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i > 0) p += '|';
        for (char c : strings[i]) {
            if (std::string_view("\\^$.|?*+()[]{}/-").find(c) != std::string_view::npos) p += '\\';
            p += c;
        }
    }
    return p + ")" + e.close;
}

TEST(LiteralSetTest, PrefersTheFirstListedAmongMatchesAtTheEarliestStart) {
    struct Case {
        std::vector<std::string> strings;
        int edges;  // into kEdges
        const char* text;
        std::optional<LiteralMatch> want;
    };
    const Case table[] = {
        {{"a", "ab"}, 0, "ab", LiteralMatch{0, 1, 0}},           // not the longest
        {{"ab", "a"}, 0, "ab", LiteralMatch{0, 2, 0}},
        {{"ab", "a"}, 0, "ac", LiteralMatch{0, 1, 1}},
        {{"b", "abc"}, 0, "abc", LiteralMatch{0, 3, 1}},         // the earliest start, not the first string
        {{"abcd", "bc"}, 0, "abce", LiteralMatch{1, 3, 1}},      // "abcd" fails past a match inside it
        {{"abcd", "bc"}, 0, "abcd", LiteralMatch{0, 4, 0}},
        {{"abce", "bcd", "bc"}, 0, "abcd", LiteralMatch{1, 4, 1}},
        {{"a", "ab"}, 1, "ab", LiteralMatch{0, 2, 1}},           // \b refuses "a", "ab" follows
        {{"a", "ab"}, 1, "ab a", LiteralMatch{0, 2, 1}},
        {{"ab", "a"}, 1, "abc a", LiteralMatch{4, 5, 1}},
        {{"x", "xa", "xab"}, 3, "xabc xa", LiteralMatch{5, 7, 1}},
        {{"", "a"}, 0, "a", LiteralMatch{0, 0, 0}},              // the empty string first: always it
        {{"a", ""}, 0, "ba", LiteralMatch{0, 0, 1}},
        {{"a", ""}, 1, "ba", LiteralMatch{0, 0, 1}},             // empty where \b holds: at 0
        {{"a", ""}, 1, " a", LiteralMatch{1, 2, 0}},             // \b first holds at 1, where "a" comes first
        {{"ab", "b"}, 4, "xab", std::nullopt},                   // ^: only at 0
        {{"ab", "b"}, 5, "abab", LiteralMatch{2, 4, 0}},         // $: the earliest start that ends there
        {{"b", "ab"}, 5, "abab", LiteralMatch{2, 4, 1}},
        {{"ab", "abab"}, 6, "abab", LiteralMatch{0, 4, 1}},
    };
    for (const Case& c : table) {
        const Edges& e = kEdges[c.edges];
        SCOPED_TRACE(patternOf(c.strings, e) + " on '" + c.text + "'");
        EXPECT_EQ(reference(c.strings, e.before, e.after, rx::Input{c.text}), c.want);
        for (std::size_t budget : kBudgets) {
            const LiteralSet set(c.strings, e.before, e.after, budget);
            EXPECT_EQ(set.find(rx::Input{c.text}), c.want) << show(set.find(rx::Input{c.text}));
            expectAgreesWithReference(set, c.strings, e.before, e.after, c.text);
        }
    }
}

// Words over a small alphabet, so that they begin and end one another,
// repeat, and stand next to word and non-word bytes.
std::vector<std::string> randomWords(std::mt19937& rng, std::size_t count, const std::string& alphabet,
                                     std::size_t maxLength, bool withEmpty) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) {
        std::string w;
        const std::size_t length = (withEmpty ? 0 : 1) + rng() % maxLength;
        for (std::size_t k = 0; k < length; ++k) w += alphabet[rng() % alphabet.size()];
        words.push_back(w);
    }
    return words;
}

std::string randomText(std::mt19937& rng, std::size_t length, const std::string& alphabet) {
    std::string t;
    for (std::size_t k = 0; k < length; ++k) t += alphabet[rng() % alphabet.size()];
    return t;
}

TEST(LiteralSetTest, AgreesWithTheReferenceOnRandomSets) {
    std::mt19937 rng(20261217);
    const std::string alphabet = "ab -";
    for (int round = 0; round < 400; ++round) {
        const bool withEmpty = round % 5 == 0;
        const auto words = randomWords(rng, 1 + rng() % 8, alphabet, 4, withEmpty);
        const Edges& e = kEdges[round % std::size(kEdges)];
        const LiteralSet set(words, e.before, e.after, kBudgets[round % std::size(kBudgets)]);
        for (int t = 0; t < 4; ++t)
            expectAgreesWithReference(set, words, e.before, e.after, randomText(rng, rng() % 14, alphabet));
        if (HasFatalFailure()) return;
    }
}

// Strings that begin with bytes rare in text are looked for before the
// automaton runs; texts where they stand close together make the search
// give that up half-way, and sparse ones keep it.
TEST(LiteralSetTest, AgreesWithTheReferenceWhereAPrefilterSkips) {
    std::mt19937 rng(31);
    for (int round = 0; round < 60; ++round) {
        auto words = randomWords(rng, 1 + rng() % 5, "ab Q", 4, false);
        for (std::string& w : words) w[0] = rng() % 2 ? 'Q' : 'Z';
        const Edges& e = kEdges[round % std::size(kEdges)];
        const LiteralSet set(words, e.before, e.after);
        if (!e.before.has(Op::TextBegin) && !e.after.has(Op::TextEnd)) {
            EXPECT_TRUE(set.usesPrefilter()) << listOf(words);
        }
        for (const char* alphabet : {"aQZb -", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaQZb -"}) {
            const std::string text = randomText(rng, 100 + rng() % 200, alphabet);
            for (std::size_t from = 0; from <= text.size(); from += 1 + rng() % 5) {
                const rx::Input in{text, from};
                ASSERT_EQ(set.find(in), reference(words, e.before, e.after, in)) << listOf(words) << "\n" << text;
            }
        }
    }
}

// The engine behind the Matcher interface, group 0 only, for replaceAll.
class SetMatcher final : public rx::Matcher {
public:
    explicit SetMatcher(const LiteralSet& set) : set_(set) {}
    std::size_t groupCount() const override { return 1; }
    bool search(const rx::Input& input, rx::Cache&, rx::Captures& captures) const override {
        const auto m = set_.find(input);
        if (!m) return false;
        captures.clear();
        captures[0] = rx::Span{m->begin, m->end};
        return true;
    }

private:
    const LiteralSet& set_;
};

TEST(LiteralSetTest, AgreesWithThePikeVmAndTheStandardLibrary) {
    std::mt19937 rng(77);
    const std::string alphabet = "abc .";
    int oracleRuns = 0;
    for (int round = 0; round < 120; ++round) {
        const auto words = randomWords(rng, 1 + rng() % 6, alphabet, 4, round % 4 == 0);
        const Edges& e = kEdges[round % std::size(kEdges)];
        const LiteralSet set(words, e.before, e.after);
        const std::string pattern = patternOf(words, e);
        SCOPED_TRACE(pattern);
        const rx::Regex pike(pattern, "pikevm");
        const SetMatcher mine(set);
        for (int t = 0; t < 3; ++t) {
            const std::string text = randomText(rng, rng() % 20, alphabet);
            SCOPED_TRACE("text '" + text + "'");
            for (std::size_t from = 0; from <= text.size(); ++from) {
                for (int mode = 0; mode < 4; ++mode) {
                    const rx::Input in{text, from, (mode & 1) != 0, (mode & 2) != 0};
                    rx::Cache cache;
                    rx::Captures want(1);
                    const bool found = pike.search(in, cache, want);
                    const auto got = set.find(in);
                    ASSERT_EQ(got.has_value(), found) << "from " << from << " mode " << mode;
                    if (found) {
                        EXPECT_EQ((rx::Span{got->begin, got->end}), want[0]) << "from " << from << " mode " << mode;
                    }
                }
            }
            const std::string replaced = rx::replaceAll(text, mine, "<$&>");
            EXPECT_EQ(replaced, rx::replaceAll(text, pike, "<$&>"));
            if (t == 0 && round % 3 == 0) {
                const oracle::Result want = oracle::replace(pattern, text, "<$&>", 2000, rx::StdRetry::PreviousByteKept);
                if (want.status == oracle::Result::Ok) {
                    EXPECT_EQ(replaced, want.text);
                    ++oracleRuns;
                }
            }
        }
    }
    EXPECT_GT(oracleRuns, 20);
}

// Czech-like words, many of them, with prefixes of one another in both
// orders; the reference looks each length up in a map instead of trying
// every word at every place.
TEST(LiteralSetTest, TenThousandWords) {
    std::mt19937 rng(5);
    const char* syllables[] = {"ko", "ta", "př", "\xC5\x99" "e", "ne", "by", "st", "\xC3\xA1", "l", "dom", "ov", "ě"};
    std::vector<std::string> words;
    std::set<std::string> seen;
    while (words.size() < 10000) {
        std::string w;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k) w += syllables[rng() % std::size(syllables)];
        words.push_back(w);  // repeats stay: the first one counts
        seen.insert(w);
    }
    std::map<std::string, std::uint32_t> first;
    std::set<std::size_t> lengths;
    for (std::uint32_t i = 0; i < words.size(); ++i) {
        first.emplace(words[i], i);
        lengths.insert(words[i].size());
    }
    std::string text;
    while (text.size() < 8000) {
        const int k = static_cast<int>(rng() % 10);
        if (k < 6) text += words[rng() % words.size()];
        else if (k < 9) text += syllables[rng() % std::size(syllables)];
        else text += rng() % 2 ? " " : ", ";
    }
    for (const Edges* e : {&kEdges[0], &kEdges[1], &kEdges[3]}) {
        const LiteralSet set(words, e->before, e->after);
        auto want = [&](std::size_t from) -> std::optional<LiteralMatch> {
            for (std::size_t p = from; p <= text.size(); ++p) {
                if (!e->before.holdAt(rx::lookAt(text, p))) continue;
                std::optional<LiteralMatch> best;
                for (std::size_t len : lengths) {
                    if (len > text.size() - p || !e->after.holdAt(rx::lookAt(text, p + len))) continue;
                    const auto it = first.find(text.substr(p, len));
                    if (it != first.end() && (!best || it->second < best->string))
                        best = LiteralMatch{p, p + len, it->second};
                }
                if (best) return best;
            }
            return std::nullopt;
        };
        std::size_t matches = 0;
        for (std::size_t from = 0; from <= text.size();) {
            const auto got = set.find(rx::Input{text, from});
            ASSERT_EQ(got, want(from)) << e->open << " from " << from;
            if (!got) break;
            ++matches;
            from = got->end > got->begin ? got->end : got->end + 1;
        }
        EXPECT_GT(matches, 100u);
        // The Pike VM on the same pattern, over the start of the text.
        const std::string head = text.substr(0, 500);
        const rx::Regex pike(patternOf(words, *e), "pikevm");
        EXPECT_EQ(rx::replaceAll(head, SetMatcher(set), "[$&]"), rx::replaceAll(head, pike, "[$&]")) << e->open;
    }
}

// Whole patterns: recognised as a list of strings, searched by the
// automaton, groups placed by the pattern's shape, the replace-all loop on
// top; against the Pike VM on the same pattern, and std::regex on some.
class PatternGenerator {
public:
    explicit PatternGenerator(unsigned seed) : rng_(seed) {}

    std::string pattern() {
        std::string p;
        const bool wrap = pick(3) == 0;
        if (wrap) p += '(';
        if (pick(4) == 0) p += "()";
        p += pickOf({"", "", "\\b", "^", "\\B"});
        p += literal(pick(3));
        const bool group = pick(3) == 0;
        p += group ? "(" : "(?:";
        const int alternatives = 1 + pick(6);
        for (int i = 0; i < alternatives; ++i) {
            if (i > 0) p += '|';
            p += literal(pick(4));
            if (pick(6) == 0) p += pickOf({"[ab]", "b?", "(?:a|-)", "a{1,2}", "b??"});
        }
        p += ')';
        p += literal(pick(3));
        p += pickOf({"", "", "\\b", "$", "\\B"});
        // A greedy run last, with perhaps \b after it: taken after the string.
        if (pick(4) == 0) p += pickOf({"a*", "[ab]*", "\\w*", "(b*)", "-*", "a+", "\\w+", "\\w*\\b", "[ab]+\\b"});
        if (pick(4) == 0) p += "()";
        if (wrap) p += ')';
        return p;
    }

    std::string text() {
        std::string t;
        const int n = pick(24);
        for (int i = 0; i < n; ++i) t += "ab -"[pick(4)];
        return t;
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    std::string pickOf(std::initializer_list<const char*> items) { return items.begin()[pick(static_cast<int>(items.size()))]; }
    std::string literal(int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += "ab-"[pick(3)];
        return s;
    }
    std::mt19937 rng_;
};

// Tails with \b after them where the \b fails after the longest run: no
// shorter run will do but the empty one, after a string that ends in a byte
// that is no word byte.
TEST(LiteralSetEngineTest, ATailsBoundaryFallsBackToTheEmptyRunOnly) {
    const char* const patterns[] = {"(?:z-|ab)w*\\b", "(?:z-|ab)\\w*\\b", "(?:z-|ab)[wx]+\\b", "\\b(?:z-|a)w*\\b()"};
    const char* const texts[] = {"z-wa z-w z- z-x abwa ab abw", "z-wwww z-ww_ -z-w", "az-wx ab"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        auto mine = rx::compile(pattern, "literalset");
        const rx::Regex pike(pattern, "pikevm");
        for (const char* text : texts) {
            EXPECT_EQ(rx::replaceAll(text, *mine, "[$&]"), rx::replaceAll(text, pike, "[$&]")) << text;
            const oracle::Result want = oracle::replace(pattern, text, "[$&]", 2000, rx::StdRetry::PreviousByteKept);
            if (want.status == oracle::Result::Ok) EXPECT_EQ(rx::replaceAll(text, *mine, "[$&]"), want.text) << text;
        }
    }
}

// The engine alone: where the shape places every group it gives them all,
// else where the match is (the plan's exact engines then find the groups).
TEST(LiteralSetEngineTest, ReplacesAsThePikeVmAndTheStandardLibrary) {
    PatternGenerator gen(4242);
    int recognised = 0;
    int oracleRuns = 0;
    for (int round = 0; round < 600; ++round) {
        const std::string pattern = gen.pattern();
        SCOPED_TRACE(pattern);
        if (!rx::engineAccepts(pattern, "literalset")) continue;
        auto mine = rx::compile(pattern, "literalset");
        ++recognised;
        const rx::Regex pike(pattern, "pikevm");
        ASSERT_EQ(mine->groupCount(), pike.groupCount());
        const std::string replacement = mine->program().facts.allPlacesKnown ? "[$&|$1|$2|$3]" : "[$&]";
        for (int t = 0; t < 4; ++t) {
            const std::string text = gen.text();
            const std::string got = rx::replaceAll(text, *mine, replacement);
            EXPECT_EQ(got, rx::replaceAll(text, pike, replacement)) << "text '" << text << "'";
            if (t == 0 && round % 10 == 0) {
                // (With the retry after an empty first match mended, as
                // the library mends it.)
                const oracle::Result want =
                    oracle::replace(pattern, text, replacement, 2000, rx::StdRetry::PreviousByteKept);
                if (want.status == oracle::Result::Ok) {
                    EXPECT_EQ(got, want.text) << "text '" << text << "'";
                    ++oracleRuns;
                }
            }
        }
    }
    EXPECT_GT(recognised, 400);
    EXPECT_GT(oracleRuns, 30);
}

}  // namespace
