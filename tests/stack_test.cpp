// Long matches and deep patterns under a 256 KiB stack: nothing in the run
// may recurse with the length of the text or the nesting of a pattern.
// Each rule runs over a 20 MB single-line document; the expected results are
// built here by plain string code.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string_view>

#include "support/files.h"

namespace {

// Joins by appending (operator+ chains trip a false -Wrestrict in GCC 12).
std::string join(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s += p;
    return s;
}

using testing_support::RunLimits;
using testing_support::TempDir;

// Every run gets this 256 KiB cap in RunLimits. The zero fields in those RunLimits leave their
// limits as inherited, because the child's limit helper skips values of zero or below.
constexpr long long kStack = 256 * 1024;

// The roughly 20 MB text is built once per suite and shared by every test through the static
// members. Each call to run overwrites rules.txt and out.txt in the same directory.
class LongTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Words, blanks and high bytes, one '#' in the middle, no CR or LF.
        std::mt19937 rng(42);
        const char* words[] = {"slovo", "a", "\xC5\xBE" "e", "Praha", "12.5.2024", "\"text\"", "-", "..."};
        std::string& t = text();
        bool hash = false;
        // A space follows each word, so the text always ends in ' '. The single '#' lands right
        // after a space, once the text passes 10,000,000 bytes.
        while (t.size() < 20'000'000) {
            t += words[rng() % std::size(words)];
            t += ' ';
            if (!hash && t.size() > 10'000'000) {
                t += '#';
                hash = true;
            }
        }
        // dir_ is held by pointer so that the directory and its files are removed exactly when
        // TearDownTestSuite deletes it.
        dir_ = new TempDir;
        input_ = dir_->write("doc.txt", t);
    }
    static void TearDownTestSuite() {
        delete dir_;
        text().clear();
        text().shrink_to_fit();
    }
    static std::string& text() {
        static std::string t;
        return t;
    }

    static std::string run(const std::string& pattern, const std::string& replacement) {
        const std::string rules = dir_->write("rules.txt", join({pattern, "\n", replacement, "\n"}));
        const std::string out = dir_->file("out.txt");
        const auto r = testing_support::run(testing_support::prepisBinary(), {input_, out, rules},
                                            RunLimits{0, kStack, 0, 300});
        EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
        EXPECT_EQ(r.status, 0) << r.err;
        return testing_support::exists(out) ? testing_support::readFile(out) : std::string("<none>");
    }

    static TempDir* dir_;
    static std::string input_;
};

TempDir* LongTextTest::dir_ = nullptr;
std::string LongTextTest::input_;

TEST_F(LongTextTest, DotStarTakesTheWholeLine) {
    // ".*" first takes the whole line. An empty match then follows at the end, so the result is
    // "[" + text + "][]".
    EXPECT_TRUE(run(".*", "[$&]") == join({"[", text(), "][]"}));
}

TEST_F(LongTextTest, RepeatedAlternationKeepsTheLastIteration) {
    // The star consumes everything, and $1 keeps only the last iteration, which is the trailing
    // space. The empty match at the end then gives "<>".
    EXPECT_TRUE(run("(a|[^a])*", "<$1>") == join({"<", text().substr(text().size() - 1), "><>"}));
}

// The empty match at the end has an empty $1, so the output equals the text exactly.
TEST_F(LongTextTest, WholeLineGroup) { EXPECT_TRUE(run("(.*)", "$1") == text()); }

TEST_F(LongTextTest, NegatedClassStopsAtTheHash) {
    const std::size_t hash = text().find('#');
    const std::string_view t = text();
    // The first match stops at '#'. An empty match at the '#' position gives "<>", and the '#' is
    // copied. The rest of the text is matched, and a final empty match follows at the end.
    const std::string expected = join({"<", t.substr(0, hash), "><>#<", t.substr(hash + 1), "><>"});
    EXPECT_TRUE(run("[^#]*", "<$&>") == expected);
}

TEST_F(LongTextTest, LazyDotStarToTheEnd) {
    // The text is expected to contain an 'a'. The lazy ".*?" still has to reach "$", so the one
    // match runs from the first 'a' to the end of the text.
    const std::size_t a = text().find('a');
    const std::string_view t = text();
    EXPECT_TRUE(run("a.*?$", "<$&>") == join({t.substr(0, a), "<", t.substr(a), ">"}));
}

TEST_F(LongTextTest, DeeplyNestedGroupsWithoutCapture) {
    std::string pattern;
    for (int i = 0; i < 100'000; ++i) pattern += "(?:";
    pattern += "\\.\\.\\.";
    for (int i = 0; i < 100'000; ++i) pattern += ")";
    std::string expected;
    const std::string& t = text();
    // Scanning left to right without overlap mirrors how global replacement consumes "..." runs.
    // Single dots, as in "12.5.2024", are left as they are.
    for (std::size_t p = 0; p < t.size();) {
        if (t.compare(p, 3, "...") == 0) {
            expected += '_';
            p += 3;
        } else {
            expected += t[p++];
        }
    }
    EXPECT_TRUE(run(pattern, "_") == expected);
}

TEST(DeepPatternTest, HundredThousandNestedCapturingGroups) {
    std::string pattern;
    for (int i = 0; i < 100'000; ++i) pattern += "(";
    pattern += "b+";
    for (int i = 0; i < 100'000; ++i) pattern += ")";
    TempDir dir;
    const std::string in = dir.write("in.txt", "abbbc abc");
    const std::string rules = dir.write("rules.txt", join({pattern, "\n[$1|$99]\n"}));
    const std::string out = dir.file("out.txt");
    const auto r = testing_support::run(testing_support::prepisBinary(), {in, out, rules}, RunLimits{0, kStack, 0, 300});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    // All 100,000 groups span the same run of b's, so $1 and $99 are both that run. For "abbbc"
    // this gives "a[bbb|bbb]c".
    EXPECT_EQ(testing_support::readFile(out), "a[bbb|bbb]c a[b|b]c");
}

}  // namespace
