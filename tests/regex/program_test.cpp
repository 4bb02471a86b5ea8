// The compiled layout of repeats, which decides the empty iterations a match
// may take (the repeat rule allows a Repeat two starts of its body at one
// position): X* loops into a Repeat before X, X+ after it, X{n,m} makes
// copies with nested optional Repeats, X{0} leaves X out. A change to this
// layout changes results, so it is pinned here as listings.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "regex/compiler.h"
#include "regex/regex.h"
#include "regex/syntax/parser.h"

namespace {

struct LayoutCase {
    const char* pattern;
    const char* listing;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, IsPinned) {
    const LayoutCase c = GetParam();
    EXPECT_EQ(rx::Regex(c.pattern).program().dump(), c.listing) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Repeats, LayoutTest,
    ::testing::Values(
        LayoutCase{"a*",
                   "1: repeat c0 greedy body 2 exit 3\n"
                   "2: byte 'a' -> 1\n"
                   "3: accept\n"},
        LayoutCase{"a+",
                   "1: byte 'a' -> 2\n"
                   "2: repeat c0 greedy body 1 exit 3\n"
                   "3: accept\n"},
        LayoutCase{"a??",
                   "1: repeat c0 lazy body 2 exit 3\n"
                   "2: byte 'a' -> 3\n"
                   "3: accept\n"},
        LayoutCase{"a{2,}",
                   "1: byte 'a' -> 2\n"
                   "2: byte 'a' -> 3\n"
                   "3: repeat c0 greedy body 4 exit 5\n"
                   "4: byte 'a' -> 3\n"
                   "5: accept\n"},
        // Each optional copy is a Repeat of its own, nested in the one before.
        LayoutCase{"(?:a?){0,2}",
                   "1: repeat c0 greedy body 2 exit 7\n"
                   "2: repeat c3 greedy body 3 exit 4\n"
                   "3: byte 'a' -> 4\n"
                   "4: repeat c1 greedy body 5 exit 7\n"
                   "5: repeat c2 greedy body 6 exit 7\n"
                   "6: byte 'a' -> 7\n"
                   "7: accept\n"},
        // The empty alternative leads straight back to the loop's Repeat: the
        // second start at one position is what ends (|c)+ on c with [|].
        LayoutCase{"(?:|a)*",
                   "1: repeat c0 greedy body 2 exit 4\n"
                   "2: alt 1 | 3\n"
                   "3: byte 'a' -> 1\n"
                   "4: accept\n"},
        // X+ loops back into the same X, its group included.
        LayoutCase{"(a*)+",
                   "1: save( 1 -> 2\n"
                   "2: repeat c1 greedy body 3 exit 4\n"
                   "3: byte 'a' -> 2\n"
                   "4: save) 1 -> 5\n"
                   "5: repeat c0 greedy body 1 exit 6\n"
                   "6: accept\n"},
        // X{1,} is one copy, then a second copy looped as X*.
        LayoutCase{"(a?){1,}",
                   "1: save( 1 -> 2\n"
                   "2: repeat c1 greedy body 3 exit 4\n"
                   "3: byte 'a' -> 4\n"
                   "4: save) 1 -> 5\n"
                   "5: repeat c0 greedy body 6 exit 10\n"
                   "6: save( 1 -> 7\n"
                   "7: repeat c2 greedy body 8 exit 9\n"
                   "8: byte 'a' -> 9\n"
                   "9: save) 1 -> 5\n"
                   "10: accept\n"},
        // A repeat of zero: nothing of the group is left.
        LayoutCase{"(a){0}b",
                   "1: byte 'b' -> 2\n"
                   "2: accept\n"}));

}  // namespace

// Which patterns the analysis finds to match only at the text's edges: a
// wrong "yes" loses every match in between, which the case table shows; a
// wrong "no" only slows the search down, which nothing else would show.
TEST(AnalysisTest, FindsPatternsThatMatchOnlyAtTheEdges) {
    const struct {
        const char* pattern;
        bool atAnEdge;
    } table[] = {
        {"()(?:^ | $)", true},   {"^\\s+|\\s+$", true}, {"^ab|(b)$", true},     {"(?:^a|b)$", true},
        {"^a+", true},           {"a+$", true},         {"^a|b$|c", false},     {"(?:^|x)a*(?:$|y)", false},
        {"a(?=$)", false},        // a $ inside a lookahead is not looked into
        {"(?:^a|b$)*", false},    // empty: neither
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(rx::compileAst(rx::parse(c.pattern)).facts.atAnEdge, c.atAnEdge);
    }
}

