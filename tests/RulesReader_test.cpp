// The rules file read from memory: what a read error in the middle of the
// file does to the rules before and after it.
#include "RulesReader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <vector>

namespace {

// Serves `text`, then fails the way a file buffer does on an I/O error: the
// underflow throws, and the stream turns that into badbit.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string text_;
};

void expectOnly(std::istream& in) {
    in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
}

TEST(RulesReaderTest, RulesBeforeAReadErrorAreReadThenTheErrorIsReported) {
    // The text before the failure, and the patterns of the rules it completes.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"a\nb\n# c\nd\n", {"a"}},
        // A last line that runs into the failure is not the file's last line.
        {"a\nb\n# c\nd\ne", {"a"}},
        {"a\r\nb\r\n\r\nd\r\ne\r\n", {"a", "d"}},
    };
    for (const auto& [text, patterns] : cases) {
        FailingBuffer buffer(text);
        std::istream in(&buffer);
        expectOnly(in);
        RulesReader reader(in);
        Rule rule;
        std::vector<std::string> read;
        try {
            while (reader.next(rule)) read.push_back(rule.pattern);
            ADD_FAILURE() << "no read error reported for " << testing::PrintToString(text);
        } catch (const std::ios_base::failure&) {
        }
        EXPECT_EQ(read, patterns) << testing::PrintToString(text);
    }
}

TEST(RulesReaderTest, TheEndOfTheFileEndsTheRules) {
    std::istringstream in("\n# x\n p \r\n\r\n r\r\r\n#\nlast");
    expectOnly(in);
    RulesReader reader(in);
    Rule rule;
    ASSERT_TRUE(reader.next(rule));
    EXPECT_EQ(rule.pattern, " p ");
    EXPECT_EQ(rule.replacement, " r\r");
    EXPECT_EQ(rule.patternLine, 3u);
    EXPECT_FALSE(reader.next(rule));  // "last" has no replacement
    EXPECT_FALSE(reader.next(rule));
}

}  // namespace
