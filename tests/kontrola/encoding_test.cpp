// The checker's reading of bytes: which are well-formed UTF-8, what a file
// that is not UTF-8 is most likely in, and the command that converts it.
#include "Encoding.h"

#include <gtest/gtest.h>

namespace {

// A length of 0 means the bytes at offset 0 begin no well-formed character. The last two cases
// show a lead byte followed by an ASCII byte instead of a continuation byte, and a byte that no
// character uses.
TEST(EncodingTest, WellFormedCharacters) {
    struct Case {
        std::string bytes;
        std::size_t length;  // of the character at 0
    };
    for (const Case& c : std::vector<Case>{
             {"a", 1}, {"\xC2\xA0", 2}, {"\xC4\x8D", 2}, {"\xE2\x80\x93", 3}, {"\xF0\x9F\x98\x80", 4},
             {"\xEF\xBF\xBF", 3}, {"\xF4\x8F\xBF\xBF", 4},
             // Overlong forms, surrogates, beyond U+10FFFF, cut short, stray.
             {"\xC0\x80", 0}, {"\xC1\xBF", 0}, {"\xE0\x9F\xBF", 0}, {"\xF0\x8F\xBF\xBF", 0}, {"\xED\xA0\x80", 0},
             {"\xF4\x90\x80\x80", 0}, {"\xF5\x80\x80\x80", 0}, {"\xC4", 0}, {"\xE2\x80", 0}, {"\x8D", 0},
             {"\xC4" "a", 0}, {"\xFF", 0}}) {
        // PrintToString shows the bytes of a failing case, which would otherwise print as
        // unreadable raw bytes.
        EXPECT_EQ(wellFormedLength(c.bytes, 0), c.length) << testing::PrintToString(c.bytes);
    }
}

TEST(EncodingTest, FirstInvalidByteInARange) {
    // Bytes 0–19 are 'a', 20–21 are the two-byte character, 22–41 are 'b', 42 is a lone lead byte
    // and 43 is 'c', so the first invalid byte is at 42.
    const std::string s = std::string(20, 'a') + "\xC4\x8D" + std::string(20, 'b') + "\xC4" + "c";
    EXPECT_EQ(firstInvalidUtf8(s), 42u);
    // The range end is exclusive, so a range ending at 42 stops just before the bad byte.
    EXPECT_EQ(firstInvalidUtf8(s, 0, 42), std::string::npos);
    // A character that starts inside the range is read whole.
    EXPECT_EQ(firstInvalidUtf8(s, 20, 21), std::string::npos);
    // Offset 21 is the second byte of the character, and a range that starts there sees a
    // continuation byte with no lead byte.
    EXPECT_EQ(firstInvalidUtf8(s, 21, 22), 21u);
    // Empty input has no invalid byte.
    EXPECT_EQ(firstInvalidUtf8(""), std::string::npos);
}

TEST(EncodingTest, Guesses) {
    struct Case {
        const char* name;
        std::string bytes;
        EncodingGuess::Kind kind;
        std::string iconvName;
    };
    // Each single-byte case adds one byte to this prefix, and that byte alone decides between the
    // two encodings; with no such byte, CP1250 is chosen.
    const std::string czech = "# P\xF8" "evody\n\xE8\nc\n";  // ř č in both
    for (const Case& c : std::vector<Case>{
             {"utf8", "# Převody\nč\nc\n", EncodingGuess::Kind::Utf8, ""},
             {"cp1250_by_its_own_bytes", czech + "\x9E\nz\n", EncodingGuess::Kind::SingleByte, "CP1250"},
             {"iso_by_its_own_bytes", czech + "\xBE\nz\n", EncodingGuess::Kind::SingleByte, "ISO-8859-2"},
             {"either", czech, EncodingGuess::Kind::SingleByte, "CP1250"},
             {"utf16_le_mark", std::string("\xFF\xFE" "a\0\n\0", 6), EncodingGuess::Kind::Utf16, "UTF-16"},
             {"utf16_be_mark", std::string("\xFE\xFF\0a\0\n", 6), EncodingGuess::Kind::Utf16, "UTF-16"},
             {"utf16_le", std::string("#\0 \0x\0\n\0\x0D\x01\n\0", 12), EncodingGuess::Kind::Utf16, "UTF-16LE"},
             {"utf16_be", std::string("\0#\0 \0x\0\n\x01\x0D\0\n", 12), EncodingGuess::Kind::Utf16, "UTF-16BE"},
             // A NUL here and there is no UTF-16.
             {"stray_nul", std::string("abc\0def\nghij\n", 13), EncodingGuess::Kind::Utf8, ""}}) {
        // Both the kind and the name given to iconv are checked; the name is empty when no
        // conversion is needed.
        const EncodingGuess g = guessEncoding(c.bytes);
        EXPECT_EQ(g.kind, c.kind) << c.name;
        EXPECT_EQ(g.iconvName, c.iconvName) << c.name;
    }
}

// The output name puts -utf8 before the last extension of the file name. A dot only in the
// directory, or only at the start of the name, gets the suffix at the end instead. An embedded
// quote becomes '\'', "--" keeps a leading '-' from being read as an option, and "-" gives a
// description instead of a command.
TEST(EncodingTest, CommandQuotesThePathsForTheShell) {
    EXPECT_EQ(iconvCommand("CP1250", "moje.pravidla"), "iconv -f CP1250 -t UTF-8 -- 'moje.pravidla' > 'moje-utf8.pravidla'");
    EXPECT_EQ(iconvCommand("CP1250", "dir.d/it's $x"), "iconv -f CP1250 -t UTF-8 -- 'dir.d/it'\\''s $x' > 'dir.d/it'\\''s $x-utf8'");
    EXPECT_EQ(iconvCommand("UTF-16", "-r.txt"), "iconv -f UTF-16 -t UTF-8 -- '-r.txt' > '-r-utf8.txt'");
    EXPECT_EQ(iconvCommand("UTF-16", ".pravidla"), "iconv -f UTF-16 -t UTF-8 -- '.pravidla' > '.pravidla-utf8'");
    EXPECT_EQ(iconvCommand("CP1250", "-"), "iconv -f CP1250 -t UTF-8 (standardní vstup na standardní výstup)");
}

}  // namespace
