// A document of one gigabyte in a single line, through the built program.
// It needs minutes and about 4 GB of disk, so it lives apart from the other
// tests under the ctest label "large" (leave it out with `ctest -LE large`)
// and skips itself when the disk is short.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "support/files.h"

namespace {

using testing_support::RunLimits;
using testing_support::RunResult;
using testing_support::TempDir;

// Input and output, and room for the output's temporary file while the old
// one still stands.
constexpr std::uintmax_t diskNeeded = std::uintmax_t{4} << 30;
constexpr std::size_t blockSize = 1 << 20;
constexpr std::size_t blocks = 1024;

std::string repeated(const std::string& unit, std::size_t size) {
    std::string block;
    while (block.size() < size) block += unit;
    block.resize(size);
    return block;
}

TEST(LargeDocumentTest, AGigabyteSingleLineIsRewritten) {
    TempDir dir;
    const std::uintmax_t available = std::filesystem::space(dir.path()).available;
    if (available < diskNeeded) {
        GTEST_SKIP() << "needs 4 GB of free disk, " << (available >> 20) << " MB available";
    }
    const std::string in = dir.file("in.txt");
    {
        const std::string block = repeated("abcdefgh", blockSize);
        std::ofstream file(in, std::ios::binary);
        for (std::size_t i = 0; i < blocks; ++i) file.write(block.data(), block.size());
        file << '\n';
        ASSERT_TRUE(file.good());
    }
    const std::string out = dir.file("out.txt");
    RunLimits limits;
    limits.timeoutSeconds = 1500;
    RunResult r = testing_support::run(testing_support::prepisBinary(),
                                       {in, out, dir.write("rules.txt", "a\nb\n")}, limits);
    ASSERT_EQ(r.signal, 0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");

    ASSERT_EQ(std::filesystem::file_size(out), blockSize * blocks);
    const std::string expected = repeated("bbcdefgh", blockSize);
    std::ifstream file(out, std::ios::binary);
    std::string block(blockSize, '\0');
    for (std::size_t i = 0; i < blocks; ++i) {
        ASSERT_TRUE(file.read(block.data(), block.size())) << "block " << i;
        ASSERT_TRUE(block == expected) << "block " << i;
    }
}

}  // namespace
