// Which string a few bytes into every match the search may look for first,
// and where in a match it stands. A wrong offset loses matches (the case
// table catches that); these cases catch the string not being found, or
// found where it is not in every match.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "regex/syntax/inner_literal.h"
#include "regex/syntax/parser.h"

namespace {

struct InnerCase {
    const char* pattern;
    std::optional<rx::InnerLiteral> expected;
};

TEST(InnerLiteralTest, FindsAStringAtABoundedOffset) {
    const InnerCase table[] = {
        {"(^|\\s| |\\(|„)([A-Z]|Á|Č)\\. ([A-Z]|Ž)", rx::InnerLiteral{". ", 1, 5}},
        {"\\b\\w{2}\\.com\\b", rx::InnerLiteral{".com", 2, 2}},
        {"[a-z]{0,3}xy", rx::InnerLiteral{"xy", 0, 3}},
        {"a(?:bc)d[0-9]efg", rx::InnerLiteral{"efg", 5, 5}},     // "abcd" begins it: a prefix, found elsewhere
        {"[ab]x(?=y)yz(?:qq)?stuvw", rx::InnerLiteral{"stuvw", 4, 6}},  // the longest; a lookahead takes nothing
        {"\\d+-ab", std::nullopt},                              // nothing bounds what comes before
        {"[a-z]{20}ab", std::nullopt},                          // too far in
        {"a|bc", std::nullopt},                                 // no sequence outside
        {"(x)(ab)", std::nullopt},                              // inside a group
        {"\\da\\d", std::nullopt},                              // one byte
    };
    for (const InnerCase& c : table) {
        SCOPED_TRACE(c.pattern);
        rx::InnerLiteral got;
        const bool found = rx::findInnerLiteral(rx::parse(c.pattern), got);
        ASSERT_EQ(found, c.expected.has_value());
        if (!found) continue;
        EXPECT_EQ(got.bytes, c.expected->bytes);
        EXPECT_EQ(got.minOffset, c.expected->minOffset);
        EXPECT_EQ(got.maxOffset, c.expected->maxOffset);
    }
}

// Each item's first bytes and where they stand. A set that misses a byte
// some match begins the item with, or an offset range too narrow, loses
// matches; these are the cases where the item's first bytes come from
// inside it (a group, an alternation, a repeat, a class of characters).
struct BytesCase {
    const char* pattern;
    bool unicode;
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> expected;  // bytes, min, max
};

TEST(InnerBytesTest, GivesEachItemsFirstBytesAndOffsets) {
    const BytesCase table[] = {
        {"(\\S) (?:--?|–) ", true, {{" ", 1, 4}, {"-\xE2", 2, 5}, {" ", 3, 8}}},
        {"(\\S) (?:--?|–) ", false, {{" ", 1, 1}, {"-\xE2", 2, 2}, {" ", 3, 5}}},
        {"x?(?:a*b|c)y", false, {{"abc", 0, 1}}},  // x? may be empty; a* leaves y unbounded
        {"q(?:)(?:\\b)(?:y?z)+w", false, {{"yz", 1, 1}}},  // what takes nothing is no item
        {"[á-ž]k", true, {{"k", 2, 2}}},
        {"(a)\\1b", false, {}},  // a backreference takes any length
        {"\\d+-ab", false, {}},
    };
    for (const BytesCase& c : table) {
        SCOPED_TRACE(c.pattern);
        const std::vector<rx::InnerBytes> got =
            rx::findInnerBytes(rx::parse(c.pattern, rx::SyntaxOptions{.unicode = c.unicode}));
        std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> shown;
        for (const rx::InnerBytes& b : got) {
            std::string bytes;
            for (unsigned v = 0; v < 256; ++v)
                if (b.set.contains(static_cast<unsigned char>(v))) bytes.push_back(static_cast<char>(v));
            shown.emplace_back(bytes, b.minOffset, b.maxOffset);
        }
        EXPECT_EQ(shown, c.expected);
    }
}

}  // namespace
