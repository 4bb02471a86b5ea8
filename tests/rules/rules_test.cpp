// The installed rule sets (rules/*.pravidla), run by the built program: each on
// its sample document against the expected output, byte for byte, and on
// small fixtures for the places where a plausible rule goes wrong. Also the
// shape of the files themselves, since a mistake there (a replacement that is
// only blanks) silently shifts every later rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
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

// Under prepis <set>.vystup.txt, under prepis-radky <set>.vystup-radky.txt.
TEST_P(RuleFileTest, SampleGivesTheExpectedOutput) {
    const std::string sample = samplePath(GetParam());
    ASSERT_NE(sample, "") << "no sample document for " << GetParam();
    for (const auto& [program, expected] : {std::pair{prepisBinary(), ".vystup.txt"},
                                            std::pair{radkyBinary(), ".vystup-radky.txt"}}) {
        const Outcome r = runSet(GetParam(), sample, program);
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_EQ(r.err, "") << program;
        EXPECT_EQ(r.output, readFile(samplesDir + "/" + GetParam() + expected)) << program;
    }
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

// A failure names the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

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
        // Only runs of spaces between words: the first line's indentation
        // and a tab stay.
        Case{"runs_of_blanks", "typografie", "  a  b\tc ,  d  ", nb("  a~b\tc, d")},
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

// Code, identifiers and numbers that are no amounts stay as they are, and the
// structure survives; each of these once came out damaged.
INSTANTIATE_TEST_SUITE_P(
    LeftAlone, RuleCaseTest,
    ::testing::Values(
        Case{"script_holding_a_comment_opener", "html-na-text",
             "<script>var s=\"<!--\";</script><p>Důležitý text</p><!-- konec -->", "Důležitý text"},
        Case{"comment_holding_a_script", "html-na-text",
             "<!-- <script> -->a<!-- </script> --><p>b</p>", "a b"},
        Case{"summary_and_options_apart", "html-na-text",
             "<details><summary>Více</summary>Text</details><select><option>Jedna<option>Dvě</select>",
             "Více Text Jedna Dvě"},
        Case{"pre_keeps_its_spaces", "html-na-text", "<p>a  b</p><pre class=x>x  =  1;</pre>", "a b x  =  1;"},
        Case{"cells_apart", "html-na-text", "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>",
             "a b c"},
        // A page's literal backslash-n is text, not a line break.
        Case{"backslash_n_in_code", "html-na-text", "<p><code>printf(\"a\\n\");</code></p>",
             "printf(\"a\\n\");"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Under both programs alike ---------------------------------------------------

class EitherProgramTest : public ::testing::TestWithParam<Case> {};

// The inputs hold no line feed, so both programs see the same text.
TEST_P(EitherProgramTest, Rewrites) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string input = dir.write("dokument.txt", c.input);
    for (const std::string& program : {prepisBinary(), radkyBinary()}) {
        const Outcome r = runSet(c.set, input, program);
        ASSERT_EQ(r.status, 0) << program << ": " << r.err;
        EXPECT_EQ(r.output, c.expected) << program;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, EitherProgramTest,
    ::testing::Values(
        Case{"url_with_numbers", "cisla-a-data", "https://example.cz/clanek/123456?id=654321&p=123456#a123456",
             "https://example.cz/clanek/123456?id=654321&p=123456#a123456"},
        Case{"file_name", "cisla-a-data", "foto-123456.png a foto_123456.jpg",
             "foto-123456.png a foto_123456.jpg"},
        Case{"colour", "cisla-a-data", "barva #123456;", "barva #123456;"},
        Case{"bug_number", "cisla-a-data", "Bug #162395", "Bug #162395"},
        Case{"assignment", "cisla-a-data", "timeout = 30000, limit=250000, x == 123456, n < 100000",
             "timeout = 30000, limit=250000, x == 123456, n < 100000"},
        Case{"isbn", "cisla-a-data", "ISBN 1-59059-587-4, ISBN 978-80-7169-860-1",
             "ISBN 1-59059-587-4, ISBN 978-80-7169-860-1"},
        Case{"zip_code", "cisla-a-data", "MA 02111-1307", "MA 02111-1307"},
        Case{"zip_code_is_no_range", "typografie", "MA 02111-1307", "MA 02111-1307"},
        Case{"version_and_decimal_point", "cisla-a-data", "verze 12345.6789, soubor 123456.txt",
             "verze 12345.6789, soubor 123456.txt"},
        // A number whose first group starts with 0 is no amount: three numbers here.
        Case{"first_group_with_zero", "cisla-a-data", "rgb(0 102 255), (0 102 255), 012345",
             "rgb(0 102 255), (0 102 255), 012345"},
        Case{"range_in_a_url", "typografie", "https://example.cz/?strana=1-2&x=3-4", "https://example.cz/?strana=1-2&x=3-4"},
        // Amounts in prose are still grouped, after the signs and brackets
        // that may stand before them.
        Case{"amounts_in_prose", "cisla-a-data",
             "Cena: 123456 Kč, (12345), „1234567“, -12345 a +12345. Celkem 250000 Kč.",
             nb("Cena: 123~456 Kč, (12~345), „1~234~567“, -12~345 a +12~345. Celkem 250~000 Kč.")},
        // The dash's no-break space no longer keeps the unit's from it.
        Case{"unit_before_a_dash", "typografie", "Cena 500 Kč - levné.", nb("Cena 500~Kč~– levné.")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Entities, EitherProgramTest,
    ::testing::Values(
        Case{"reported_forms", "html-na-text",
             "&#039;&#0160;&#034;&raquo; &laquo; &deg; &times; &reg; &trade; &bull; &middot; &uuml; &ouml; &AMP;",
             nb("'~\"» « ° × ® ™ • · ü ö &")},
        Case{"upper_case_names", "html-na-text", "&LT;&GT;&QUOT;&COPY;&REG;&AMP;lt;", "<>\"©®&lt;"},
        // The Windows range that browsers read as cp1250's neighbour cp1252.
        Case{"windows_range", "html-na-text", "&#150;&#151;&#132;&#147;&#133;&#128;&#153;", "–—„“…€™"},
        Case{"ascii_by_number", "html-na-text", "&#106;&#x61;&#X6E;&#0097;&#x00040;&#64;&#91;&#93;", "jana@@[]"})
    ,
    [](const auto& info) { return std::string(info.param.name); });

// --- Entities: every numeric form of the decoded ranges ---------------------------

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string hexDigits(unsigned n, bool upper) {
    char buf[16];
    std::snprintf(buf, sizeof buf, upper ? "%X" : "%x", n);
    return buf;
}

// Each number in its four written forms (decimal, decimal with zeros, hex in
// small and capital letters with zeros), between bars: the expected text is
// made by an encoder of its own, not read from the rules.
TEST(EntityTest, EveryNumberOfTheDecodedRanges) {
    // The range 128-159 as browsers read it (Windows-1252); the numbers
    // missing there stay as written.
    const std::map<unsigned, char32_t> windows = {
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
        {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
        {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
        {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
        {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}};
    std::vector<unsigned> numbers;
    for (unsigned n = 0x20; n < 0x7F; ++n) numbers.push_back(n);
    for (unsigned n = 0x80; n < 0x100; ++n) numbers.push_back(n);
    for (unsigned n = 0x2000; n < 0x2070; ++n) numbers.push_back(n);
    std::string input = "|";
    std::string expected = "|";
    for (unsigned n : numbers) {
        const std::vector<std::string> forms = {"&#" + std::to_string(n) + ";", "&#00" + std::to_string(n) + ";",
                                                "&#x0" + hexDigits(n, false) + ";",
                                                "&#X" + hexDigits(n, true) + ";"};
        std::string decoded;
        if (n == 0x20) {
            decoded = " ";
        } else if (n == 0xAD) {
            decoded = "";  // the soft hyphen is deleted
        } else if (n >= 0x80 && n < 0xA0) {
            const auto w = windows.find(n);
            decoded = w == windows.end() ? "" : utf8(w->second);
        } else {
            decoded = utf8(n);
        }
        for (const std::string& form : forms) {
            input += form + "|";
            expected += (decoded.empty() && n != 0xAD ? form : decoded) + "|";
        }
    }
    TempDir dir;
    const Outcome r = runSet("html-na-text", dir.write("entity.html", input));
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared number by number, so that a failure names the entity.
    std::size_t at = 0;
    std::size_t want = 0;
    for (unsigned n : numbers) {
        for (int form = 0; form < 4; ++form) {
            const std::size_t gotEnd = r.output.find('|', at + 1 + (n == '|' ? 1 : 0));
            const std::size_t wantEnd = expected.find('|', want + 1 + (n == '|' ? 1 : 0));
            ASSERT_NE(gotEnd, std::string::npos) << n;
            EXPECT_EQ(r.output.substr(at, gotEnd - at), expected.substr(want, wantEnd - want))
                << "number " << n << ", form " << form;
            at = gotEnd;
            want = wantEnd;
        }
    }
    EXPECT_EQ(r.output, expected);
}

// The named entities the set lists, in small and, where HTML has them,
// capital letters.
TEST(EntityTest, NamedEntities) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"nbsp", "\xC2\xA0"}, {"amp", "&"}, {"AMP", "&"}, {"lt", "<"}, {"LT", "<"}, {"gt", ">"}, {"GT", ">"},
        {"quot", "\""}, {"QUOT", "\""}, {"apos", "'"}, {"copy", "©"}, {"COPY", "©"}, {"reg", "®"},
        {"REG", "®"}, {"trade", "™"}, {"euro", "€"}, {"deg", "°"}, {"times", "×"}, {"divide", "÷"},
        {"plusmn", "±"}, {"minus", "−"}, {"sect", "§"}, {"para", "¶"}, {"middot", "·"}, {"bull", "•"},
        {"hellip", "…"}, {"ndash", "–"}, {"mdash", "—"}, {"bdquo", "„"}, {"ldquo", "“"}, {"rdquo", "”"},
        {"sbquo", "‚"}, {"lsquo", "‘"}, {"rsquo", "’"}, {"laquo", "«"}, {"raquo", "»"}, {"lsaquo", "‹"},
        {"rsaquo", "›"}, {"prime", "′"}, {"permil", "‰"}, {"dagger", "†"}, {"le", "≤"}, {"ge", "≥"},
        {"ne", "≠"}, {"infin", "∞"}, {"asymp", "≈"}, {"larr", "←"}, {"rarr", "→"}, {"uarr", "↑"},
        {"darr", "↓"}, {"harr", "↔"}, {"uuml", "ü"}, {"ouml", "ö"}, {"auml", "ä"}, {"Uuml", "Ü"},
        {"szlig", "ß"}, {"ocirc", "ô"}, {"aacute", "á"}, {"Aacute", "Á"}, {"eacute", "é"}, {"iacute", "í"},
        {"oacute", "ó"}, {"uacute", "ú"}, {"yacute", "ý"}, {"ecaron", "ě"}, {"Ecaron", "Ě"},
        {"scaron", "š"}, {"Scaron", "Š"}, {"ccaron", "č"}, {"Ccaron", "Č"}, {"rcaron", "ř"},
        {"Rcaron", "Ř"}, {"zcaron", "ž"}, {"Zcaron", "Ž"}, {"dcaron", "ď"}, {"tcaron", "ť"},
        {"ncaron", "ň"}, {"uring", "ů"}, {"Uring", "Ů"}, {"lcaron", "ľ"}, {"lacute", "ĺ"},
        {"racute", "ŕ"}, {"frac12", "½"}, {"sup2", "²"}, {"micro", "µ"}, {"iexcl", "¡"}};
    std::string input;
    std::string expected;
    for (const auto& [name, text] : names) {
        input += "&" + name + ";|";
        expected += text + "|";
    }
    // A decoded character is not read again as part of an entity, and
    // names nobody knows stay.
    input += "&amp;lt;|&#38;#60;|&&#35;60;|&amp&#59;|&nonsense;|&lt|& x;";
    expected += "&lt;|&#60;|&#60;|&amp;|&nonsense;|&lt|& x;";
    TempDir dir;
    const Outcome r = runSet("html-na-text", dir.write("names.html", input));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.output, expected);
}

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
             nb("Jde k~vodě \na~v~lese.\n\n\"Citace\n\npřes odstavec\" a~„jiná\nna dvou řádcích“\n")},
        Case{"typography_crlf", "typografie", "k vodě\r\nv lese\r\n", nb("k~vodě\r\nv~lese\r\n")},
        // An indented signature line: no dash after a blank, no space taken
        // from before the question mark, the tabs kept.
        Case{"typography_indented_line", "typografie", "Věta .\n\t\t-- ?\n", "Věta.\n\t\t-- ?\n"},
        Case{"numbers", "cisla-a-data", "12.5.2024\n1234567\r\n", nb("12.~5. 2024\n1~234~567\r\n")},
        // A source line end inside a paragraph is a space; paragraphs are
        // apart by one blank line, and the text ends with a line end.
        Case{"html_lf", "html-na-text", "<p>první\n  řádek</p>\n\n\n<p>druhý &scaron;</p>  \n",
             "první řádek\n\ndruhý š\n"},
        // The text is written with LF line ends.
        Case{"html_crlf", "html-na-text", "<p>a</p>\r\n<p>b\r\nc</p>\r\n", "a\n\nb c\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Layout and structure with the lines kept: indentation, tabs, line-end
// spaces and drawn boxes stay; HTML's blocks become lines.
INSTANTIATE_TEST_SUITE_P(
    Layout, LinesKeptTest,
    ::testing::Values(
        Case{"indented_list", "typografie", "Nákup:\n    - sýr\n    - chléb\n\tkód\n",
             "Nákup:\n    - sýr\n    - chléb\n\tkód\n"},
        Case{"signature_after_tabs", "typografie", "Díky.\n\t\t-- Jana\n", "Díky.\n\t\t-- Jana\n"},
        Case{"markdown_line_break", "typografie", "první řádek  \ndruhý\n", "první řádek  \ndruhý\n"},
        Case{"runs_between_words", "typografie", "    Šel   jsem  do lesa ,  kde  \n",
             "    Šel jsem do lesa, kde  \n"},
        Case{"aligned_box", "typografie",
             "+------------------------+\n"
             "| Sraz:   sobota  9 h    |\n"
             "| Místo:  u jezu ( dole )|\n"
             "+------------------------+\n"
             "┌──────┐\n│ a  b │\n└──────┘\n",
             nb("+------------------------+\n"
                "| Sraz:   sobota  9~h    |\n"
                "| Místo:  u~jezu ( dole )|\n"
                "+------------------------+\n"
                "┌──────┐\n│ a~ b │\n└──────┘\n")},
        Case{"html_paragraphs", "html-na-text", "<p>a</p><p>b</p>", "a\n\nb\n"},
        Case{"html_lines", "html-na-text",
             "a<br>b<br/><br>c<ul><li>d</li><li>e</ul><table><tr><td>f</td><td>g</td></tr>"
             "<tr><td></td><td>h</td></tr></table><h2>N</h2><div>x</div><div>y</div>",
             "a\nb\n\nc\n\nd\ne\n\nf\tg\n\th\n\nN\n\nx\ny\n"},
        Case{"html_pre", "html-na-text",
             "<p>Kód:</p>\n<PRE class=\"c\">\nint main() {\n    return  <b>0</b>;\t// &lt;0&gt;\n}\n</PRE>\n<p>konec</p>\n",
             "Kód:\n\nint main() {\n    return  0;\t// <0>\n}\n\nkonec\n"},
        Case{"html_source_line_feeds_are_spaces", "html-na-text", "<p>jedna\n  dvě</p>\n\n\n<p>tři</p>\n",
             "jedna dvě\n\ntři\n"},
        Case{"html_script_holding_a_comment_opener", "html-na-text",
             "<script>var s=\"<!--\";</script><p>Důležitý text</p><!-- konec -->", "Důležitý text\n"},
        Case{"html_summary_and_options", "html-na-text",
             "<details><summary>Více</summary>Text</details><select><option>Jedna<option>Dvě</select>",
             "Více\nText\nJedna\nDvě\n"},
        Case{"html_backslash_n_in_code", "html-na-text", "<p><code>printf(\"&lt;\\n&gt;\");</code></p>",
             "printf(\"<\\n>\");\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
