// The run end found sixteen bytes at a time against a plain loop: sets of
// one row shape up to the eight the tables hold (and one beyond, which gets
// no vectors), texts that cross the blocks, every start and two limits.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "regex/byte_run.h"

namespace {

rx::ByteSet setOf(const std::string& bytes) {
    rx::ByteSet s;
    for (unsigned char c : bytes) s.add(c);
    return s;
}

TEST(ByteRunTest, EndsWhereThePlainLoopDoes) {
    rx::ByteSet word = setOf("_");
    word.addRange('0', '9');
    word.addRange('A', 'Z');
    word.addRange('a', 'z');
    rx::ByteSet wordOrHigh = word;
    wordOrHigh.addRange(0x80, 0xFF);
    rx::ByteSet notQuote = setOf("\"'");
    notQuote.invert();
    const rx::ByteSet sets[] = {word, wordOrHigh, notQuote, setOf(" "), setOf("\x00\xFF"), setOf("acegikmoqsuwy")};
    std::mt19937 rng(11);
    for (const rx::ByteSet& set : sets) {
        const std::unique_ptr<rx::ByteRun> run = rx::ByteRun::of(set);
        if (!run) GTEST_SKIP() << "no byte shuffle on this machine";
        for (std::size_t length : {0, 5, 16, 33, 70}) {
            std::string text(length, 'a');
            for (char& c : text) {
                // Mostly bytes of the set, so that runs cross the blocks.
                unsigned char b;
                do b = static_cast<unsigned char>(rng()); while (rng() % 8 != 0 && !set.contains(b));
                c = static_cast<char>(b);
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            for (std::size_t from = 0; from <= length; ++from) {
                for (std::size_t limit : {length, length / 2 + from / 2}) {
                    if (limit < from) continue;
                    std::size_t want = from;
                    while (want < limit && set.contains(bytes[want])) ++want;
                    ASSERT_EQ(run->end(bytes, from, limit), want) << "length " << length << " from " << from;
                }
            }
        }
    }
}

// Nine row shapes: the tables' eight bits cannot tell them apart.
TEST(ByteRunTest, RefusesASetOfTooManyRowShapes) {
    rx::ByteSet s;
    for (unsigned hi = 0; hi < 9; ++hi) s.add(static_cast<unsigned char>(hi * 16 + hi));
    EXPECT_FALSE(rx::ByteRun::of(s));
    s = rx::ByteSet();
    for (unsigned hi = 0; hi < 8; ++hi) s.add(static_cast<unsigned char>(hi * 16 + hi));
    if (__builtin_cpu_supports("ssse3")) {
        EXPECT_TRUE(rx::ByteRun::of(s));
    }
}

}  // namespace
