// What the analysis decides once for every engine: where a group lies in
// every match, from the pattern's shape alone, and where a match may begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/regex.h"

namespace {

using Kind = rx::GroupPlace::Kind;

rx::GroupPlace found() { return rx::GroupPlace{}; }
rx::GroupPlace never() { return rx::GroupPlace{Kind::Never}; }
rx::GroupPlace whole() { return rx::GroupPlace{Kind::Fixed, false, true, 0, 0}; }
rx::GroupPlace at(bool beginFromEnd, std::uint32_t begin, bool endFromEnd, std::uint32_t end) {
    return rx::GroupPlace{Kind::Fixed, beginFromEnd, endFromEnd, begin, end};
}

struct PlaceCase {
    const char* pattern;
    std::vector<rx::GroupPlace> groups;  // from group 1
};

// Each bound from the nearer end that the shape fixes; a group that may lie
// elsewhere in different matches, or is set in a lookahead, is Found; one
// no way sets is Never.
TEST(GroupPlacesTest, FromTheShapeAlone) {
    const PlaceCase table[] = {
        {"(\\s+)", {whole()}},
        {"()\\s+", {at(false, 0, false, 0)}},
        {"(?:a|b)()", {at(true, 0, true, 0)}},
        {"\"([^\"]*)\"", {at(false, 1, true, 1)}},
        {"\\b(a)b", {at(false, 0, false, 1)}},
        {"(slovo|slova)", {whole()}},
        {"((a|bc))", {whole(), whole()}},
        {"()\\b(?:a|bc)\\b()", {at(false, 0, false, 0), at(true, 0, true, 0)}},
        {"x(a|bc)yz", {at(false, 1, true, 2)}},
        {"(x)(?:a|bc)(yz)", {at(false, 0, false, 1), at(true, 2, true, 0)}},
        {"(a){2}", {at(false, 1, false, 2)}},  // the last copy sets it
        {"^(a|b)$", {whole()}},
        {"(x)(?=y)", {at(false, 0, false, 1)}},  // one chain: both from the start
        {"(a)+", {found()}},                   // each iteration sets it anew
        {"(?:(a)|b)", {found()}},
        {"(?:a|bc)(d)(?:e|fg)", {found()}},    // parts of varying length on both sides
        {"(?=(a))a", {found()}},               // set in a lookahead
        {"(a){0}b", {never()}},
    };
    for (const PlaceCase& c : table) {
        SCOPED_TRACE(c.pattern);
        const rx::Regex re(c.pattern);
        const std::vector<rx::GroupPlace>& places = re.program().facts.groupPlaces;
        ASSERT_EQ(places.size(), c.groups.size() + 1);
        EXPECT_EQ(places[0], whole());
        for (std::size_t g = 0; g < c.groups.size(); ++g) EXPECT_EQ(places[g + 1], c.groups[g]) << "group " << g + 1;
    }
}

// In the Unicode mode a class of code points at the start is one step of one
// character, as long as no single byte came before it; a class with one
// form (a single letter) is its bytes. The places must give the groups the
// Pike VM finds, over one- to four-byte characters.
TEST(GroupPlacesTest, OverWholeCharactersFromTheStart) {
    auto chars = [](std::uint32_t beginChars, std::uint32_t begin, std::uint32_t endChars, std::uint32_t end) {
        return rx::GroupPlace{Kind::Fixed, false, false, begin, end, beginChars, endChars};
    };
    const PlaceCase table[] = {
        {"(\\S) (?:--?|–) ", {chars(0, 0, 1, 0)}},
        {"(.)(\\w)x", {chars(0, 0, 1, 0), chars(1, 0, 2, 0)}},
        // The second group begins a character and a byte in, and ends where
        // the match does.
        {"\\b(\\p{Lu}) (\\w)", {chars(0, 0, 1, 0), rx::GroupPlace{Kind::Fixed, false, true, 1, 0, 1, 0}}},
        {"(\\w)-(.)", {chars(0, 0, 1, 0), rx::GroupPlace{Kind::Fixed, false, true, 1, 0, 1, 0}}},
        {"(\\w)-(.)(?:a|bc)", {chars(0, 0, 1, 0), found()}},        // neither chain reaches the second
        {"x(\\S)", {at(false, 1, true, 0)}},
        {"(č)x", {at(false, 0, false, 2)}},  // one form: two bytes
        {"(\\S)+", {found()}},
    };
    const rx::SyntaxOptions unicode{.unicode = true};
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "Žluťoučký kůň-ú x😀 ŘEKA -- ř – 😀 - é 😀ax 😀-😀 x-ab Čx ček x😀x ";
    for (const PlaceCase& c : table) {
        SCOPED_TRACE(c.pattern);
        const rx::Regex re(c.pattern, unicode);
        const std::vector<rx::GroupPlace>& places = re.program().facts.groupPlaces;
        ASSERT_EQ(places.size(), c.groups.size() + 1);
        for (std::size_t g = 0; g < c.groups.size(); ++g) EXPECT_EQ(places[g + 1], c.groups[g]) << "group " << g + 1;
        // (A long text, where the plan's automaton finds the spans and the
        // places give the groups.)
        const rx::Regex pike(c.pattern, "pikevm", unicode);
        const std::string replacement = c.groups.size() == 1 ? "[$&|$1]" : "[$&|$1|$2]";
        EXPECT_EQ(rx::replaceAll(text, re, replacement), rx::replaceAll(text, pike, replacement));
    }
}

// Where a match may begin, asked at every place of a text, against whether
// the Pike VM finds a match beginning there when anchored: never a place
// ruled out where a match begins.
TEST(StartPlacesTest, NeverRuleOutAPlaceWhereAMatchBegins) {
    const char* patterns[] = {"\\bab", "\\Bb", "(^| )a", "^a", "a$|b", "ab$", "([ab])\\1", "a*", "(?=b)\\w", "() $"};
    const std::string text = "ab bb aab  a ba ";
    for (const char* pattern : patterns) {
        const rx::Regex re(pattern);
        const rx::Regex pike(pattern, std::string_view(pattern) == "([ab])\\1" ? "backtracker" : "pikevm");
        const rx::StartPlaces& starts = re.program().facts.starts;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            rx::Cache cache;
            rx::Captures groups(pike.groupCount());
            const bool begins = pike.search(rx::Input{text, at, true}, cache, groups);
            if (begins) EXPECT_TRUE(starts.mayBeginAt(text, at)) << pattern << " at " << at;
            const std::size_t next = starts.next(text, at, text.size());
            if (begins) EXPECT_EQ(next, at) << pattern << " from " << at;
        }
    }
}

}  // namespace
