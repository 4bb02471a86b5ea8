// End to end: the built program on temporary files, for every message and
// exit status. Standard output stays empty in every case.
#include <gtest/gtest.h>

#include <functional>

#include "support/files.h"

namespace {

using testing_support::exists;
using testing_support::prepisBinary;
using testing_support::readFile;
using testing_support::RunLimits;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string usage =
    "Chyba: Některé argumenty chybí. Zadejte cestu k vstupnímu dokumentu, cestu k výstupnímu "
    "dokumentu a cestu k souboru s regulárními výrazy. Cesty oddělte mezerou.\n";

RunResult prepis(const std::vector<std::string>& args, const RunLimits& limits = {}) {
    RunResult r = testing_support::run(prepisBinary(), args, limits);
    EXPECT_EQ(r.out, "");
    return r;
}

TEST(CommandLineTest, MissingArgumentsGiveTheUsageError) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "abc");
    const std::string out = dir.file("out.txt");
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {in}, {in, out}}) {
        RunResult r = prepis(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, usage);
        EXPECT_EQ(usage.size(), 171u);  // the 170-byte text and its line feed
        EXPECT_FALSE(exists(out));
    }
}

TEST(CommandLineTest, SuccessIsSilentAndExtraArgumentsAreIgnored) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "a-b\nc-d\n");
    const std::string rules = dir.write("rules.txt", "# dash\n-\n+\n");
    const std::string out = dir.file("out.txt");
    RunResult r = prepis({in, out, rules, "extra", "more"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out), "a+bc+d");
}

TEST(CommandLineTest, PathsReachTheRunByteForByte) {
    TempDir dir;
    const std::string in = dir.write("vstup s mezerou \xC5\xA1.txt", "x");
    const std::string rules = dir.write("pravidla.txt", "x\ny\n");
    const std::string out = dir.file("v\xC3\xBDstup.txt");
    EXPECT_EQ(prepis({in, out, rules}).status, 0);
    EXPECT_EQ(readFile(out), "y");
}

TEST(CommandLineTest, OutputMayBeTheInputDocument) {
    TempDir dir;
    const std::string in = dir.write("doc.txt", "aaa\nbbb\n");
    const std::string rules = dir.write("rules.txt", "b+\nB\n");
    EXPECT_EQ(prepis({in, in, rules}).status, 0);
    EXPECT_EQ(readFile(in), "aaaB");
}

TEST(CommandLineTest, LongerOldOutputIsTruncated) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "ab");
    const std::string rules = dir.write("rules.txt", "");
    const std::string out = dir.write("out.txt", "a much longer old document");
    EXPECT_EQ(prepis({in, out, rules}).status, 0);
    EXPECT_EQ(readFile(out), "ab");
}

struct FailureCase {
    const char* name;
    // Builds the arguments in `dir` and returns them with the expected message.
    std::function<std::pair<std::vector<std::string>, std::string>(TempDir&)> setup;
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, OneLineOnStandardErrorAndStatusOne) {
    TempDir dir;
    auto [args, message] = GetParam().setup(dir);
    const std::string out = args.at(1);
    const bool outExisted = exists(out);
    const std::string before = outExisted && out.rfind("/dev/", 0) != 0 ? readFile(out) : "";
    RunResult r = prepis(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message);
    if (!outExisted) {
        EXPECT_FALSE(exists(out));
    } else if (out.rfind("/dev/", 0) != 0) {
        EXPECT_EQ(readFile(out), before);
    }
}

std::pair<std::vector<std::string>, std::string> standard(TempDir& d, std::string in,
                                                          std::string out, std::string rules,
                                                          std::string message) {
    (void)d;
    return {{in, out, rules}, message};
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FailureTest,
    ::testing::Values(
        FailureCase{"input_missing",
                    [](TempDir& d) {
                        return standard(d, d.file("none.txt"), d.file("out.txt"), d.file("nor.txt"),
                                        "Chyba při otevírání souboru " + d.file("none.txt") +
                                            ". Soubor pravděpodobně neexistuje.\n");
                    }},
        FailureCase{"input_empty_path",
                    [](TempDir& d) {
                        return standard(d, "", d.file("out.txt"), d.write("r.txt", ""),
                                        "Chyba při otevírání souboru . Soubor pravděpodobně "
                                        "neexistuje.\n");
                    }},
        FailureCase{"input_directory",
                    [](TempDir& d) {
                        return standard(d, d.path(), d.file("out.txt"), d.write("r.txt", ""),
                                        "Chyba při čtení souboru " + d.path() + "\n");
                    }},
        FailureCase{"rules_missing",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.file("out.txt"),
                                        d.file("none.txt"),
                                        "Chyba při otevírání souboru " + d.file("none.txt") +
                                            ". Soubor pravděpodobně neexistuje.\n");
                    }},
        FailureCase{"rules_directory",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.file("out.txt"), d.path(),
                                        "Chyba při čtení souboru " + d.path() + "\n");
                    }},
        FailureCase{"output_in_missing_directory",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.file("no/out.txt"),
                                        d.write("r.txt", ""),
                                        "Chyba při vytváření souboru " + d.file("no/out.txt") + "\n");
                    }},
        FailureCase{"output_is_directory",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.path(), d.write("r.txt", ""),
                                        "Chyba při vytváření souboru " + d.path() + "\n");
                    }},
        // A small text stays in the stream's buffer: the failure shows at close.
        FailureCase{"output_full_at_close",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), "/dev/full", d.write("r.txt", ""),
                                        "Chyba při zavírání souboru /dev/full\n");
                    }},
        FailureCase{"output_full_at_write",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", std::string(1 << 20, 'x')), "/dev/full",
                                        d.write("r.txt", ""),
                                        "Chyba při zápisu do souboru /dev/full\n");
                    }},
        FailureCase{"invalid_pattern",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.write("out.txt", "old"),
                                        d.write("r.txt", "x\ny\r\n\r\n[b-a]\r\nz\r\n"),
                                        "Neplatný regulární výraz na řádku 4 souboru " +
                                            d.file("r.txt") + ": neplatný rozsah znaků\n");
                    }},
        FailureCase{"input_failure_leaves_rules_untouched",
                    [](TempDir& d) {
                        // Only the input document is reported, not the missing rules file.
                        return standard(d, d.file("none.txt"), d.write("out.txt", "old"),
                                        d.file("missing-rules.txt"),
                                        "Chyba při otevírání souboru " + d.file("none.txt") +
                                            ". Soubor pravděpodobně neexistuje.\n");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory running out names the file in hand; nothing is written.
TEST(MemoryTest, ExhaustionIsReportedWithTheFileInHand) {
    TempDir dir;
    const long long limit = 96ll << 20;
    {
        const std::string in = dir.write("big.txt", std::string(160 << 20, 'a'));
        const std::string rules = dir.write("r.txt", "");
        const std::string out = dir.file("out.txt");
        RunResult r = prepis({in, out, rules}, RunLimits{limit});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Nedostatek paměti při zpracování souboru " + in + "\n");
        EXPECT_FALSE(exists(out));
    }
    {
        // Each rule multiplies the text by eight: 4 MB grows past the limit.
        const std::string in = dir.write("small.txt", std::string(4 << 20, 'a'));
        const std::string rules = dir.write("grow.txt", "a\naaaaaaaa\na\naaaaaaaa\n");
        const std::string out = dir.file("out2.txt");
        RunResult r = prepis({in, out, rules}, RunLimits{limit});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Nedostatek paměti při zpracování souboru " + rules + "\n");
        EXPECT_FALSE(exists(out));
    }
}

}  // namespace
