// The escape-byte jump against a plain loop, for each way it searches (one
// byte, two or three, up to three ranges, a table), from every start over
// texts long enough to cross the vector blocks and their ends; forwards and
// backwards.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/dfa_accel.h"

namespace {

TEST(EscapesTest, JumpsToTheFirstEscapeByte) {
    const std::string sets[] = {
        "\n",                    // memchr
        " \t",                   // two bytes
        "<>&",                   // three
        " \t\n\v\f\r",           // two ranges
        "0123456789ABCxyz",      // three ranges
        "!#%')+-/13579;=?",      // many ranges: the table
    };
    std::mt19937 rng(7);
    for (const std::string& set : sets) {
        rx::ByteSet leaves;
        for (unsigned char c : set) leaves.add(c);
        const std::unique_ptr<rx::Escapes> escapes = rx::Escapes::of(leaves);
        ASSERT_TRUE(escapes) << set;
        for (std::size_t length : {0, 3, 17, 40, 100}) {
            std::string text(length, 'a');
            for (char& c : text)
                c = rng() % 9 == 0 ? set[rng() % set.size()] : static_cast<char>('a' + rng() % 20);
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            for (std::size_t from = 0; from <= length; ++from) {
                for (std::size_t limit : {length, length / 2 + from / 2}) {
                    if (limit < from) continue;
                    std::size_t want = from;
                    while (want < limit && !leaves.contains(bytes[want])) ++want;
                    ASSERT_EQ(escapes->skip(bytes, from, limit), want)
                        << "set " << set << " text " << text << " from " << from << " limit " << limit;
                    // Backwards from `limit` down to `from`: the last escape byte.
                    std::size_t last = limit;
                    while (last > from && !leaves.contains(bytes[last - 1])) --last;
                    const std::size_t wantBack = last > from ? last - 1 : static_cast<std::size_t>(-1);
                    ASSERT_EQ(escapes->skipBack(bytes, from, limit), wantBack)
                        << "set " << set << " text " << text << " low " << from << " from " << limit;
                }
            }
        }
    }
}

}  // namespace
