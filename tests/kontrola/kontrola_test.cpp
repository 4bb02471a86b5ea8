// prepis-kontrola end to end: each error and warning on the smallest rules
// file that shows it (and none on the shipped rule sets), the preview with
// exact counts, the options and the exit status.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "support/files.h"

namespace {

using testing_support::kontrolaBinary;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;

// Runs the checker with these arguments; the result carries its exit status, standard output and
// standard error, and the termination signal where the tests check it.
RunResult kontrola(const std::vector<std::string>& args) {
    return testing_support::run(kontrolaBinary(), args);
}

// Splits at each '\n'. A final newline adds no empty element, and a last line without one is kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// --- Findings --------------------------------------------------------------------

struct FindingCase {
    const char* name;
    // The whole rules file, written as r.txt: pairs of lines are a pattern and its replacement,
    // and '#' lines are comments.
    std::string rules;
    // The findings, each "LINE: kind: start of the text", in the order printed.
    std::vector<std::string> findings;
    // 1 where any finding is an error (chyba), otherwise 0, even with warnings.
    int status;
};

class FindingTest : public ::testing::TestWithParam<FindingCase> {};

// Only the start of each printed finding is compared, so a case may give just enough text to tell
// its findings apart; their count and order must match exactly.
TEST_P(FindingTest, ReportsExactlyTheseFindings) {
    const FindingCase& c = GetParam();
    TempDir dir;
    const std::string rules = dir.write("r.txt", c.rules);
    RunResult r = kontrola({rules});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> got = lines(r.out);
    // A clean file still prints its summary line.
    ASSERT_FALSE(got.empty());
    got.pop_back();  // the summary
    ASSERT_EQ(got.size(), c.findings.size()) << r.out;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Each printed finding starts with the rules path, a colon and the line number.
        const std::string expected = rules + ":" + c.findings[i];
        EXPECT_EQ(got[i].substr(0, expected.size()), expected) << r.out;
    }
}

