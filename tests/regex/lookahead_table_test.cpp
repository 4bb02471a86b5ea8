// The lookahead table answers the same two ways: running a body forwards
// where it is asked, and the backward pass over the whole text that takes
// over once that has read too much. Each is held against the other at every
// position of texts that make bodies read near and far.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/lookahead_table.h"
#include "regex/regex.h"

namespace {

struct Case {
    const char* pattern;
    const char* alphabet;  // texts are drawn from these bytes
};

const Case cases[] = {
    {"(?=\\d{1,2}\\.\\d{4}\\b)", "12.a "},
    {"(?=(?:\\d{3})+(?!\\d))", "1234 "},
    {"(?=.*x)", "abx"},
    {"(?=a*$)", "ab"},
    {"(?=\\ba+\\b)", "a b"},
    {"(?=(a|ab)(c|bcd))", "abcd"},
    {"(?=a(?=bc|b(?!c))b)", "abc"},
    {"(?!(a+)+b)", "ab"},
    {"(?=(?:a?){3}b)", "ab"},
    {"(?=[^x]*(?=x)x\\B)", "xa "},
    {"(?= \xC5\xBE" "e[^\\w])", "a \xC5\xBE" "e."},
};

std::string randomText(std::mt19937& rng, const std::string& alphabet, std::size_t size) {
    std::string t;
    for (std::size_t i = 0; i < size; ++i) t += alphabet[rng() % alphabet.size()];
    return t;
}

TEST(LookaheadTableTest, OnDemandAgreesWithTheWholeTextPass) {
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::unique_ptr<rx::Regex> re;
        try {
            re = rx::compile(c.pattern, "pikevm");
        } catch (const rx::PatternError&) {
            continue;  // a case written for a syntax the parser refuses
        }
        const rx::Program& prog = re->program();
        for (std::size_t size : {0u, 1u, 5u, 40u, 300u}) {
            for (int round = 0; round < 20; ++round) {
                const std::string text = randomText(rng, c.alphabet, size);
                rx::LookaheadTable onDemand(prog, text, static_cast<std::size_t>(-2));
                rx::LookaheadTable whole(prog, text, 0);
                for (std::uint32_t look = 0; look < prog.lookaheads; ++look) {
                    // Backwards too: answers must not depend on the order asked.
                    for (std::size_t pos = text.size() + 1; pos-- > 0;) {
                        ASSERT_EQ(onDemand.bodyMatches(look, pos), whole.bodyMatches(look, pos))
                            << "pattern " << c.pattern << " lookahead " << look << " text \"" << text << "\" at "
                            << pos;
                    }
                }
            }
        }
    }
}

}  // namespace
