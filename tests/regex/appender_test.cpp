// The staged appends against plain string appends: pieces of every short
// length (each way of copying one), long ones that skip the block, and runs
// of them that fill the block across its end.
#include "regex/appender.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(AppenderTest, GivesWhatPlainAppendsGive) {
    std::mt19937 rng(3);
    std::string source(10'000, '\0');
    for (char& c : source) c = static_cast<char>(rng());
    for (std::size_t maxPiece : {1, 5, 9, 17, 33, 40, 3000}) {
        std::string staged = "prefix";
        std::string plain = staged;
        rx::Appender a(staged);
        for (int i = 0; i < 2000; ++i) {
            const std::size_t n = rng() % (maxPiece + 1);
            const std::size_t at = rng() % (source.size() - n);
            if (rng() % 5 == 0) {
                a.push(source[at]);
                plain.push_back(source[at]);
            } else {
                a.append(source.data() + at, n);
                plain.append(source, at, n);
            }
            ASSERT_EQ(a.size(), plain.size());
        }
        a.flush();
        EXPECT_TRUE(staged == plain) << "pieces up to " << maxPiece;
    }
}

}  // namespace
