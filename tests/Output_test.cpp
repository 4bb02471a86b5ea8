// The channel filter: an insertion is written exactly when level >= priority
// and level > 0, for every kind of insertion, and a dropped message leaves no
// trace at all (no text, no line feed). What passes reaches the descriptor
// at once.
#include "Output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>

#include "support/files.h"

namespace {

// What the channels write to descriptors 1 and 2 while the object lives,
// as `out` and `err` (each read with .str(), as a string stream is).
class Capture {
public:
    struct Channel {
        testing_support::CapturedDescriptor captured;
        std::string str() const { return captured.text(); }
    };
    Channel out{testing_support::CapturedDescriptor(STDOUT_FILENO)};
    Channel err{testing_support::CapturedDescriptor(STDERR_FILENO)};
};

struct FilterCase {
    int level;
    int priority;
    bool written;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, WritesExactlyWhenLevelAdmitsPriority) {
    const FilterCase c = GetParam();
    for (bool error : {false, true}) {
        Capture cap;
        Output channel(c.level, error);
        channel.priority = c.priority;
        channel << std::string("text") << ' ' << 2.5 << std::endl;
        const std::string expected = c.written ? "text 2.5\n" : "";
        EXPECT_EQ((error ? cap.err : cap.out).str(), expected);
        EXPECT_EQ((error ? cap.out : cap.err).str(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FilterTest,
                         ::testing::Values(FilterCase{1, 1, true}, FilterCase{1, 0, true},
                                           FilterCase{1, -5, true}, FilterCase{1, 2, false},
                                           FilterCase{1, 7, false}, FilterCase{10, 10, true},
                                           FilterCase{10, 11, false}, FilterCase{10, 1, true},
                                           FilterCase{0, 0, false}, FilterCase{0, -1, false},
                                           FilterCase{-3, -3, false}, FilterCase{-3, -10, false}));

TEST(OutputTest, NewChannelWritesAtItsOwnLevelWhenPositive) {
    Capture cap;
    Output positive(3, true);
    Output zero(0, true);
    positive << std::string("a");
    zero << std::string("b");
    EXPECT_EQ(cap.err.str(), "a");
}

TEST(OutputTest, InsertionsChainAndReturnTheChannel) {
    Capture cap;
    Output channel(5, false);
    Output& back = (channel << std::string("x") << 'y');
    EXPECT_EQ(&back, &channel);
    channel.priority = 9;
    Output& dropped = (channel << std::string("z"));
    EXPECT_EQ(&dropped, &channel);
    EXPECT_EQ(cap.out.str(), "xy");
}

TEST(OutputTest, CharacterIsWrittenAsCharacterNotNumber) {
    Capture cap;
    Output channel(1, false);
    channel << 'A';
    EXPECT_EQ(cap.out.str(), "A");
}

TEST(OutputTest, CopyAndAssignmentCarryAllThreeFields) {
    Capture cap;
    Output source(4, true);
    source.priority = 2;
    Output copy(source);
    EXPECT_EQ(copy.priority, 2);
    copy << std::string("c");  // level 4 and the error stream came along
    EXPECT_EQ(cap.err.str(), "c");

    Output target(1, false);
    target = source;
    EXPECT_EQ(target.priority, 2);
    target << std::string("t");
    EXPECT_EQ(cap.err.str(), "ct");
    EXPECT_EQ(cap.out.str(), "");

    target.priority = 3;
    Output& self = (target = target);
    EXPECT_EQ(&self, &target);
    EXPECT_EQ(target.priority, 3);
    target << std::string("s");
    EXPECT_EQ(cap.err.str(), "cts");
}

}  // namespace
