// The replacement run in process: how the document text is made from the
// input document, and how the rules file is read and paired.
#include "Replacer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <random>

#include "support/files.h"

namespace {

using testing_support::TempDir;

struct RunOutcome {
    bool ok;
    std::string output;  // the output document, or "<none>"
    std::string err;
};

// Writes the document and the rules into a fresh temporary directory and runs Replacer::replace on
// them, with standard error captured around the call only. The capture is destroyed by reset()
// once its text has been read, before the outcome is built.
RunOutcome runReplacer(const std::string& document, const std::string& rules) {
    TempDir dir;
    const std::string in = dir.write("in.txt", document);
    const std::string rulesPath = dir.write("rules.txt", rules);
    const std::string out = dir.file("out.txt");
    std::optional<testing_support::CapturedDescriptor> err(STDERR_FILENO);
    const bool ok = Replacer::replace(in, out, rulesPath);
    const std::string said = err->text();
    err.reset();
    return {ok, testing_support::exists(out) ? testing_support::readFile(out) : "<none>", said};
}

struct DocumentCase {
    const char* name;
    std::string document;
    std::string text;
};

class DocumentTest : public ::testing::TestWithParam<DocumentCase> {};

// The rules file is empty, so no rule applies and the output shows only how the text is built:
// each '\n' is removed and each '\r' kept. For example, "a\r\nb\r\n" becomes "a\rb\r".
TEST_P(DocumentTest, LinesAreJoinedWithoutTheirLineFeeds) {
    const DocumentCase& c = GetParam();
    const RunOutcome r = runReplacer(c.document, "");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.output, c.text);
    EXPECT_EQ(r.err, "");
}

