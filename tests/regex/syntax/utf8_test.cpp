// UTF-8 encoding, decoding and validation against the definition: a text is
// UTF-8 when it is a run of the forms of scalar values, one after another.
// The forms come from encode(), which is first checked on its own (a round
// trip through decode(), lengths, order); validation is then compared with
// a reading that looks each possible form up among all forms.
#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <string>
#include <unordered_set>

#include "regex/syntax/utf8.h"

namespace {

bool isScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

TEST(Utf8Test, EncodeAndDecodeRoundTripEveryScalarValueInOrder) {
    std::string previous;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!isScalar(c)) continue;
        const std::string form = rx::utf8::encode(c);
        ASSERT_EQ(form.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u) << std::hex << static_cast<std::uint32_t>(c);
        ASSERT_EQ(static_cast<int>(form.size()), rx::utf8::length(c));
        // Byte order is code point order.
        ASSERT_LT(previous, form) << std::hex << static_cast<std::uint32_t>(c);
        previous = form;
        const rx::utf8::Decoded d = rx::utf8::decode("x" + form + "y", 1);
        ASSERT_EQ(static_cast<std::uint32_t>(d.c), static_cast<std::uint32_t>(c));
        ASSERT_EQ(d.length, static_cast<int>(form.size()));
    }
}

// All forms, each packed into a number with its length.
class Forms {
public:
    Forms() {
        for (char32_t c = 0; c <= 0x10FFFF; ++c)
            if (isScalar(c)) forms_.insert(key(rx::utf8::encode(c)));
    }
    bool isForm(std::string_view s) const { return forms_.count(key(s)) != 0; }

    // Where the first byte that starts no form stands, reading form after form.
    std::size_t firstInvalid(std::string_view text) const {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t len = 1;
            while (len <= 4 && !(i + len <= text.size() && isForm(text.substr(i, len)))) ++len;
            if (len > 4) return i;
            i += len;
        }
        return rx::utf8::npos;
    }

private:
    static std::uint64_t key(std::string_view s) {
        std::uint64_t k = s.size();
        for (unsigned char b : s) k = k << 8 | b;
        return k;
    }
    std::unordered_set<std::uint64_t> forms_;
};

const Forms& forms() {
    static const Forms f;
    return f;
}

TEST(Utf8Test, FindsTheFirstInvalidPlaceOfEveryShortText) {
    // Every text of one or two bytes.
    for (unsigned a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        ASSERT_EQ(rx::utf8::firstInvalid(one), forms().firstInvalid(one)) << a;
        for (unsigned b = 0; b < 256; ++b) {
            const std::string two = one + static_cast<char>(b);
            ASSERT_EQ(rx::utf8::firstInvalid(two), forms().firstInvalid(two)) << a << " " << b;
        }
    }
    // Three and four bytes over the values where the rules change.
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                   0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    for (unsigned char a : edges)
        for (unsigned char b : edges)
            for (unsigned char c : edges) {
                const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                ASSERT_EQ(rx::utf8::firstInvalid(three), forms().firstInvalid(three));
                for (unsigned char d : edges) {
                    const std::string four = three + static_cast<char>(d);
                    ASSERT_EQ(rx::utf8::firstInvalid(four), forms().firstInvalid(four));
                }
            }
}

// Longer texts, mostly valid, where ASCII runs are read eight bytes at a
// time: a bad byte is found at every place around those runs.
TEST(Utf8Test, FindsABadByteAnywhereInALongText) {
    std::mt19937 rng(20240611);
    const char32_t pool[] = {'a', ' ', 0xE1, 0x10D, 0x2028, 0xFEFF, 0x1F600, 0x10FFFF};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) text += rx::utf8::encode(pool[rng() % (rng() % 2 ? 2 : std::size(pool))]);
        if (rng() % 4 != 0 && !text.empty()) {
            const std::size_t at = rng() % text.size();
            text[at] = static_cast<char>(rng() % 2 ? 0x80 + rng() % 0x40 : 0xC0 + rng() % 0x40);
        }
        ASSERT_EQ(rx::utf8::firstInvalid(text), forms().firstInvalid(text));
    }
}

// Texts of a few blocks of thirty-two bytes, which are passed over many at
// a time where they are valid: a bad byte, a byte too few or a cut-off form
// at every place, especially either side of where blocks meet, and a form
// that crosses from one block into the next.
TEST(Utf8Test, FindsABadSequenceAcrossBlocks) {
    std::mt19937 rng(20261216);
    const char32_t pool[] = {'a', ' ', 0xE1, 0x10D, 0x2028, 0xFEFF, 0x1F600, 0x10FFFF, 0x80, 0x7FF, 0x800};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t size = 64 + rng() % 200;
        const bool ascii = rng() % 3 == 0;  // long runs of ASCII, then a few other forms
        while (text.size() < size)
            text += rx::utf8::encode(ascii && rng() % 8 ? 'x' : pool[rng() % std::size(pool)]);
        switch (rng() % 4) {
            case 0: break;  // valid
            case 1: {       // a byte changed, near where two blocks meet or anywhere
                const std::size_t at = rng() % 2 ? std::min(text.size() - 1, (rng() % 8 + 1) * 32 - 2 + rng() % 4)
                                                 : rng() % text.size();
                text[at] = static_cast<char>(rng() % 256);
                break;
            }
            case 2:  // a byte taken out
                text.erase(rng() % text.size(), 1);
                break;
            default:  // cut off
                text.resize(text.size() - 1 - rng() % 3);
                break;
        }
        ASSERT_EQ(rx::utf8::firstInvalid(text), forms().firstInvalid(text)) << round;
    }
}

TEST(Utf8Test, PlacesCountLinesAndBytes) {
    struct Case {
        const char* text;
        std::size_t offset, line, byte;
    };
    const Case table[] = {
        {"", 0, 1, 1},         {"abc", 0, 1, 1},          {"abc", 2, 1, 3},     {"ab\ncd", 2, 1, 3},
        {"ab\ncd", 3, 2, 1},   {"ab\ncd", 5, 2, 3},       {"a\n\n\xc3", 3, 3, 1}, {"ř\nžř\xff", 7, 2, 5},
        {"a\r\nb", 3, 2, 1},
    };
    for (const Case& c : table) {
        const rx::utf8::Place p = rx::utf8::placeOf(c.text, c.offset);
        EXPECT_EQ(p.line, c.line) << c.text << " at " << c.offset;
        EXPECT_EQ(p.byte, c.byte) << c.text << " at " << c.offset;
    }
}

TEST(Utf8Test, StepsBackOneCharacter) {
    std::string text = "a";
    for (char32_t c : {char32_t{0x10D}, char32_t{0x2028}, char32_t{0x1F600}, char32_t{'b'}}) text += rx::utf8::encode(c);
    std::vector<std::size_t> starts;
    for (std::size_t end = text.size(); end > 0; end = rx::utf8::previousStart(text, end)) {
        starts.push_back(rx::utf8::previousStart(text, end));
        ASSERT_LT(starts.back(), end);
    }
    EXPECT_EQ(starts, (std::vector<std::size_t>{10, 6, 3, 1, 0}));
}

}  // namespace
