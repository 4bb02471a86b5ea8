// The two process-wide channels: one object per accessor, priority set by
// every call, standard output silent for progress and echo, errors shown.
#include "Global.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <ostream>

#include "support/files.h"

namespace {

TEST(GlobalTest, AccessorsHandOutOneObjectEachAndSetItsPriority) {
    Output& a = Global::out(4);
    Output& b = Global::out(7);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.priority, 7);
    Output& e = Global::err(1);
    EXPECT_NE(&a, &e);
    EXPECT_EQ(e.priority, 1);
    EXPECT_EQ(Global::out(2).priority, 2);
    EXPECT_EQ(Global::err(3).priority, 3);  // the other channel's priority is its own
    EXPECT_EQ(Global::out(5).priority, 5);
    EXPECT_EQ(e.priority, 3);
}

TEST(GlobalTest, ProgressIsSilentAndErrorsAreShown) {
    std::optional<testing_support::CapturedDescriptor> out(STDOUT_FILENO), err(STDERR_FILENO);
    Global::out(4) << std::string("progress") << std::endl;
    Global::out(7) << std::string("echo") << std::endl;
    Global::out(1) << std::string("shown") << std::endl;
    Global::err(1) << std::string("error") << std::endl;
    Global::err(11) << std::string("hidden") << std::endl;
    Output& kept = Global::err(10);
    kept << std::string("ten");
    Global::err(20);
    kept << std::string("dropped");  // a kept reference follows the latest priority
    const std::string shown = out->text(), errors = err->text();
    out.reset();
    err.reset();
    EXPECT_EQ(shown, "shown\n");
    EXPECT_EQ(errors, "error\nten");
}

}  // namespace