// The case names become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FindingTest,
    ::testing::Values(
        FindingCase{"clean", "# komentář\n()x+\n$1\n\n\"([^\"]*)\"\n„$1“\r\n", {}, 0},
        // Every invalid pattern, not only the first, with prepis's reasons.
        FindingCase{"every_invalid_pattern",
                    "(a\nx\n[z-a]\ny\n(?<=a)b\nz\n\\p{L}\nq\nok\nfine\n",
                    {"1: chyba: neplatný regulární výraz: neuzavřená kulatá závorka",
                     "3: chyba: neplatný regulární výraz: neplatný rozsah znaků",
                     "5: chyba: neplatný regulární výraz: pohled zpět",
                     "7: chyba: neplatný regulární výraz: třídy znaků Unicode jako \\p{L}"},
                    1},
        FindingCase{"letter_in_brackets", "[á-ž]+\nx\n[abá]\nX\n[^\\xA0\\x80-\\xFF]\nY\n",
                    {"1: varování: [á-ž] bere jednotlivé bajty, ne znaky mimo ASCII (á, ž)",
                     "3: varování: [abá] bere jednotlivé bajty, ne znaky mimo ASCII (á): nahrazení "
                     "rozdělí písmeno a vznikne neplatné UTF-8; místo toho zapište (?:[ab]|á)"},
                    0},
        FindingCase{"sed_group_in_replacement", "(a)(b)\n\\2\\1\n",
                    {"2: varování: náhrada obsahuje \\2, které se zapíše doslova"}, 0},
        // The blank line was meant as an empty replacement: "b" became the
        // replacement of "a", and the pairs after it shifted.
        FindingCase{"blank_line_instead_of_a_replacement", "a\n\n[0-9]+\n$1 Kč\nx\ny\n",
                    {"3: varování: mezi vzorem na řádku 1 a touto náhradou je prázdný řádek",
                     "3: varování: náhrada vypadá jako vzor ([0-9]+): nechybí náhrada vzoru na řádku 1?",
                     "4: varování: vzor obsahuje $1, jak se píše v náhradě",
                     "6: varování: vzor na konci souboru nemá náhradu"},
                    0},
        FindingCase{"replacement_with_pattern_syntax", "a\n\\s+\nb\n(?:x|y)\nc\n.*\nd\n[^\"]\n",
                    {"2: varování: náhrada vypadá jako vzor (\\s+)",
                     "4: varování: náhrada vypadá jako vzor ((?:)",
                     "6: varování: náhrada vypadá jako vzor (.*)",
                     "8: varování: náhrada vypadá jako vzor ([^\"])"},
                    0},
        // Replacements that only look a little like patterns are left alone:
        // words and ranges in brackets, lone class escapes, markup.
        FindingCase{"plain_replacements", "(a)\n[$1] $$ (1) 5 + 3 $&.\nb\nNe? Ano!\nc\n\\textbf{x}\n",
                    {}, 0},
        FindingCase{"text_that_looks_a_little_like_a_pattern",
                    "a\n[e-mail skryt]\nb\n[a-z]\nc\n\\d\nd\n\\(x\\) \\[y\\]\ne\n\\begin{itemize} (viz [1])\n",
                    {}, 0},
        FindingCase{"negated_class_or_repeat_still_warns", "a\n[0-9]{2}\nb\n\\w*\nc\n(x)+\n",
                    {"2: varování: náhrada vypadá jako vzor ([0-9]{)", "4: varování: náhrada vypadá jako vzor (\\w*)",
                     "6: varování: náhrada vypadá jako vzor ()+)"},
                    0},
        // Repeats of repeats: what they mean here.
        FindingCase{"stacked_repeats", "xa**\nb\na{2}{3}\nc\n(?:a{2})*x\nd\n\\d+?*x\ne\n[*]+\nf\n",
                    {"1: poznámka: a** je opakování opakování, které jiné programy odmítají; tady se čte jako "
                     "(?:a*)*, tedy totéž co a*",
                     "3: poznámka: a{2}{3} je opakování opakování, které jiné programy odmítají; tady se čte "
                     "jako (?:a{2}){3}, tedy totéž co a{6}",
                     "7: poznámka: \\d+?* je opakování opakování, které jiné programy odmítají; tady se čte "
                     "jako (?:\\d+?)*"},
                    0},
        FindingCase{"empty_file", "", {"1: varování: soubor je prázdný: není v něm žádné pravidlo"}, 0},
        FindingCase{"only_comments", "# x\n\n#!\n",
                    {"1: varování: v souboru není žádné pravidlo (vzor a za ním náhrada)"}, 0},
        // The directive: read at the top, its words checked.
        FindingCase{"directive", "# sada\n#!prepis escapes\na\n\\n\\t\\\\\n",
                    {"2: varování: prepis tento řádek přeskočí jako komentář: escapes (\\n, \\t a \\\\ v "
                     "náhradách znamenají konec řádku, tabulátor a zpětné lomítko) platí jen v prepis-radky"},
                    0},
        FindingCase{"directive_with_an_unknown_word", "#!prepis nahlas escapes\na\nb\n",
                    {"1: chyba: neznámé slovo nahlas v řádku #!prepis; známá slova: escapes, unicode",
                     "1: varování: prepis tento řádek přeskočí jako komentář: escapes"},
                    1},
        // Syntax the Unicode mode alone knows, checked in that mode.
        FindingCase{"unicode_syntax_in_its_mode", "#!prepis unicode\n(?i)praha\nx\n\\p{Lu}+\ny\n(?i:č)*\nz\n",
                    {"1: varování: prepis tento řádek přeskočí jako komentář: unicode",
                     "6: varování: vzor může najít prázdný text"},
                    0},
        FindingCase{"directive_without_words", "#!prepis\na\nb\n",
                    {"1: varování: řádek #!prepis neobsahuje žádné slovo"}, 0},
        FindingCase{"directive_below_a_rule", "a\nb\n#!prepis escapes\nc\n\\n\n",
                    {"3: varování: řádek #!prepis platí jen na začátku souboru",
                     "5: varování: náhrada obsahuje \\n, které se zapíše doslova (zpětné lomítko a n); konec řádku "
                     "do náhrady zapíše prepis-radky s řádkem #!prepis escapes"},
                    0},
        // In the escapes mode an escape it does not know is written as it
        // stands; without it, \n and \t are (but not \newline).
        FindingCase{"unknown_escapes", "#!prepis escapes\na\n\\r\\q\\n\\\\\\r\n",
                    {"1: varování: prepis tento řádek", "3: varování: náhrada obsahuje \\r, které režim escapes nezná",
                     "3: varování: náhrada obsahuje \\q, které režim escapes nezná"},
                    0},
        FindingCase{"line_escapes_without_the_mode", "(a)\n$1\\t\nb\n\\newline \\\\n\n",
                    {"2: varování: náhrada obsahuje \\t, které se zapíše doslova (zpětné lomítko a t); tabulátor"},
                    0},
        FindingCase{"lone_last_pattern", "a\nb\nc\r\n", {"3: varování: vzor na konci souboru"}, 0},
        // The mark makes the comment a pattern, so the pairs shift.
        FindingCase{"byte_order_mark", "\xEF\xBB\xBF# komentář\na\nb\n",
                    {"1: varování: soubor začíná znakem BOM", "3: varování: vzor na konci souboru"},
                    0},
        FindingCase{"can_match_empty", "x*\ny\n(?=a)\nb\na|\nc\n^\nd\n()x+\n$1\n",
                    {"1: varování: vzor může najít prázdný text", "3: varování: vzor může najít",
                     "5: varování: vzor může najít", "7: varování: vzor může najít"},
                    0},
        FindingCase{"missing_group", "(a)\n$2\na\n$1\n(a)\n$10\n(a)(b)\n$2$1$$3$&$0\n",
                    {"2: varování: náhrada odkazuje na skupinu $2, ale vzor má jen 1 skupinu",
                     "4: varování: náhrada odkazuje na skupinu $1, ale vzor nemá žádnou skupinu",
                     "6: varování: náhrada odkazuje na skupinu $10, ale vzor má jen 1 skupinu; vloží "
                     "se prázdný text (dvě číslice se čtou vždy: $10 je skupina 10; skupinu 1 a za ní "
                     "číslici 0 zapište $010)"},
                    0},
        FindingCase{"backreference", "(a)\\1\nb\n(a)\\\\1\nc\n",
                    {"1: varování: vzor se zpětným odkazem"}, 0},
        FindingCase{"repeated_rule", "a\nb\n# znovu\na\nb\na\nc\na\nb\n",
                    {"4: varování: stejné pravidlo (vzor i náhrada) už je na řádku 1",
                     "8: varování: stejné pravidlo (vzor i náhrada) už je na řádku 1"},
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Encodings: the warning and a command that works --------------------------

TEST(EncodingTest, AFileNotInUtf8IsNamedWithACommandThatConvertsIt) {
    // One rules file in each foreign encoding; findings is how many finding lines are expected
    // before the summary.
    struct Case {
        const char* name;
        std::string bytes;
        std::string warning;  // the start of the finding
        std::size_t findings;
    };
    // The same rules in three encodings; the UTF-8 text is what converting either single-byte
    // version must give.
    const std::string utf8 = "# Převody\nž\nz\nč\nc\n";
    const std::string cp1250 = "# P\xF8" "evody\n\x9E\nz\n\xE8\nc\n";
    const std::string iso = "# P\xF8" "evody\n\xBE\nz\n\xE8\nc\n";
    std::string utf16;
    // UTF-16LE without a mark: each ASCII byte followed by a NUL, which is correct only for ASCII
    // text. The utf16_mark case puts the little-endian mark in front of it.
    for (char c : std::string("# x\nz\nc\n")) utf16 += std::string{c, '\0'};
    for (const Case& c : std::vector<Case>{
             {"cp1250", cp1250, "1: varování: soubor není v UTF-8 (bajt \\xF8 na tomto řádku nepatří k žádnému znaku "
                                "UTF-8), nejspíš je v kódování windows-1250 (cp1250);", 1},
             {"iso", iso, "1: varování: soubor není v UTF-8 (bajt \\xF8 na tomto řádku nepatří k žádnému znaku "
                          "UTF-8), nejspíš je v kódování ISO-8859-2 (latin2);", 1},
             {"utf16_mark", "\xFF\xFE" + utf16, "1: varování: soubor je v kódování UTF-16LE (začíná BOM FF FE), ne v "
                                                "UTF-8: prepis ho čte po bajtech", 1},
             {"utf16", utf16, "1: varování: soubor je v kódování UTF-16LE (bez BOM: každý druhý bajt je nula)", 1}}) {
        TempDir dir;
        // The space in the name checks that the printed command quotes the paths for the shell.
        const std::string rules = dir.write("moje pravidla.txt", c.bytes);
        RunResult r = kontrola({rules});
        EXPECT_EQ(r.status, 0) << c.name;
        const auto got = lines(r.out);
        // Each case expects its findings plus the summary line.
        ASSERT_EQ(got.size(), c.findings + 1) << c.name << "\n" << r.out;
        // rfind at position 0 tests that the line begins with the path and the expected warning.
        EXPECT_EQ(got[0].rfind(rules + ":" + c.warning, 0), 0u) << got[0];
        // The command at the end of the warning, run as it stands, makes the
        // file's UTF-8 twin beside it and leaves the file as it was.
        const std::size_t at = got[0].find("Převeďte ho příkazem ");
        ASSERT_NE(at, std::string::npos) << got[0];
        // The command is everything after the phrase, up to the end of the line.
        const std::string command = got[0].substr(at + std::string("Převeďte ho příkazem ").size());
        // Without iconv the warning is still checked; only running the command is skipped.
        if (!std::filesystem::exists("/usr/bin/iconv")) continue;
        // Run through sh exactly as it was printed, as a user would paste it.
        RunResult converted = testing_support::run("/bin/sh", {"-c", command});
        ASSERT_EQ(converted.status, 0) << command << ": " << converted.err;
        // The UTF-16 cases hold only the ASCII rules, so their converted copy is that ASCII text.
        const std::string expected = std::string(c.name).rfind("utf16", 0) == 0 ? "# x\nz\nc\n" : utf8;
        // The converted copy's name puts -utf8 before the extension, beside the original.
        EXPECT_EQ(readFile(dir.file("moje pravidla-utf8.txt")), expected) << command;
        // Converting must not touch the source file.
        EXPECT_EQ(readFile(rules), c.bytes);
    }
}

// 2.txt holds "(a"→b, an invalid pattern; x*→y, which can match empty; z→w; and q with no
// replacement. That makes three rules, one error and two warnings. Its three findings print
// between the two summaries, five lines in all.
TEST(SummaryTest, CountsRulesErrorsAndWarningsPerFile) {
    TempDir dir;
    const std::string one = dir.write("1.txt", "a\nb\n");
    const std::string two = dir.write("2.txt", "(a\nb\nx*\ny\nz\nw\nq\n");
    RunResult r = kontrola({one, two});
    // The error in the second file sets the status for the whole run.
    EXPECT_EQ(r.status, 1);
    const auto got = lines(r.out);
    ASSERT_EQ(got.size(), 5u) << r.out;
    EXPECT_EQ(got[0], one + ": 1 pravidlo, 0 chyb, 0 varování");
    EXPECT_EQ(got[4], two + ": 3 pravidla, 1 chyba, 2 varování");
}

// The shipped rule sets give no finding but the one every #!prepis line
// gets: that prepis itself skips it.
TEST(SummaryTest, ShippedRuleSetsAreClean) {
    // PREPIS_RULES_DIR names the directory of shipped sets; only files ending in .pravidla are
    // checked.
    for (const auto& entry : std::filesystem::directory_iterator(PREPIS_RULES_DIR)) {
        if (entry.path().extension() != ".pravidla") continue;
        RunResult r = kontrola({entry.path().string()});
        EXPECT_EQ(r.status, 0) << r.out;
        const auto got = lines(r.out);
        ASSERT_FALSE(got.empty());
        for (std::size_t i = 0; i + 1 < got.size(); ++i) {
            EXPECT_NE(got[i].find(":1: varování: prepis tento řádek přeskočí jako komentář: escapes"),
                      std::string::npos)
                << got[i];
        }
    }
}

// --- Files and options -----------------------------------------------------------

TEST(CommandLineTest, FileFailuresGiveTheReasonAndTheOtherFilesAreStillChecked) {
    TempDir dir;
    const std::string good = dir.write("r.txt", "a\nb\n");
    // The missing file comes first, so the good file is checked after a failure.
    RunResult r = kontrola({dir.file("none.txt"), good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Soubor „" + dir.file("none.txt") + "“ nelze otevřít: soubor neexistuje.\n");
    // Standard output holds only the good file's summary; the reason for the failure goes to
    // standard error.
    EXPECT_EQ(r.out, good + ": 1 pravidlo, 0 chyb, 0 varování\n");
}

TEST(CommandLineTest, RulesFromStandardInput) {
    // With "-" the rules come from standard input, and findings name "-" as the file; \1 in a
    // replacement draws the warning that it is written literally.
    RunResult r = testing_support::runWithInput(kontrolaBinary(), {"-"}, "a\n\\1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.out).at(0).rfind("-:2: varování: náhrada obsahuje \\1", 0), 0u) << r.out;
}

TEST(CommandLineTest, HelpVersionAndWrongUse) {
    RunResult help = kontrola({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only the start of the help text and of the version line is fixed.
    EXPECT_EQ(help.out.rfind("Použití: prepis-kontrola PRAVIDLA... [--plan] [--dokument VSTUP [--radky] "
                             "[--html ZPRÁVA]]",
                             0),
              0u);
    RunResult version = kontrola({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("prepis-kontrola ", 0), 0u);

    struct Wrong {
        std::vector<std::string> args;
        std::string message;
    };
    // The case with an empty message gives "-" both as rules and as document, and expects a
    // different error that lacks the pointer to --help.
    for (const Wrong& w : {Wrong{{}, "Zadejte aspoň jeden soubor s pravidly."},
                           Wrong{{"r.txt", "--dokument"}, "Za volbou --dokument chybí cesta k dokumentu."},
                           Wrong{{"-x", "r.txt"}, "Neznámá volba -x."},
                           Wrong{{"r.txt", "--html", "z.html"}, "Volba --html patří k náhledu: zadejte i --dokument."},
                           Wrong{{"r.txt", "--dokument", "d.txt", "--html", "-"},
                                 "Za volbou --html zadejte cestu k souboru se zprávou."},
                           Wrong{{"r.txt", "--dokument", "d.txt", "--html"}, "Za volbou --html chybí cesta ke zprávě."},
                           Wrong{{"-", "--dokument", "-"}, ""}}) {
        RunResult r = kontrola(w.args);
        // Every wrong use exits with 1 and writes nothing to standard output.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (w.message.empty()) {
            EXPECT_EQ(r.err, "Chyba: Standardní vstup (-) lze přečíst jen jednou.\n");
        } else {
            EXPECT_EQ(r.err, "Chyba: " + w.message + " Nápovědu vypíše prepis-kontrola --help.\n");
        }
    }
}

// --- Preview ---------------------------------------------------------------------

// The timings vary; everything else is exact.
std::string withoutTimes(const std::string& out) {
    // Times print with a decimal comma, for example 0,4 ms, and each becomes "T ms" so the rest
    // can be compared exactly.
    return std::regex_replace(out, std::regex("[0-9]+,[0-9] ms"), "T ms");
}

TEST(PreviewTest, CountsAndFirstChangesOfEachRuleAndNothingWritten) {
    TempDir dir;
    // The rules are a→A, (b+)→[$1], nic→NIC, a space-letter-space run whose last space becomes a
    // no-break space, and \s*$→!. That is five rules, and the last is warned about for matching
    // empty.
    const std::string rules = dir.write(
        "r.txt", "# a na A\na\nA\n(b+)\n[$1]\nnic\nNIC\n( )([kvsz]) \n$1$2\xC2\xA0\n\\s*$\n!\n");
    // Joined without line ends, the document is "ababb abxyz a v lese". The letter a sits at 0, 2,
    // 6 and 12, giving rule 2's four replacements: three are listed and one is counted.
    const std::string doc = dir.write("d.txt", "ab\nabb a\nbxyz a v lese\n");
    // Comparing the directory before and after shows that a preview writes no file.
    const auto before = snapshot(dir.path());
    RunResult r = kontrola({rules, "--dokument", doc});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
    // Each rule runs on the previous rule's result, so rule 4 sees the capital A's, and the total
    // is 4+3+0+1+1 = 9. Earlier changes show in brackets, ⍽ shows the no-break space, and a line
    // beginning with … has been cut at the front.
    EXPECT_EQ(withoutTimes(r.out),
              rules + ":10: varování: vzor může najít prázdný text: náhrada se pak vloží i tam, kde "
                      "vzor nic jiného nenajde, mezi znaky a na konec textu\n" +
                  rules + ": 5 pravidel, 0 chyb, 1 varování\n"
                          "\n"
                          "Náhled na dokumentu " + doc +
                  " (řádky spojené bez konců řádků, jako v prepis), nic se nezapisuje:\n" +
                  rules + ":2: 4 náhrady, T ms\n"
                          "    [a → A]babb abxyz a v lese\n"
                          "    ab[a → A]bb abxyz a v lese\n"
                          "    ababb [a → A]bxyz a v lese\n"
                          "    … a 1 další\n" +
                  rules + ":4: 3 náhrady, T ms\n"
                          "    A[b → [b]]Abb Abxyz A v lese\n"
                          "    AbA[bb → [bb]] Abxyz A v lese\n"
                          "    AbAbb A[b → [b]]xyz A v lese\n" +
                  rules + ":6: 0 náhrad, T ms\n" +
                  rules + ":8: 1 náhrada, T ms\n"
                          "    A[b]A[bb] A[b]xyz A[ v  →  v⍽]lese\n" +
                  rules + ":10: 1 náhrada, T ms\n"
                          "    …]A[bb] A[b]xyz A v⍽lese[ → !]\n"
                          "Celkem: 9 náhrad, T ms\n");
}

TEST(PreviewTest, WithLineFeedsKeptAndLongPartsShortened) {
    TempDir dir;
    // The rules are \n→| and x+→-. With --radky the line feeds stay in the text, so \n matches all
    // three line ends.
    const std::string rules = dir.write("r.txt", "\\n\n|\nx+\n-\n");
    // The last line holds a no-break space and then a lone 0xFF byte, which no UTF-8 character
    // contains.
    const std::string doc = dir.write("d.txt", "a\n" + std::string(100, 'x') + "\n\xC2\xA0\xFF\n");
    RunResult r = kontrola({rules, "--dokument", doc, "--radky"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto got = lines(withoutTimes(r.out));
    // The layout is fixed, so lines are checked by index.
    ASSERT_EQ(got.size(), 11u) << r.out;
    // The document holds a byte no UTF-8 has, so no rule is blamed for one.
    EXPECT_EQ(got[3], "(Dokument sám není celý v UTF-8, náhled proto nehlídá, zda pravidla rozdělí znak.)");
    EXPECT_EQ(got[4], rules + ":1: 3 náhrady, T ms");
    // A change line is cut after a fixed width and ends in ….
    EXPECT_EQ(got[5], "    a[\\n → |]xxxxxxxxxxxxxxxxxxxxxxxx…");
    EXPECT_EQ(got[8], rules + ":3: 1 náhrada, T ms");
    // The matched run of 100 x's shows its first and last 20 with … between them. The rest of the
    // line shows the earlier |'s, the no-break space as ⍽ and the 0xFF byte as \xFF.
    EXPECT_EQ(got[9], "    a|[" + std::string(20, 'x') + "…" + std::string(20, 'x') + " → -]|⍽\\xFF|");
}

TEST(PreviewTest, AnInvalidRuleIsLeftOutAndTheRunGoesOn) {
    TempDir dir;
    // The rules are a→b, then "(" as an invalid pattern, then b→c. On "aaa" the first rule gives
    // three b's, and the last, still run, turns them into three c's.
    const std::string rules = dir.write("r.txt", "a\nb\n(\nc\nb\nc\n");
    RunResult r = kontrola({rules, "--dokument", dir.write("d.txt", "aaa")});
    // The invalid rule makes the status 1 even though the preview completes.
    EXPECT_EQ(r.status, 1);
    const std::string out = withoutTimes(r.out);
    EXPECT_NE(out.find(rules + ":1: 3 náhrady, T ms\n"), std::string::npos) << out;
    // The first output for rule 3 is its error, not a count of replacements.
    EXPECT_EQ(out.find(rules + ":3: "), out.find(rules + ":3: chyba"));
    EXPECT_NE(out.find(rules + ":5: 3 náhrady, T ms\n"), std::string::npos) << out;
}

// --plan: every valid rule's line and pattern, then how it is searched for;
// with a document, the run-time switches that fired on it, per rule.
TEST(PlanTest, SaysHowEachRuleIsSearchedForAndWhatFiredOnTheDocument) {
    TempDir dir;
    // The rules are \bslovo\b→S, an invalid "(", \w+x→y and Q\d+[a-z]→-.
    const std::string rules = dir.write("r.txt", "\\bslovo\\b\nS\n(\n)\n\\w+x\ny\nQ\\d+[a-z]\n-\n");
    std::string doc;
    // These are 2000 copies of "Q1 a ": a Q every five bytes, always followed by a digit and then
    // a space, never a letter. Rule 7 therefore finds nothing while its fixed start keeps turning
    // up.
    for (int i = 0; i < 2000; ++i) doc += "Q1 a ";
    RunResult r = kontrola({rules, "--plan", "--dokument", dir.write("d.txt", doc)});
    EXPECT_EQ(r.status, 1) << "the invalid rule is an error";
    EXPECT_NE(r.out.find(rules + ":1: \\bslovo\\b\n    pevný řetězec „slovo“: hledá se přímo, bez automatu\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(rules + ":5: \\w+x\n    hledá se automatem bajt po bajtu: pravidlo nezačíná žádným "
                                 "pevným řetězcem\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(rules + ":3: ("), std::string::npos) << "an invalid rule has no plan";
    // Run-time notes appear only in the preview part, which starts at its heading.
    const std::string preview = withoutTimes(r.out.substr(r.out.find("Náhled")));
    EXPECT_NE(preview.find(rules + ":7: 0 náhrad, T ms\n    při hledání: předfiltr vzdán: místa přicházela "
                                   "příliš hustě, automat přeskakoval sám\n"),
              std::string::npos)
        << preview;
    // "slovo" never occurs in the document, so rule 1 gets no run-time note.
    EXPECT_EQ(preview.find(rules + ":1: 0 náhrad, T ms\n    při"), std::string::npos) << "nothing fired there";
}

}  // namespace

namespace {

// Nothing the checker prints can drive the terminal: the C0 controls, DEL
// and the C1 controls (U+009B is a whole control sequence introducer, as
// ESC [ is) come out as \xNN, from the document, the rules and the paths.
TEST(PrintedBytesTest, EveryControlByteIsEscaped) {
    TempDir dir;
    // The rules path carries ESC [2J and a two-byte C1 control; the rule wraps each x in brackets,
    // so the document's text is printed in a change line.
    const std::string rules = dir.write("r\x1b[2J\xc2\x9b.txt", "x\n[$&]\n");
    // The document holds a C1 control after the x, an ESC sequence, DEL and another C1 control.
    const std::string doc = dir.write("doc.txt", "ax\xc2\x9b" "31mb\x1b[0m\x7f\xc2\x85" "c\n");
    RunResult r = kontrola({rules, "--dokument", doc});
    EXPECT_EQ(r.status, 0) << r.err;
    // None of the raw bytes may reach the output.
    for (const char* raw : {"\x1b", "\xc2\x9b", "\x7f", "\xc2\x85"}) {
        EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
    }
    // Each byte is written as \xNN with upper-case hex, in paths as in document text.
    EXPECT_NE(r.out.find("r\\x1B[2J\\xC2\\x9B.txt:1: 1 náhrada"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[x → [x]]\\xC2\\x9B31mb\\x1B[0m\\x7F\\xC2\\x85c"), std::string::npos) << r.out;
}

// The report past the file size limit is a failed write, said on standard
// error, not a process ended by SIGXFSZ without a word.
TEST(PrintedBytesTest, AReportPastTheFileSizeLimitIsAFailedWrite) {
    TempDir dir;
    std::string rules;
    // Each pair is pattern \1 with replacement \1 and gets a warning, and each pair after the
    // first also repeats an earlier rule. The 400 lines give more report than the 4096-byte limit.
    for (int i = 0; i < 200; ++i) rules += "\\1\n\\1\n";  // a warning each, and a repeat
    testing_support::RunLimits limits;
    // The limit the error message calls ulimit -f, applied to the checker's process.
    limits.fileSize = 4096;
    RunResult r = testing_support::run(kontrolaBinary(), {dir.write("r.txt", rules)}, limits);
    // Signal 0 means the process ended by itself and was not killed by SIGXFSZ.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Na standardní výstup nelze zapsat: soubor by přesáhl největší dovolenou "
                     "velikost (ulimit -f).\n");
}

TEST(PreviewTest, ARuleThatCutsACharacterInTwoIsNamedWithThePlaceAndTheBytes) {
    TempDir dir;
    // The rules are a→A, (.)→[$1] and b→B. With --radky the second wraps every byte but the line
    // feeds, so the two bytes of č are wrapped apart.
    const std::string rules = dir.write("r.txt", "a\nA\n(.)\n[$1]\nb\nB\n");
    const std::string doc = dir.write("d.txt", "ab\nč\n");
    // A split character is a warning, not an error, so the status stays 0.
    RunResult r = kontrola({rules, "--dokument", doc, "--radky"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto got = lines(withoutTimes(r.out));
    const auto warning = std::find_if(got.begin(), got.end(),
                                      [](const std::string& l) { return l.find(": varování:") != std::string::npos; });
    ASSERT_NE(warning, got.end()) << r.out;
    EXPECT_EQ(*warning, rules + ":3: varování: pravidlo rozdělilo znak UTF-8: na bajtu 9 textu (řádek 2) jsou bajty, "
                                "které nejsou celým znakem: [A][b]\\n[\\xC4][\\x8D]\\n (\\xNN jsou ty bajty); další "
                                "pravidla se už nehlídají");
    // Only that rule is named.
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const std::string& l) { return l.find(": varování:") != std::string::npos; }),
              1);
}

// The directive and -e apply where prepis-radky would apply them.
TEST(PreviewTest, EscapesApplyWithTheLinesKept) {
    TempDir dir;
    // r.txt turns escapes on with its directive, so "," becomes a line feed. p.txt has no
    // directive; -e turns escapes on for it too, so ";" becomes a tab.
    const std::string rules = dir.write("r.txt", "#!prepis escapes\n,\n\\n\n");
    const std::string plain = dir.write("p.txt", ";\n\\t\n");
    const std::string doc = dir.write("d.txt", "a,b;c\n");
    RunResult kept = kontrola({rules, plain, "-e", "--dokument", doc, "--radky"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    // In the preview, a line feed written by a rule shows as \n.
    EXPECT_NE(kept.out.find("    a[, → \\n]b;c\\n\n"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("    a\\nb[; → \\t]c\\n\n"), std::string::npos) << kept.out;
    // Without --radky neither the directive nor -e applies, and a note says so. The replacement is
    // then a backslash and n, shown with the backslash doubled.
    RunResult joined = kontrola({rules, "--dokument", doc});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_NE(joined.out.find("(Řádky #!prepis a volby režimů (-e, -u) platí jen v prepis-radky, tedy v náhledu s --radky.)\n"),
              std::string::npos)
        << joined.out;
    EXPECT_NE(joined.out.find("    a[, → \\\\n]b;c\n"), std::string::npos) << joined.out;
}

// The Unicode mode's syntax is checked in that mode; the joined preview runs
// the rules over bytes, as prepis would, and says which it refuses.
TEST(PreviewTest, UnicodeModeRulesRunInTheirModeWithTheLinesKept) {
    TempDir dir;
    // The rules are (?i)praha→<$&> and \p{Lu}→_, both written in syntax that only the Unicode mode
    // accepts.
    const std::string rules = dir.write("r.txt", "#!prepis unicode\n(?i)praha\n<$&>\n\\p{Lu}\n_\n");
    const std::string doc = dir.write("d.txt", "Praha\n");
    RunResult kept = kontrola({rules, "--dokument", doc, "--radky"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    // With the lines kept both rules run in the Unicode mode: the case-insensitive match wraps
    // Praha, then its capital P becomes _.
    EXPECT_NE(kept.out.find("    [Praha → <Praha>]\\n\n"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("    <[P → _]raha>\\n\n"), std::string::npos) << kept.out;
    // In the joined preview rule 2 runs over bytes, as prepis would, makes no replacement and
    // gives the reason. This is not an error, so the status stays 0 and standard error stays
    // empty.
    RunResult joined = kontrola({rules, "--dokument", doc});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.err, "");
    EXPECT_NE(joined.out.find(":2: 0 náhrad"), std::string::npos) << joined.out;
    EXPECT_NE(joined.out.find("    tady vzor neplatí: přepínače jako (?i) nejsou podporovány"), std::string::npos)
        << joined.out;
}

// Runs prepis-kontrola on a terminal of its own; returns what it wrote there.
std::string onTerminal(const std::vector<std::string>& args, bool noColor) {
    int master = -1;
    // forkpty gives the child a pseudo-terminal as its standard streams; master is the parent's
    // end, from which everything the child writes is read.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return "<forkpty failed>";
    if (pid == 0) {
        // NO_COLOR is set or removed explicitly so the inherited environment cannot decide the
        // case.
        if (noColor) {
            ::setenv("NO_COLOR", "1", 1);
        } else {
            ::unsetenv("NO_COLOR");
        }
        // execv needs writable, null-terminated char pointers; the copies keep the strings alive
        // until the exec. Exit status 127 reports an exec that failed.
        std::vector<char*> argv;
        std::string program = kontrolaBinary();
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::string out;
    char buf[4096];
    // Reads until end of file or an error; an interrupted read is retried.
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has ended
        }
    }
    ::close(master);
    // The child is reaped; only its output is checked, not its status.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// Old text is shown red and new text green (ESC [31m, [32m, reset [0m), only on a terminal and
// only while NO_COLOR is unset.
TEST(PreviewTest, OldAndNewInColourOnATerminalOnly) {
    TempDir dir;
    const std::string rules = dir.write("r.txt", "b\nB\n");
    const std::string doc = dir.write("d.txt", "abc");
    const std::vector<std::string> args{rules, "--dokument", doc};
    const std::string coloured = onTerminal(args, false);
    EXPECT_NE(coloured.find("    a[\x1b[31mb\x1b[0m → \x1b[32mB\x1b[0m]c"), std::string::npos) << coloured;
    const std::string noColor = onTerminal(args, true);
    EXPECT_NE(noColor.find("    a[b → B]c"), std::string::npos) << noColor;
    EXPECT_EQ(noColor.find('\x1b'), std::string::npos) << noColor;
    // Not a terminal: a pipe.
    RunResult piped = kontrola(args);
    EXPECT_NE(piped.out.find("    a[b → B]c\n"), std::string::npos) << piped.out;
    EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
}

// --- The HTML page -------------------------------------------------------------------

TEST(HtmlReportTest, OnePageWithEveryChangeMarkedAndTheRulesTable) {
    TempDir dir;
    const std::string rules = dir.write("r.txt", "# x\n( )([av]) \n$1$2\xC2\xA0\n()<b>\n$1\n&\n&amp;\n\xC4\x8D\n\xC4\n");
    const std::string doc = dir.write("d.txt", "jde <b>a v lese & č\n");
    const std::string page = dir.file("zprava.html");
    RunResult r = kontrola({rules, "--dokument", doc, "--radky", "--html", page});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard output names the page that was written.
    EXPECT_NE(r.out.find("Zpráva: " + page + "\n"), std::string::npos) << r.out;
    const std::string html = readFile(page);
    // Self-contained: nothing fetched from elsewhere, nothing run.
    for (const char* outside : {"<script", "<link", "src=", "http:", "https:", "@import"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    // The document's own markup is text on the page, every change a mark
    // with its rule and old text, the cut character's byte shown.
    EXPECT_NE(html.find("jde <mark id=\"z1-1\" class=\"r1 smazano\" title=\"pravidlo r.txt:4\n"
                        "smazáno: „&lt;b&gt;“\"><a href=\"#p1\"></a></mark>a v<mark id=\"z0-1\" class=\"r0\" "
                        "title=\"pravidlo r.txt:2\nbylo: „ “\"><a href=\"#p0\">\xC2\xA0</a></mark>lese "),
              std::string::npos)
        << html;
    // "&" to "&amp;" marks what was added.
    EXPECT_NE(html.find("&amp;<mark id=\"z2-1\" class=\"r2\" title=\"pravidlo r.txt:6\nbylo: „“\">"
                        "<a href=\"#p2\">amp;</a></mark>"),
              std::string::npos)
        << html;
    // The lone byte left by rule r3 is shown as \xC4 in a span of class bajt.
    EXPECT_NE(html.find("<span class=\"bajt\">\\xC4</span>"), std::string::npos);
    // The table: a row per rule with its counts and links to its changes.
    EXPECT_NE(html.find("<tr id=\"p0\">"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"#z0-1\">1</a>"), std::string::npos);
    EXPECT_NE(html.find("rozdělilo znak UTF-8"), std::string::npos);
    // Each rule gets its own background colour class; .r3 is the fourth rule's.
    EXPECT_NE(html.find(".r3 { background: hsl("), std::string::npos);
}

TEST(HtmlReportTest, NeverReplacesAFileBeingRead) {
    TempDir dir;
    const std::string rules = dir.write("r.txt", "a\nb\n");
    const std::string doc = dir.write("d.txt", "aaa");
    // The link points at the document, so writing the page through it would overwrite a file being
    // read.
    std::filesystem::create_symlink(doc, dir.file("odkaz.html"));
    const auto before = snapshot(dir.path());
    // The targets are the document, the rules, a symlink to the document and the document's path
    // with ./ in it. Each is refused with status 1 and nothing on standard output, and the
    // directory stays as it was.
    for (const std::string& target : {doc, rules, dir.file("odkaz.html"), dir.path() + "/./d.txt"}) {
        RunResult r = kontrola({rules, "--dokument", doc, "--html", target});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Chyba: Zpráva " + target + " by přepsala soubor "), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// The page as a browser renders it: Debian's chromium, headless, where it is
// installed (.ci/run installs it). A script added to a copy of the page
// reports each mark's text, colour and size; the text of the document part
// must be what prepis-radky writes.
std::string chromium() {
    // Returns the first of the two install paths that exists, or empty when neither does.
    for (const char* path : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"}) {
        if (std::filesystem::exists(path)) return path;
    }
    return "";
}

TEST(HtmlReportTest, RendersInABrowserWithEveryChangeMarked) {
    const std::string browser = chromium();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
    TempDir dir;
    // The rules are the space-letter-space run, deleting <b>, and straight quotes replaced by „
    // and “ around the quoted text.
    const std::string rules = dir.write("r.txt", "( )([av]) \n$1$2\xC2\xA0\n()<b>\n$1\n\"([^\"]*)\"\n„$1“\n");
    const std::string doc = dir.write("d.txt", "jde v lese, a v <b>poli\n\"Ahoj\" & <i>\n");
    const std::string page = dir.file("zprava.html");
    RunResult r = kontrola({rules, "--dokument", doc, "--radky", "--html", page});
    ASSERT_EQ(r.status, 0) << r.err;
    // prepis-radky's own output on the same document and rules is the text the page must show.
    RunResult expected = testing_support::run(testing_support::radkyBinary(), {doc, "-", rules});
    ASSERT_EQ(expected.status, 0) << expected.err;

    std::string html = readFile(page);
    const std::string probe = R"(<pre id="sonda"></pre><script>
const ascii = (t) => JSON.stringify(t).replace(/[^\x20-\x7e]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
const lines = [...document.querySelectorAll('mark')].map((m) => {
  const r = m.getBoundingClientRect();
  return m.id + '|' + getComputedStyle(m).backgroundColor + '|' + (r.width > 0 ? 'wide' : 'narrow') + '|' +
         ascii(m.textContent) + '|' + ascii(m.title);
});
lines.push('text|' + ascii(document.querySelector('.text').textContent));
document.getElementById('sonda').textContent = lines.join('\n');
</script>)";
    // Inserted, replacing nothing, just before the last </body>, so the script runs after every
    // mark exists.
    html.replace(html.rfind("</body>"), 0, probe);
    const std::string checked = dir.write("sonda.html", html);
    testing_support::RunLimits limits;
    limits.timeoutSeconds = 120;
    // --dump-dom prints the DOM after scripts have run; the profile directory lies in the
    // temporary directory.
    RunResult b = testing_support::run(
        browser, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--user-data-dir=" + dir.file("profil"), "--dump-dom", "file://" + checked},
        limits);
    ASSERT_EQ(b.status, 0) << b.err;
    const std::size_t from = b.out.find("<pre id=\"sonda\">");
    ASSERT_NE(from, std::string::npos) << b.out;
    // 16 is the length of <pre id="sonda">; the report is the element's text up to the next
    // </pre>.
    std::string report = b.out.substr(from + 16, b.out.find("</pre>", from) - from - 16);
    // The dump escapes <, > and & in text. &amp; is undone last, so that an escaped "&lt;" in the
    // text is not turned into <.
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}}) {
        // Searching again from at + 1 starts just past the character that was put in.
        for (std::size_t at = report.find(entity); at != std::string::npos; at = report.find(entity, at + 1)) {
            report.replace(at, std::string(entity).size(), c);
        }
    }
    std::map<std::string, std::vector<std::string>> marks;
    std::string text;
    // A line with two fields is the document text; any other line must carry all five mark fields
    // and is kept by its id.
    for (const std::string& line : lines(report)) {
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string f; std::getline(in, f, '|');) fields.push_back(f);
        if (fields.size() == 2 && fields[0] == "text") {
            text = fields[1];
        } else {
            ASSERT_EQ(fields.size(), 5u) << line;
            marks[fields[0]] = fields;
        }
    }
    // What the browser shows as the document is the text prepis-radky writes.
    // The expected text is compared in the probe's own form: non-ASCII as \uXXXX.
    std::string expectedAscii;
    {
        // Decodes expected.out into code points, reading lead bytes from 0xC0 as two-byte
        // sequences and from 0xE0 as three-byte sequences; any other byte counts as one code
        // point.
        std::u32string cps;
        const std::string& s = expected.out;
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            char32_t cp = c;
            int n = 1;
            if (c >= 0xE0) {
                cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
                n = 3;
            } else if (c >= 0xC0) {
                cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
                n = 2;
            }
            cps.push_back(cp);
            i += n;
        }
        expectedAscii = "\"";
        for (char32_t cp : cps) {
            char buf[8];
            if (cp == '"' || cp == '\\') {
                expectedAscii += '\\';
                expectedAscii += static_cast<char>(cp);
            } else if (cp == '\n') {
                expectedAscii += "\\n";
            } else if (cp >= 0x20 && cp < 0x7F) {
                expectedAscii += static_cast<char>(cp);
            } else {
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
                expectedAscii += buf;
            }
        }
        expectedAscii += "\"";
    }
    // The browser's text of the document must equal prepis-radky's output character for character.
    EXPECT_EQ(text, expectedAscii);
    // Every change is there: the no-break spaces, the quotes, the deleted tag,
    // each with its rule and old text on hover, in its rule's colour.
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"z0-1", "\"\\u00a0\""}, {"z0-2", "\"\\u00a0\""}, {"z1-1", "\"\""},
        {"z2-1", "\"\\u201eAhoj\\u201c\""}};
    for (const auto& [id, content] : wanted) {
        ASSERT_EQ(marks.count(id), 1u) << id << "\n" << report;
        EXPECT_EQ(marks[id][3], content) << id;
        // rgba(0, 0, 0, 0) is a transparent background, so each mark must be coloured.
        EXPECT_NE(marks[id][1], "rgba(0, 0, 0, 0)") << id;
        EXPECT_NE(marks[id][4].find("pravidlo "), std::string::npos) << id;
    }
    // A mark holding only a no-break space must still take room on the line.
    EXPECT_EQ(marks["z0-1"][2], "wide");
    // The deleted tag's title names it as deleted and shows the old <b>.
    EXPECT_NE(marks["z1-1"][4].find("smaz\\u00e1no: \\u201e<b>\\u201c"), std::string::npos) << marks["z1-1"][4];
    // Marks of one rule share a colour, and marks of different rules differ.
    EXPECT_EQ(marks["z0-1"][1], marks["z0-2"][1]);
    EXPECT_NE(marks["z0-1"][1], marks["z2-1"][1]);
    EXPECT_NE(marks["z1-1"][1], marks["z2-1"][1]);
    // No mark beyond these four.
    EXPECT_EQ(marks.size(), wanted.size()) << report;
}

}  // namespace