// Byte classes: every set and every single byte of a program is a union of
// classes (else the DFA would read two bytes alike that the program tells
// apart), and two neighbouring bytes share a class unless something tells
// them apart (else the tables grow for nothing). Sets end at the edges of
// the 64-bit words the sets are kept in, where an off-by-one would show.
TEST(AnalysisTest, SplitsBytesIntoTheCoarsestClasses) {
    const char* patterns[] = {
        "[\\x00-\\x3f]x", "[\\x3f\\x40]", "[\\x40-\\x7f]|[\\x80-\\xbf]", "[\\xff]\\x00", "[^\\x00]",
        "\\bslovo\\b",    "[ \\t\\f\\v]+", "[a-f\\d]x[^q]",              "\\w+\\B.",    "[\\x3e-\\x41\\xbf\\xc0]",
    };
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        const rx::Program prog = rx::compileAst(rx::parse(pattern));
        const rx::ByteClasses& classes = prog.facts.classes;
        auto apart = [&](unsigned a, unsigned b) {
            for (const rx::ByteSet& s : prog.sets)
                if (s.contains(static_cast<unsigned char>(a)) != s.contains(static_cast<unsigned char>(b))) return true;
            for (const rx::Inst& in : prog.insts)
                if (in.op == rx::Op::Byte && (in.arg == a) != (in.arg == b)) return true;
            if (prog.facts.assertions.word &&
                rx::classes::isWord(static_cast<unsigned char>(a)) != rx::classes::isWord(static_cast<unsigned char>(b)))
                return true;
            return false;
        };
        for (unsigned b = 1; b < 256; ++b) {
            SCOPED_TRACE(b);
            EXPECT_EQ(classes.of(static_cast<unsigned char>(b)) != classes.of(static_cast<unsigned char>(b - 1)),
                      apart(b - 1, b));
        }
    }
}

// The strings every match begins with: pinned for a few shapes, and for
// every pattern checked against where std::regex finds matches (a string
// missing from the set would make the prefilter skip a match).
TEST(AnalysisTest, FindsTheStringsEveryMatchBeginsWith) {
    const struct {
        const char* pattern;
        std::vector<std::string> prefixes;
    } table[] = {
        {"\\bslovo\\b", {"slovo"}},
        {"a[bc]d", {"abd", "acd"}},
        {"(?:ab|a)c", {"abc", "ac"}},
        {"x?y", {"xy", "y"}},
        // Two ways spelling the same string: one string, which both ways
        // go on from.
        {"(?:ab|ab)c", {"abc"}},
        {"(?:a|a\\b)[bc]d", {"abd", "acd"}},
        {"abcdefghijk", {"abcdefgh"}},
        {"a\\w", {"a"}},
        {"a*", {}},
        {"&(?:lt|#60|#[xX]3[cC]);", {"&#60;", "&#X3C;", "&#X3c;", "&#x3C;", "&#x3c;", "&lt;"}},
    };
    const char* texts[] = {"xy y abc ac abd acd slovo, slovo", "&lt; &#60; &#x3C; &#X3c;", "abcdefghijk aaa"};
    for (const auto& c : table) {
        SCOPED_TRACE(c.pattern);
        const rx::Program prog = rx::compileAst(rx::parse(c.pattern));
        EXPECT_EQ(prog.facts.prefixes, c.prefixes);
        if (prog.facts.prefixes.empty()) continue;
        const std::regex re(c.pattern, std::regex::ECMAScript);
        for (const std::string text : texts) {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
                const std::string rest = text.substr(static_cast<std::size_t>(it->position()));
                bool begins = false;
                for (const std::string& p : prog.facts.prefixes) begins = begins || rest.compare(0, p.size(), p) == 0;
                EXPECT_TRUE(begins) << "a match at " << it->position() << " of \"" << text << "\"";
            }
        }
    }
}
