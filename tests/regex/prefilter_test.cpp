// The one-string search against a plain search, over every place a string
// can stand in texts long enough to cross the vector blocks (16, 32 and 64
// places a round) and their ends, with decoys that share the string's two
// rarest bytes at their offsets but not the rest.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regex/prefilter.h"

namespace {

TEST(PrefilterOneStringTest, FindsWhatAPlainSearchFinds) {
    std::mt19937 rng(20261215);
    const std::string needles[] = {"zq", "zqx", "bunuslen", "qxzqxzqxzqxzqxzqxzqxzqxzqxzqxzqxzqxz", "Q\xC5\xBEQ"};
    for (const std::string& needle : needles) {
        const rx::Prefilter pre(std::vector<std::string>{needle});
        for (std::size_t length : {needle.size(), std::size_t{31}, std::size_t{64}, std::size_t{65}, std::size_t{97},
                                   std::size_t{160}}) {
            if (length < needle.size()) continue;
            for (std::size_t place = 0; place + needle.size() <= length; ++place) {
                std::string text(length, 'a');
                for (char& c : text) c = static_cast<char>('a' + rng() % 3);
                // Decoys: the needle with its middle broken, before and after.
                for (std::size_t d = 0; d + needle.size() <= length; d += 1 + rng() % 7) {
                    text.replace(d, needle.size(), needle);
                    text[d + needle.size() / 2] = '#';
                }
                text.replace(place, needle.size(), needle);
                for (std::size_t from = 0; from <= length; from += 1 + from / 3) {
                    SCOPED_TRACE(needle + " in " + std::to_string(length) + " at " + std::to_string(place) +
                                 " from " + std::to_string(from));
                    ASSERT_EQ(pre.find(text, from), text.find(needle, from));
                }
            }
        }
    }
}

// Several strings, none beginning another (as the analysis gives them):
// the first place any of them begins, against a plain search; with strings
// of one byte among them and without (then the byte after the first rules
// places out before the strings are compared).
TEST(PrefilterStringsTest, FindsWhatAPlainSearchFinds) {
    const std::vector<std::vector<std::string>> sets = {
        {"<a", "<b", "</", "<br"},
        {"<p", "<P", "</p", "</P", "<div", "<DIV"},
        {"&amp;", "&lt;", "&gt;", "&nbsp;", "&#"},
        {"&lt;", "&#60;", "&#x3c;", "&#X3C;"},  // one first byte, two second bytes
        {"<s", "<S"},
        {"<a", "<b", "<i", "<p"},  // four second bytes
        {"x", "<q", "<r"},
        {"ab", "b"},
        // Two bytes at most, too many second bytes for the pair search:
        // the pair lookup is the whole comparison.
        {"<a", "<b", "<d", "<p", "</", "&#"},
        {"<a", "<b", "<d", "<p", "</", "x", "&"},
    };
    std::mt19937 rng(99);
    const std::string alphabet = "<>/&abpPdivDIVqrx;#lt 60sSX3cC";
    for (std::vector<std::string> strings : sets) {
        // Drop the ones another begins with, as the analysis would have.
        std::vector<std::string> kept;
        for (const std::string& s : strings) {
            bool prefixOfOther = false;
            for (const std::string& t : strings)
                if (&s != &t && t.size() > s.size() && t.compare(0, s.size(), s) == 0) prefixOfOther = true;
            if (!prefixOfOther) kept.push_back(s);
        }
        const rx::Prefilter pre(kept);
        for (int round = 0; round < 200; ++round) {
            std::string text(rng() % 80, ' ');
            for (char& c : text) c = alphabet[rng() % alphabet.size()];
            for (std::size_t from = 0; from <= text.size(); ++from) {
                std::size_t want = std::string::npos;
                for (const std::string& s : kept) want = std::min(want, text.find(s, from));
                ASSERT_EQ(pre.find(text, from), want) << "text " << text << " from " << from;
            }
        }
    }
}

}  // namespace
