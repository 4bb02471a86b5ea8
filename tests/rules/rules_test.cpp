// The installed rule sets (rules/*.pravidla), run by the built program: each on
// its sample document against the expected output, byte for byte, and on
// small fixtures for the places where a plausible rule goes wrong. Also the
// shape of the files themselves, since a mistake there (a replacement that is
// only blanks) silently shifts every later rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::prepisBinary;
using testing_support::radkyBinary;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string rulesDir = PREPIS_RULES_DIR;
const std::string samplesDir = PREPIS_RULE_SAMPLES_DIR;

std::string rulesPath(const std::string& set) { return rulesDir + "/" + set + ".pravidla"; }

// Every rule set shipped, by name without ".pravidla".
std::vector<std::string> ruleSets() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(rulesDir)) {
        if (entry.path().extension() == ".pravidla") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "~" stands for the no-break space U+00A0 (C2 A0), which is invisible in
// the source; no fixture needs a real tilde.
std::string nb(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '~') {
            out += "\xC2\xA0";
        } else {
            out += c;
        }
    }
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Outcome {
    int status;
    std::string output;
    std::string err;
};

Outcome runSet(const std::string& set, const std::string& inputPath,
               const std::string& program = prepisBinary()) {
    TempDir dir;
    const std::string out = dir.file("vystup.txt");
    RunResult r = testing_support::run(program, {inputPath, out, rulesPath(set)});
    return {r.status, r.status == 0 ? readFile(out) : "<none>", r.err};
}

// --- The files -------------------------------------------------------------

class RuleFileTest : public ::testing::TestWithParam<std::string> {};

// Read as the program reads it: content lines pair up, and each pair is
// introduced by a comment. A replacement meant as a lone space would be
// skipped as blank, and the pair after it would start on a replacement line
// that no comment introduces.
TEST_P(RuleFileTest, EveryRuleIsAPairIntroducedByAComment) {
    std::istringstream in(readFile(rulesPath(GetParam())));
    std::string line;
    std::string previous;
    int number = 0;
    int content = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool blank = line.find_first_not_of(" \t\v\f\r") == std::string::npos;
        if (!blank && line[0] != '#') {
            if (content % 2 == 0) {
                EXPECT_EQ(previous.substr(0, 1), "#") << "pattern on line " << number;
            }
            ++content;
        }
        previous = line;
    }
    EXPECT_GT(content, 0);
    EXPECT_EQ(content % 2, 0) << "a pattern without a replacement";
}

// Czech comments must stay UTF-8 (a file saved as Latin-2 would still run).
TEST_P(RuleFileTest, IsUtf8) {
    const std::string bytes = readFile(rulesPath(GetParam()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const int follow = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                          : (c & 0xF8) == 0xF0 ? 3 : -1;
        ASSERT_GE(follow, 0) << "byte " << i;
        for (int k = 1; k <= follow; ++k) {
            ASSERT_LT(i + k, bytes.size());
            ASSERT_EQ(static_cast<unsigned char>(bytes[i + k]) & 0xC0, 0x80) << "byte " << i + k;
        }
        i += follow + 1;
    }
}

// --- The samples -----------------------------------------------------------

// Each set's sample document is <set>.dokument.* next to <set>.vystup.txt.
std::string samplePath(const std::string& set) {
    for (const auto& entry : fs::directory_iterator(samplesDir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(set + ".dokument.", 0) == 0) return entry.path().string();
    }
    return "";
}

TEST_P(RuleFileTest, SampleGivesTheExpectedOutput) {
    const std::string sample = samplePath(GetParam());
    ASSERT_NE(sample, "") << "no sample document for " << GetParam();
    const Outcome r = runSet(GetParam(), sample);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.output, readFile(samplesDir + "/" + GetParam() + ".vystup.txt"));
}

