// prepis-kontrola end to end: each error and warning on the smallest rules
// file that shows it (and none on the shipped rule sets), the preview with
// exact counts, the options and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/files.h"

namespace {

using testing_support::kontrolaBinary;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;

RunResult kontrola(const std::vector<std::string>& args) {
    return testing_support::run(kontrolaBinary(), args);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// --- Findings --------------------------------------------------------------------

struct FindingCase {
    const char* name;
    std::string rules;
    // The findings, each "LINE: kind: start of the text", in the order printed.
    std::vector<std::string> findings;
    int status;
};

class FindingTest : public ::testing::TestWithParam<FindingCase> {};

TEST_P(FindingTest, ReportsExactlyTheseFindings) {
    const FindingCase& c = GetParam();
    TempDir dir;
    const std::string rules = dir.write("r.txt", c.rules);
    RunResult r = kontrola({rules});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> got = lines(r.out);
    ASSERT_FALSE(got.empty());
    got.pop_back();  // the summary
    ASSERT_EQ(got.size(), c.findings.size()) << r.out;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string expected = rules + ":" + c.findings[i];
        EXPECT_EQ(got[i].substr(0, expected.size()), expected) << r.out;
    }
}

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
                     "3: varování: náhrada vypadá jako vzor ([0-9]): nechybí náhrada vzoru na řádku 1?",
                     "4: varování: vzor obsahuje $1, jak se píše v náhradě",
                     "6: varování: vzor na konci souboru nemá náhradu"},
                    0},
        FindingCase{"replacement_with_pattern_syntax", "a\n\\s+\nb\n(?:x|y)\nc\n.*\nd\n[^\"]\n",
                    {"2: varování: náhrada vypadá jako vzor (\\s)",
                     "4: varování: náhrada vypadá jako vzor ((?:)",
                     "6: varování: náhrada vypadá jako vzor (.*)",
                     "8: varování: náhrada vypadá jako vzor ([^\"])"},
                    0},
        // Replacements that only look a little like patterns are left alone.
        FindingCase{"plain_replacements", "(a)\n[$1] $$ (1) 5 + 3 $&.\nb\nNe? Ano!\nc\n\\textbf{x}\n",
                    {}, 0},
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

TEST(SummaryTest, CountsRulesErrorsAndWarningsPerFile) {
    TempDir dir;
    const std::string one = dir.write("1.txt", "a\nb\n");
    const std::string two = dir.write("2.txt", "(a\nb\nx*\ny\nz\nw\nq\n");
    RunResult r = kontrola({one, two});
    EXPECT_EQ(r.status, 1);
    const auto got = lines(r.out);
    ASSERT_EQ(got.size(), 5u) << r.out;
    EXPECT_EQ(got[0], one + ": 1 pravidlo, 0 chyb, 0 varování");
    EXPECT_EQ(got[4], two + ": 3 pravidla, 1 chyba, 2 varování");
}

// The shipped rule sets give no finding at all.
TEST(SummaryTest, ShippedRuleSetsAreClean) {
    for (const auto& entry : std::filesystem::directory_iterator(PREPIS_RULES_DIR)) {
        RunResult r = kontrola({entry.path().string()});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
    }
}

// --- Files and options -----------------------------------------------------------

