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

// A string that outgrows its room gets the bigger buffer from the caller's
// MakeRoom, with what it held carried over, whether the overflow comes from
// the block or from a piece that skips it.
int madeRoom = 0;
void countingRoom(std::string& out, std::size_t room, std::size_t fill) {
    ++madeRoom;
    EXPECT_GE(room, fill);
    out.reserve(room);
}

TEST(AppenderTest, GrowsThroughTheCallersMakeRoom) {
    for (std::size_t piece : {7, 3000}) {
        madeRoom = 0;
        std::string staged = "start";
        staged.shrink_to_fit();
        std::string plain = staged;
        rx::Appender a(staged, countingRoom);
        for (int i = 0; i < 200; ++i) {
            const std::string p(piece, static_cast<char>('a' + i % 26));
            a.append(p);
            plain += p;
        }
        a.flush();
        EXPECT_TRUE(staged == plain) << "pieces of " << piece;
        EXPECT_GT(madeRoom, 0) << "pieces of " << piece;
    }
}

}  // namespace