INSTANTIATE_TEST_SUITE_P(Shipped, RuleFileTest, ::testing::ValuesIn(ruleSets()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// --- Fixtures --------------------------------------------------------------

struct Case {
    const char* name;
    const char* set;
    std::string input;
    std::string expected;
};

class RuleCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(RuleCaseTest, Rewrites) {
    const Case& c = GetParam();
    TempDir dir;
    const Outcome r = runSet(c.set, dir.write("dokument.txt", c.input));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.output, c.expected);
}

// No line ends in the inputs unless the case is about them: the program joins
// lines, so a fixture line is a document line.
INSTANTIATE_TEST_SUITE_P(
    Typography, RuleCaseTest,
    ::testing::Values(
        Case{"crlf_line_ends_become_spaces", "typografie", "jde\r\nk vodě\r\n", nb("jde k~vodě")},
        Case{"runs_of_blanks", "typografie", "  a  \t b ,  c  ", nb("a~b, c")},
        // The first match takes the space before the second letter.
        Case{"chain_of_one_letter_words", "typografie", "šel a v lese i k vodě",
             nb("šel a~v~lese i~k~vodě")},
        // \b would see the end of "obchodník" as a word start (í is not \w).
        Case{"letter_ending_a_word", "typografie", "obchodník s rybami", nb("obchodník s~rybami")},
        // A class holding the no-break space would take A0, the last byte of Š.
        Case{"letter_after_s_caron", "typografie", "NAŠI A VAŠI", nb("NAŠI A~VAŠI")},
        Case{"after_start_bracket_and_quote", "typografie", "V lese (u vody) \"k mostu\"",
             nb("V~lese (u~vody) „k~mostu“")},
        Case{"sign_after_preposition", "typografie", "podle § 5 a z čl. 3",
             nb("podle §~5 a~z~čl.~3")},
        Case{"dash_between_words", "typografie", "sem - tam -- jinam", nb("sem~– tam~– jinam")},
        Case{"ratio_keeps_its_spaces", "typografie", "v poměru 3 : 2", nb("v~poměru 3 : 2")},
        // s after a number is a second only when no word follows.
        Case{"second_or_preposition", "typografie", "Trvalo 5 s. Přišlo 5 s dětmi.",
             nb("Trvalo 5~s. Přišlo 5 s~dětmi.")},
        Case{"unit_must_end_the_word", "typografie", "5 m, 5 min, 3 měsíce, 82 %, 82%ní",
             nb("5~m, 5~min, 3 měsíce, 82~%, 82%ní")},
        Case{"odd_quote_stays_straight", "typografie", "\"a\" b \"c", "„a“ b \"c"},
        // The quote's repetition runs to the end of the text and finds no
        // closing quote.
        Case{"odd_quote_before_a_long_text", "typografie", "\"" + repeat("slovo ", 10000),
             "\"" + repeat("slovo ", 9999) + "slovo"},
        // A quotation of 10 000 bytes is paired like a short one, and the
        // quotes after it keep their pairing.
        Case{"long_quotation", "typografie",
             "\"" + repeat("x", 10000) + "\" b \"c\"", "„" + repeat("x", 10000) + "“ b „c“"},
        // A stray quote stays straight and leaves the pairs after it alone.
        Case{"stray_quote_stays_local", "typografie", "Řekl \"ahoj. Další \"citace\" a 12\" disk",
             nb("Řekl \"ahoj. Další „citace“ a~12\" disk")},
        Case{"stray_closing_quote", "typografie", "Jeden\" a \"druhý\", (\"třetí\")",
             nb("Jeden\" a~„druhý“, („třetí“)")},
        // Not punctuation after a space: a file name, an old-style quote.
        Case{"space_before_a_dot_word", "typografie", "soubor .bashrc, balík .deb a ,,Central''",
             nb("soubor .bashrc, balík .deb a~,,Central''")},
        Case{"space_before_punctuation", "typografie", "Tak , jo . A co ?! (no .)",
             nb("Tak, jo. A~co?! (no.)")},
        Case{"number_range", "typografie", "1990-2000, s. 12-15. Roky 1-2 a 3-4",
             nb("1990–2000, s. 12–15. Roky 1–2 a~3–4")},
        // The character after a closing quote belongs to that match; the
        // quotation right after it is paired all the same.
        Case{"quotation_after_quotation", "typografie", "\"ano\" \"ne\" \"snad\"",
             "„ano“ „ne“ „snad“"},
        Case{"not_a_range", "typografie", "2024-05-12, 123-456-789, A4-5, 1.2-3",
             "2024-05-12, 123-456-789, A4-5, 1.2-3"},
        Case{"initials", "typografie", "J. K. Jerome a T. G. Masaryk, J. R. R. Tolkien, Č. Ř. Novák",
             nb("J.~K.~Jerome a~T.~G.~Masaryk, J.~R.~R.~Tolkien, Č.~Ř.~Novák")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NumbersAndDates, RuleCaseTest,
    ::testing::Values(
        Case{"date_forms", "cisla-a-data", "12.5.2024, 05.03.2024, 1. 7.2024, 31.12.1999",
             nb("12.~5. 2024, 5.~3. 2024, 1.~7. 2024, 31.~12. 1999")},
        Case{"not_dates", "cisla-a-data", "32.13.2024 1.12.5.2024 12.5.20245 12.5.2024.1",
             "32.13.2024 1.12.5.2024 12.5.20245 12.5.2024.1"},
        Case{"date_across_crlf_lines", "cisla-a-data", "dne 12.5.\r\n2024\r\n",
             nb("dne 12.~5. 2024")},
        Case{"every_length_up_to_fifteen", "cisla-a-data",
             "1234 12345 123456 1234567 123456789 1234567890 123456789012345 1234567890123456",
             nb("1234 12~345 123~456 1~234~567 123~456~789 1~234~567~890 "
                "123~456~789~012~345 1234567890123456")},
        Case{"fraction_and_codes_stay", "cisla-a-data",
             "3,14159 a 12345,678 a 0.12345 a 123456789/0800 a A12345",
             nb("3,14159 a 12~345,678 a 0.12345 a 123456789/0800 a A12345")},
        Case{"spaced_thousands", "cisla-a-data", "5 000 Kč, 1 000 000 Kč, (25 000)",
             nb("5~000 Kč, 1~000~000 Kč, (25~000)")},
        // Two numbers side by side are not one number.
        Case{"neighbouring_numbers", "cisla-a-data", "v roce 2024 500 lidí, 1 2 3 456",
             "v roce 2024 500 lidí, 1 2 3 456"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Html, RuleCaseTest,
    ::testing::Values(
        Case{"crlf_wrapped_paragraph", "html-na-text", "<p>první\r\ndruhý</p>\r\n", "první druhý"},
        Case{"blocks_apart_inline_joined", "html-na-text",
             "<P>a</P><div class=\"x\">b<br/>c</div><b>P</b>raha", "a b c Praha"},
        Case{"not_a_tag", "html-na-text", "a < b, 1<2", "a < b, 1<2"},
        // Entities after the tags, &amp; after the other entities.
        Case{"escaped_markup_survives", "html-na-text", "&lt;p&gt; &amp;lt; &amp;amp;",
             "<p> &lt; &amp;"},
        Case{"entity_forms", "html-na-text", "&nbsp;&#160;&#xA0;&#XA0;&bdquo;x&ldquo; ro&shy;k",
             nb("~~~~„x“ rok")},
        Case{"script_style_comment_with_markup_inside", "html-na-text",
             "<script type=\"t\">x = '<p>';</script>a<style>\r\np{}\r\n</style>b<!-- <p> -->c",
             "abc"},
        Case{"title_dropped", "html-na-text", "<head><title>Titulek</title></head><h1>Nadpis</h1>",
             "Nadpis"},
        // Comments, scripts, titles and tags of any length go whole; the
        // markup inside a long script goes with it.
        Case{"long_comment", "html-na-text", "<!--" + repeat("x", 100000) + "-->a", "a"},
        Case{"long_script", "html-na-text",
             "a<script>" + repeat("x = '<p>'; ", 10000) + "</script>b", "ab"},
        Case{"long_title", "html-na-text", "<title>" + repeat("x", 10000) + "</title>a", "a"},
        Case{"long_tag", "html-na-text",
             "<p class=\"" + repeat("x", 10000) + "\">a</p><b title=\"" + repeat("y", 10000) +
                 "\">b</b>",
             "a b"},
        // A script without its closing tag: only the tags go, the text after
        // them stays.
        Case{"unclosed_script", "html-na-text", "<script>" + repeat("x ", 10000) + "</style>",
             repeat("x ", 9999) + "x"},
        Case{"czech_entities", "html-na-text",
             "&scaron;&#345;&#x159;&#X0158;&Scaron; &aacute;&Aacute;&eacute;&iacute;&oacute;&uacute;"
             "&yacute;&ccaron;&dcaron;&ecaron;&ncaron;&rcaron;&tcaron;&uring;&zcaron;&Zcaron;&#283;",
             "šřřŘŠ áÁéíóúýčďěňřťůžŽě"},
        Case{"mixed_case_tags", "html-na-text",
             "a<Div>b</dIV>c<Br/>d<Script type=\"x\">x</SCRIPT>e<Title>t</tiTLE>f<sTyle>s</Style>g",
             "a b c defg"},
        // A ">" inside a quoted attribute value does not end the tag.
        Case{"greater_than_in_attributes", "html-na-text",
             "<p title=\"a > b\">text</p><img alt='x > y' src=x>z <a href=\"#\" title='it\"s'>w</a>",
             "text z w"},
        Case{"apostrophe_in_unquoted_attribute", "html-na-text", "<img alt=don't>Text it's", "Text it's"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The same sets under prepis-radky -----------------------------------------

class LinesKeptTest : public ::testing::TestWithParam<Case> {};

TEST_P(LinesKeptTest, Rewrites) {
    const Case& c = GetParam();
    TempDir dir;
    const Outcome r = runSet(c.set, dir.write("dokument.txt", c.input), radkyBinary());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, LinesKeptTest,
    ::testing::Values(
        // Quotes pair across a line end, never across a blank line.
        Case{"typography_lf", "typografie",
             "Jde k vodě \na v lese.\n\n\"Citace\n\npřes odstavec\" a \"jiná\nna dvou řádcích\"\n",
             nb("Jde k~vodě\na~v~lese.\n\n\"Citace\n\npřes odstavec\" a~„jiná\nna dvou řádcích“\n")},
        Case{"typography_crlf", "typografie", "k vodě\r\nv lese\r\n", nb("k~vodě\r\nv~lese\r\n")},
        // An indented signature line: no dash after a blank, no space taken
        // from before the question mark.
        Case{"typography_indented_line", "typografie", "Věta .\n\t\t-- ?\n", "Věta.\n-- ?\n"},
        Case{"numbers", "cisla-a-data", "12.5.2024\n1234567\r\n", nb("12.~5. 2024\n1~234~567\r\n")},
        // At most one blank line between paragraphs; the last line end stays.
        Case{"html_lf", "html-na-text", "<p>první\n  řádek</p>\n\n\n<p>druhý &scaron;</p>  \n",
             "první\nřádek\n\ndruhý š\n"},
        Case{"html_crlf", "html-na-text", "<p>a</p>\r\n<p>b</p>\r\n", "a\r\nb\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