// The NUL case builds both strings with an explicit length, 7 and 5, so the embedded NUL is kept.
// Its two line feeds are removed and the NUL and high bytes survive. The lambda turns each case's
// name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentTest,
    ::testing::Values(DocumentCase{"ended", "a\nb\nc\n", "abc"},
                      DocumentCase{"unended", "a\nb\nc", "abc"},
                      DocumentCase{"crlf", "a\r\nb\r\n", "a\rb\r"},
                      DocumentCase{"only_feeds", "\n\n\n", ""}, DocumentCase{"empty", "", ""},
                      DocumentCase{"only_returns", "\r\r\r", "\r\r\r"},
                      DocumentCase{"nul_and_high_bytes", std::string("a\0b\n\xff\xc5\n", 7),
                                   std::string("a\0b\xff\xc5", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentTest, LineFeedsAcrossReadBlocksAreAllRemoved) {
    // Several megabytes, so line feeds fall on and around the reader's block edges.
    std::mt19937 rng(7);
    std::string document;
    // Each byte is picked from the first five characters of the literal, since rng() % 5 is 0 to
    // 4. The expected text is the document with every '\n' dropped.
    for (int i = 0; i < 3'500'000; ++i) document += "ab\n\r "[rng() % 5];
    // Two more line feeds are added, so the document ends with consecutive line feeds.
    document += "\n\n";
    std::string expected;
    for (char c : document)
        if (c != '\n') expected += c;
    const RunOutcome r = runReplacer(document, "");
    EXPECT_TRUE(r.ok);
    // A plain boolean comparison keeps a failure from printing both multi-megabyte strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(r.output == expected);
}

TEST(DocumentTest, MegabyteTextsGrowAndShrinkThroughTheRules) {
    // Texts of one to a few megabytes take buffers sized in huge pages and
    // partly faulted in up front: each rule's text must still be whole,
    // whether it outgrows the room made for it or shrinks far below it.
    std::mt19937 rng(11);
    std::string document;
    for (int i = 0; i < 1'200'000; ++i) document += "ab"[rng() % 2];
    std::string expected;
    // The expected text maps each 'a' to "xyz" and drops each 'b'. Through the rules, "ab" becomes
    // "xyzwb" after the first rule. The second rule matches each 'b' and 'w' with an empty group
    // 1, so "$1" inserts nothing, giving "xyz".
    for (char c : document) expected += c == 'a' ? "xyz" : "";
    // Each a becomes four bytes, then the b and w are dropped (an empty
    // group for the empty replacement).
    const RunOutcome r = runReplacer(document, "a\nxyzw\n[bw]()\n$1\n");
    EXPECT_TRUE(r.ok);
    // Comparing sizes first reports a length mismatch as two numbers.
    EXPECT_EQ(r.output.size(), expected.size());
    EXPECT_TRUE(r.output == expected);
}

struct RulesCase {
    const char* name;
    std::string document;
    std::string rules;
    std::string expected;
};

class RulesFileTest : public ::testing::TestWithParam<RulesCase> {};

TEST_P(RulesFileTest, ReadsAndPairsRules) {
    const RulesCase& c = GetParam();
    const RunOutcome r = runReplacer(c.document, c.rules);
    // The captured error text is streamed into the failure, so a rejected rules file shows its own
    // message.
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.output, c.expected);
    EXPECT_EQ(r.err, "");
}

const std::string bom = "\xEF\xBB\xBF";

// In group_ten_not_group_one, "$10" names group 10 rather than group 1 followed by '0'. Neither
// group 10 nor group 2 exists, so the matched "a" is replaced by nothing and "ab" gives "b".
INSTANTIATE_TEST_SUITE_P(
    Table, RulesFileTest,
    ::testing::Values(
        RulesCase{"empty_file", "abc", "", "abc"},
        RulesCase{"only_blanks_and_comments", "abc", "\n# a\n  \t\n\r\n#b\n", "abc"},
        RulesCase{"simple_rule", "abc", "b\nX\n", "aXc"},
        RulesCase{"last_line_without_feed", "abc", "b\nX", "aXc"},
        RulesCase{"crlf_lines_lose_one_return", "abc", "b\r\nX\r\n", "aXc"},
        RulesCase{"two_returns_lose_only_one", "a\r\n", "a\r\r\nb\n", "b"},
        RulesCase{"return_only_line_is_blank", "abc", "\r\nb\r\n\r\nX\r\n", "aXc"},
        RulesCase{"all_six_white_space_bytes_blank", "abc", "b\n \t\v\f\r\nX\n", "aXc"},
        RulesCase{"comment_between_pattern_and_replacement", "abc", "b\n# note\nX\n", "aXc"},
        RulesCase{"blank_between_pattern_and_replacement", "abc", "b\n\n   \nX\n", "aXc"},
        RulesCase{"hash_after_blank_is_content", "a #b", " #\nX\n", "aXb"},
        RulesCase{"leading_blank_is_part_of_pattern", "a ab", " a\nX\n", "aXb"},
        RulesCase{"unpaired_last_pattern_ignored", "abc", "b\nX\n(\n", "aXc"},
        RulesCase{"single_invalid_line_never_compiled", "abc", "(\n", "abc"},
        // The byte-order mark is part of the first line: no comment there.
        RulesCase{"bom_makes_first_line_content", "q", bom + "# c\nq\nQ\n", "q"},
        RulesCase{"bom_and_blanks_not_blank", "q", bom + " \nq\nQ\n", "q"},
        RulesCase{"no_break_spaces_are_content", "q", "\xC2\xA0\xC2\xA0\nq\nQ\n", "q"},
        RulesCase{"rules_apply_in_order", "aXb", "a\nb\nb\nc\n", "cXc"},
        RulesCase{"replacement_not_rescanned", "aa", "a\naa\n", "aaaa"},
        RulesCase{"utf8_in_brackets_is_two_bytes", "\xC5\xA1", "[\xC5\xA1]\n-\n", "--"},
        RulesCase{"empty_matches_insert_everywhere", "ab", "x*\n-\n", "-a-b-"},
        RulesCase{"empty_text_gets_one_insertion", "", "x*\n-\n", "-"},
        RulesCase{"dot_skips_carriage_return", "a\r\nb\r\n", ".\n-\n", "-\r-\r"},
        RulesCase{"line_feed_never_matches", "a\nb\n", "a\\nb\nX\n", "ab"},
        RulesCase{"anchors_see_whole_text", "ab\nab\n", "^a\nX\nb$\nY\n", "XbaY"},
        RulesCase{"group_ten_not_group_one", "ab", "(a)\n$10$2\n", "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RulesFileTest, InvalidPatternStopsTheRunAndNamesItsLine) {
    const RunOutcome r = runReplacer("abc", "# header\na\nb\n\n(\nx\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, "<none>");
    EXPECT_EQ(r.err.rfind("Neplatný regulární výraz na řádku 5 souboru ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // The only line feed is the last byte, so the message is a single line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

}  // namespace
