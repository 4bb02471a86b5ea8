// The progress line, on a clock the test moves: nothing in the first second
// or without a terminal, then "rule N of M, percent", redrawn at most ten
// times a second, and erased at the end.
#include "Progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

namespace {

using namespace std::chrono_literals;

struct FakeClock {
    std::chrono::steady_clock::time_point now{};
};

Replacement at(std::size_t end) { return Replacement{end, end, end, end}; }

TEST(ProgressTest, ShownOnlyAfterASecondAndErasedAtTheEnd) {
    FakeClock clock;
    std::ostringstream terminal;
    Progress progress(&terminal, [&] { return clock.now; });
    progress.startRule(1, 4, 1000);
    clock.now += 900ms;
    progress.startRule(2, 4, 1000);
    EXPECT_EQ(terminal.str(), "");
    progress.clear();
    EXPECT_EQ(terminal.str(), "") << "nothing shown, nothing to erase";

    clock.now += 200ms;
    progress.startRule(3, 4, 1000);
    EXPECT_EQ(terminal.str(), "\rprepis-radky: pravidlo 3 z 4, 0 % textu\x1b[K");
    progress.clear();
    EXPECT_EQ(terminal.str(), "\rprepis-radky: pravidlo 3 z 4, 0 % textu\x1b[K\r\x1b[K");
}

TEST(ProgressTest, PercentOfTheTextFromTheReplacementsAtMostTenTimesASecond) {
    FakeClock clock;
    std::ostringstream terminal;
    Progress progress(&terminal, [&] { return clock.now; });
    clock.now += 2s;
    progress.startRule(7, 9, 1000);
    terminal.str("");
    // The clock is looked at every 16 replacements.
    for (int i = 0; i < 16; ++i) progress.onReplacement(at(500));
    EXPECT_EQ(terminal.str(), "") << "drawn less than 100 ms ago";
    clock.now += 150ms;
    for (int i = 0; i < 15; ++i) progress.onReplacement(at(570));
    EXPECT_EQ(terminal.str(), "");
    progress.onReplacement(at(575));
    EXPECT_EQ(terminal.str(), "\rprepis-radky: pravidlo 7 z 9, 57 % textu\x1b[K");
}

// Standard error redirected to a pipe or file gets no line: the stream is
// not handed to the progress at all, and a progress without one never even
// looks at the clock. A pseudo-terminal does get it.
TEST(ProgressTest, WithoutATerminalNothingIsDrawn) {
    std::ostringstream stream;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_EQ(Progress::terminalFor(pipeEnds[1], stream), nullptr);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        EXPECT_EQ(Progress::terminalFor(terminal, stream), &stream);
        ::close(terminal);
    }
    if (master >= 0) ::close(master);

    int looks = 0;
    FakeClock clock;
    Progress progress(nullptr, [&] {
        ++looks;
        return clock.now;
    });
    clock.now += 5s;
    progress.startRule(1, 1, 10);
    for (int i = 0; i < 1000; ++i) progress.onReplacement(at(5));
    progress.clear();
    EXPECT_EQ(looks, 0);
}

}  // namespace