TEST(CommandLineTest, FileFailuresGiveTheReasonAndTheOtherFilesAreStillChecked) {
    TempDir dir;
    const std::string good = dir.write("r.txt", "a\nb\n");
    RunResult r = kontrola({dir.file("none.txt"), good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Soubor „" + dir.file("none.txt") + "“ nelze otevřít: soubor neexistuje.\n");
    EXPECT_EQ(r.out, good + ": 1 pravidlo, 0 chyb, 0 varování\n");
}

TEST(CommandLineTest, RulesFromStandardInput) {
    RunResult r = testing_support::runWithInput(kontrolaBinary(), {"-"}, "a\n\\1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.out).at(0).rfind("-:2: varování: náhrada obsahuje \\1", 0), 0u) << r.out;
}

TEST(CommandLineTest, HelpVersionAndWrongUse) {
    RunResult help = kontrola({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Použití: prepis-kontrola PRAVIDLA... [--dokument VSTUP]", 0), 0u);
    RunResult version = kontrola({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("prepis-kontrola ", 0), 0u);

    struct Wrong {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Wrong& w : {Wrong{{}, "Zadejte aspoň jeden soubor s pravidly."},
                           Wrong{{"r.txt", "--dokument"}, "Za volbou --dokument chybí cesta k dokumentu."},
                           Wrong{{"-x", "r.txt"}, "Neznámá volba -x."},
                           Wrong{{"-", "--dokument", "-"}, ""}}) {
        RunResult r = kontrola(w.args);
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
    return std::regex_replace(out, std::regex("[0-9]+,[0-9] ms"), "T ms");
}

TEST(PreviewTest, CountsAndFirstChangesOfEachRuleAndNothingWritten) {
    TempDir dir;
    const std::string rules = dir.write(
        "r.txt", "# a na A\na\nA\n(b+)\n[$1]\nnic\nNIC\n( )([kvsz]) \n$1$2\xC2\xA0\n\\s*$\n!\n");
    const std::string doc = dir.write("d.txt", "ab\nabb a\nbxyz a v lese\n");
    const auto before = snapshot(dir.path());
    RunResult r = kontrola({rules, "--dokument", doc});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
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
    const std::string rules = dir.write("r.txt", "\\n\n|\nx+\n-\n");
    const std::string doc = dir.write("d.txt", "a\n" + std::string(100, 'x') + "\n\xC2\xA0\xFF\n");
    RunResult r = kontrola({rules, "--dokument", doc, "--radky"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto got = lines(withoutTimes(r.out));
    ASSERT_EQ(got.size(), 10u) << r.out;
    EXPECT_EQ(got[3], rules + ":1: 3 náhrady, T ms");
    EXPECT_EQ(got[4], "    a[\\n → |]xxxxxxxxxxxxxxxxxxxxxxxx…");
    EXPECT_EQ(got[7], rules + ":3: 1 náhrada, T ms");
    EXPECT_EQ(got[8], "    a|[" + std::string(20, 'x') + "…" + std::string(20, 'x') + " → -]|⍽\\xFF|");
}

TEST(PreviewTest, AnInvalidRuleIsLeftOutAndTheRunGoesOn) {
    TempDir dir;
    const std::string rules = dir.write("r.txt", "a\nb\n(\nc\nb\nc\n");
    RunResult r = kontrola({rules, "--dokument", dir.write("d.txt", "aaa")});
    EXPECT_EQ(r.status, 1);
    const std::string out = withoutTimes(r.out);
    EXPECT_NE(out.find(rules + ":1: 3 náhrady, T ms\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(rules + ":3: "), out.find(rules + ":3: chyba"));
    EXPECT_NE(out.find(rules + ":5: 3 náhrady, T ms\n"), std::string::npos) << out;
}

// --plan: every valid rule's line and pattern, then how it is searched for;
// with a document, the run-time switches that fired on it, per rule.
TEST(PlanTest, SaysHowEachRuleIsSearchedForAndWhatFiredOnTheDocument) {
    TempDir dir;
    const std::string rules = dir.write("r.txt", "\\bslovo\\b\nS\n(\n)\n\\w+x\ny\nQ\\d+[a-z]\n-\n");
    std::string doc;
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
    const std::string preview = withoutTimes(r.out.substr(r.out.find("Náhled")));
    EXPECT_NE(preview.find(rules + ":7: 0 náhrad, T ms\n    při hledání: předfiltr vzdán: místa přicházela "
                                   "příliš hustě, automat přeskakoval sám\n"),
              std::string::npos)
        << preview;
    EXPECT_EQ(preview.find(rules + ":1: 0 náhrad, T ms\n    při"), std::string::npos) << "nothing fired there";
}

}  // namespace

namespace {

// Nothing the checker prints can drive the terminal: the C0 controls, DEL
// and the C1 controls (U+009B is a whole control sequence introducer, as
// ESC [ is) come out as \xNN, from the document, the rules and the paths.
TEST(PrintedBytesTest, EveryControlByteIsEscaped) {
    TempDir dir;
    const std::string rules = dir.write("r\x1b[2J\xc2\x9b.txt", "x\n[$&]\n");
    const std::string doc = dir.write("doc.txt", "ax\xc2\x9b" "31mb\x1b[0m\x7f\xc2\x85" "c\n");
    RunResult r = kontrola({rules, "--dokument", doc});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* raw : {"\x1b", "\xc2\x9b", "\x7f", "\xc2\x85"}) {
        EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("r\\x1B[2J\\xC2\\x9B.txt:1: 1 náhrada"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[x → [x]]\\xC2\\x9B31mb\\x1B[0m\\x7F\\xC2\\x85c"), std::string::npos) << r.out;
}

// The report past the file size limit is a failed write, said on standard
// error, not a process ended by SIGXFSZ without a word.
TEST(PrintedBytesTest, AReportPastTheFileSizeLimitIsAFailedWrite) {
    TempDir dir;
    std::string rules;
    for (int i = 0; i < 200; ++i) rules += "\\1\n\\1\n";  // a warning each, and a repeat
    testing_support::RunLimits limits;
    limits.fileSize = 4096;
    RunResult r = testing_support::run(kontrolaBinary(), {dir.write("r.txt", rules)}, limits);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Na standardní výstup nelze zapsat: soubor by přesáhl největší dovolenou "
                     "velikost (ulimit -f).\n");
}

}  // namespace
