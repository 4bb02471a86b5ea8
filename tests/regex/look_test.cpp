// The character bits of \b in Unicode mode, read for a window of positions
// in one pass, against the same bits asked position by position.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regex/look.h"

namespace {

// Pieces whose bits differ: word and non-word bytes, word characters of two
// to four bytes (a letter, an Arabic digit, a mathematical letter), others
// that are not (a no-break space, a dash, an emoji), and bytes that are no
// UTF-8: a stray continuation byte, cut-off forms, an overlong form, a
// surrogate, a byte UTF-8 never has.
std::string mixedText(std::mt19937& rng, std::size_t size) {
    const std::vector<std::string> pieces = {
        "a", "Z", "7", "_", " ", ".", "č", "Ř", "٣", "𝐀", "\xC2\xA0", "–", "😀",
        "\x80", "\xC4", "\xE2\x80", "\xF0\x9F\x98", "\xC0\x80", "\xED\xA0\x80", "\xFF"};
    std::string t;
    while (t.size() < size) t += pieces[rng() % pieces.size()];
    return t;
}

TEST(WordCharacterBitsTest, AWindowHasTheBitsOfEachOfItsPositions) {
    std::mt19937 rng(20261217);
    for (int round = 0; round < 300; ++round) {
        const std::string text = mixedText(rng, 1 + rng() % 120);
        const std::size_t n = text.size();
        // Windows from anywhere, the text's end position included: short
        // ones (their first positions look back into characters begun
        // before them) and whole ones (the sixteen-byte blocks).
        for (int w = 0; w < 20; ++w) {
            const std::size_t from = rng() % (n + 1);
            const std::size_t to = w % 4 == 0 ? n + 1 : from + rng() % (n + 2 - from);
            std::vector<std::uint8_t> out(to - from + 1, 0xEE);
            rx::wordCharacterBitsOf(text, from, to, out.data());
            for (std::size_t q = from; q < to; ++q)
                ASSERT_EQ(out[q - from], rx::wordCharacterBits(text, q))
                    << "position " << q << " of window [" << from << ", " << to << ") in a text of " << n;
            EXPECT_EQ(out[to - from], 0xEE) << "wrote past the window";
        }
    }
}

}  // namespace
