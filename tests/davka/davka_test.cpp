// prepis-davka end to end: documents rewritten in place or into a folder,
// the ones the rules leave alone untouched, a failing document among good
// ones, invalid rules touching nothing, the list of documents on standard
// input, --spojit against prepis itself, backups, and the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

using testing_support::davkaBinary;
using testing_support::exists;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;

RunResult davka(const std::vector<std::string>& args, const testing_support::RunLimits& limits = {}) {
    return testing_support::run(davkaBinary(), args, limits);
}

const testing_support::RunLimits unprivileged{0, 0, 0, 120, false, true};

// Rules that change a line with "k " in it and leave any other text alone;
// the lines stay (unless joined).
const std::string rules = "k \nk~\n";

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Sets the document's times a day back, so that a rewrite shows.
void age(const std::string& path) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 86400;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(BatchTest, RewritesInPlaceKeepingTheLinesAndLeavesUnchangedDocumentsUntouched) {
    TempDir dir;
    const std::string r = dir.write("r.txt", rules);
    const std::string a = dir.write("a.txt", "jde k vodě\na k lesu\n");
    const std::string b = dir.write("b.txt", "beze změny\n");
    const std::string c = dir.write("c.txt", "k\r\nk \r\n");
    ::chmod(a.c_str(), 0640);
    for (const std::string& p : {a, b, c}) age(p);
    const struct stat bBefore = statOf(b);
    const struct stat aBefore = statOf(a);

    const RunResult result = davka({"-p", r, a, b, c});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(a), "jde k~vodě\na k~lesu\n");
    EXPECT_EQ(readFile(c), "k\r\nk~\r\n");
    EXPECT_EQ(readFile(b), "beze změny\n");
    // The unchanged document is the same file with the same times.
    const struct stat bAfter = statOf(b);
    EXPECT_EQ(bAfter.st_ino, bBefore.st_ino);
    EXPECT_EQ(bAfter.st_mtim.tv_sec, bBefore.st_mtim.tv_sec);
    // A changed one is a new file with the old one's mode.
    const struct stat aAfter = statOf(a);
    EXPECT_GT(aAfter.st_mtim.tv_sec, aBefore.st_mtim.tv_sec);
    EXPECT_EQ(aAfter.st_mode & 07777, 0640u);
    // Nothing left beside them.
    EXPECT_EQ(snapshot(dir.path()).size(), 4u);
}

TEST(BatchTest, IntoAFolderUnderTheirOwnNamesWithTheOriginalsUntouched) {
    TempDir dir, out;
    const std::string r = dir.write("r.txt", rules);
    const std::string a = dir.write("a.txt", "jde k vodě\n");
    const std::string b = dir.write("b.txt", "beze změny\n");
    const auto before = snapshot(dir.path());
    const RunResult result = davka({"--do", out.path(), "-p", r, a, b});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(readFile(out.file("a.txt")), "jde k~vodě\n");
    // Unchanged by the rules, it is still written there.
    EXPECT_EQ(readFile(out.file("b.txt")), "beze změny\n");
    EXPECT_EQ(snapshot(out.path()).size(), 2u);
}

TEST(BatchTest, TwoDocumentsOfOneNameIntoAFolder) {
    TempDir dir, out;
    const std::string r = dir.write("r.txt", rules);
    ASSERT_EQ(::mkdir(dir.file("x").c_str(), 0755), 0);
    const std::string first = dir.write("a.txt", "k 1\n");
    const std::string second = dir.write("x/a.txt", "k 2\n");
    const RunResult result = davka({"--do", out.path(), "-p", r, first, second});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Chyba: Dokument „" + second + "“ má stejné jméno jako „" + first + "“; do složky „" +
                              out.path() + "“ by se zapsal přes něj, proto je vynechán.\n");
    EXPECT_EQ(readFile(out.file("a.txt")), "k~1\n");
}

TEST(BatchTest, AFileNamedTwiceIsRewrittenOnce) {
    TempDir dir;
    const std::string r = dir.write("r.txt", "a\naa\n");
    const std::string doc = dir.write("d.txt", "a");
    ASSERT_EQ(::symlink("d.txt", dir.file("link").c_str()), 0);
    const RunResult result = davka({"-j", "1", "-p", r, doc, dir.file("link"), dir.path() + "/./d.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(doc), "aa");
}

// A document that cannot be read or written gets its own line; the others
// are still done, and the run ends with status 1.
TEST(BatchTest, AFailingDocumentAmongGoodOnes) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string r = dir.write("r.txt", rules);
    std::vector<std::string> good;
    for (int i = 0; i < 6; ++i) {
        good.push_back(dir.write("d" + std::to_string(i) + ".txt", "k " + std::to_string(i) + "\n"));
        ::chmod(good.back().c_str(), 0666);
    }
    const std::string locked = dir.write("zamceno.txt", "k x\n");
    ::chmod(locked.c_str(), 0);
    ASSERT_EQ(::mkdir(dir.file("složka").c_str(), 0777), 0);
    // A pipe would hold a reader until a writer came.
    ASSERT_EQ(::mkfifo(dir.file("roura").c_str(), 0666), 0);
    std::vector<std::string> args = {"-p", r, good[0], good[1], dir.file("chybí.txt"), good[2], good[3],
                                     dir.file("složka"), good[4], locked, dir.file("roura"), good[5]};
    const RunResult result = davka(args, unprivileged);
    EXPECT_EQ(result.status, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(readFile(good[i]), "k~" + std::to_string(i) + "\n");
    // The order of the lines is the workers'; each line is whole.
    for (const std::string& line :
         {"Chyba: Soubor „" + dir.file("chybí.txt") + "“ nelze otevřít: soubor neexistuje.\n",
          "Chyba: Soubor „" + dir.file("složka") + "“ nelze přečíst: je to složka.\n",
          "Chyba: Soubor „" + locked + "“ nelze otevřít: přístup odepřen.\n",
          "Chyba: Dokument „" + dir.file("roura") +
              "“ není obyčejný soubor; prepis-davka přepisuje jen obyčejné soubory.\n"}) {
        EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    }
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 4) << result.err;
    ::chmod(locked.c_str(), 0600);
    EXPECT_EQ(readFile(locked), "k x\n");
}

// Every rules file is read and compiled before the first document is
// opened: one invalid rule, anywhere, and nothing is touched.
TEST(BatchTest, InvalidRulesTouchNothing) {
    struct Case {
        std::string rules;
        std::string message;  // after the rules file's path
    };
    const std::vector<Case> cases = {
        {"k \nk~\n# a comment\n(a\nb\n", "Neplatný regulární výraz na řádku 4 souboru @: "},
        {"#!prepis escapes nonsense\nk \nk~\n",
         "Neznámé slovo nonsense v řádku #!prepis na řádku 1 souboru @; prepis-davka zná jen escapes, unicode\n"},
        // In the Unicode mode patterns and replacements must be UTF-8.
        {"#!prepis unicode\nk \nk~\nx\xC5y\nz\n",
         "Neplatný regulární výraz na řádku 4 souboru @: výraz není platné UTF-8 (bajt 2)\n"},
        {"#!prepis unicode\nk \n\xE2\x82\n",
         "Chyba: Náhrada pravidla na řádku 2 souboru „@“ není platné UTF-8 (bajt 1 náhrady); v režimu unicode musí být.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir, out;
        const std::string good = dir.write("dobra.txt", "a\nA\n");
        const std::string bad = dir.write("spatna.txt", c.rules);
        const std::string doc = dir.write("d.txt", "k a\n");
        const auto before = snapshot(dir.path());
        for (const std::vector<std::string>& where : {std::vector<std::string>{}, {"--do", out.path()}}) {
            std::vector<std::string> args = where;
            for (const std::string& a : {std::string("-p"), good, std::string("-p"), bad, doc}) args.push_back(a);
            const RunResult result = davka(args);
            EXPECT_EQ(result.status, 1);
            std::string expected = c.message;
            expected.replace(expected.find('@'), 1, bad);
            EXPECT_EQ(result.err.substr(0, expected.size()), expected);
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_EQ(snapshot(dir.path()), before);
            EXPECT_TRUE(snapshot(out.path()).empty());
        }
    }
}

// Names with blanks, a line feed, and one that looks like an option.
TEST(BatchTest, TheListOnStandardInputOneALineOrSeparatedByNul) {
    TempDir dir;
    const std::string r = dir.write("r.txt", rules);
    const std::vector<std::string> names = {"a b.txt", "řádek\nnový.txt", "-p", " mezera na začátku"};
    for (const bool nul : {true, false}) {
        std::string list;
        for (const std::string& name : names) {
            if (!nul && name.find('\n') != std::string::npos) continue;
            dir.write(name, "k " + name);
            list += dir.file(name) + (nul ? '\0' : '\n');
        }
        std::vector<std::string> args = {"--seznam", "-", "-p", r};
        if (nul) args.insert(args.begin(), "-0");
        const RunResult result = testing_support::runWithInput(davkaBinary(), args, list);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        for (const std::string& name : names) {
            if (!nul && name.find('\n') != std::string::npos) continue;
            EXPECT_EQ(readFile(dir.file(name)), "k~" + name) << name;
        }
    }
}

// --spojit joins the lines as prepis does: the same result, byte for byte,
// on the shipped samples and on random documents with LF, CRLF and lone CR.
TEST(BatchTest, JoinedTheResultIsPrepisOwn) {
    TempDir dir, out, theirs;
    std::vector<std::pair<std::string, std::string>> work = {
        {PREPIS_RULES_DIR "/typografie.pravidla", PREPIS_RULE_SAMPLES_DIR "/typografie.dokument.txt"},
        {PREPIS_RULES_DIR "/cisla-a-data.pravidla", PREPIS_RULE_SAMPLES_DIR "/cisla-a-data.dokument.txt"},
    };
    std::mt19937 rng(23);
    const char* pieces[] = {"k ", "vodě", "\n", "\r\n", "\r", " - ", "\"", "12 km", "...", "  ", "1.2.2024", "a"};
    for (int i = 0; i < 20; ++i) {
        std::string text;
        for (int k = 0; k < 60; ++k) text += pieces[rng() % std::size(pieces)];
        const std::string name = std::to_string(i) + ".txt";
        work.push_back({PREPIS_RULES_DIR "/typografie.pravidla", dir.write(name, text)});
    }
    for (const auto& [rulesFile, doc] : work) {
        const std::string name = doc.substr(doc.rfind('/') + 1);
        const RunResult mine = davka({"--spojit", "--do", out.path(), "-p", rulesFile, doc});
        ASSERT_EQ(mine.status, 0) << mine.err;
        const RunResult prepis =
            testing_support::run(testing_support::prepisBinary(), {doc, theirs.file(name), rulesFile});
        ASSERT_EQ(prepis.status, 0) << prepis.err;
        EXPECT_TRUE(readFile(out.file(name)) == readFile(theirs.file(name))) << name;
    }
}

TEST(BatchTest, BackupsKeepTheOldTextOfChangedDocumentsOnly) {
    TempDir dir;
    const std::string r = dir.write("r.txt", rules);
    const std::string a = dir.write("a.txt", "k 1\n");
    const std::string b = dir.write("b.txt", "nic\n");
    const std::string older = dir.write("c.txt", "k 3\n");
    dir.write("c.txt.bak", "a backup from before");
    const RunResult result = davka({"--zaloha", ".bak", "-p", r, a, b, older});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(a), "k~1\n");
    EXPECT_EQ(readFile(a + ".bak"), "k 1\n");
    EXPECT_FALSE(exists(b + ".bak"));
    EXPECT_EQ(readFile(older + ".bak"), "k 3\n");
    EXPECT_EQ(snapshot(dir.path()).size(), 6u);
}

TEST(BatchTest, CommandLine) {
    TempDir dir;
    const std::string r = dir.write("r.txt", rules);
    const std::string help = " Nápovědu vypíše prepis-davka --help.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{dir.file("d.txt")}, "Chyba: Chybí pravidla: zadejte aspoň jeden soubor s pravidly volbou -p PRAVIDLA." + help},
        {{"-p", r}, "Chyba: Chybí dokumenty: zadejte jejich cesty, nebo jejich seznam volbou --seznam." + help},
        {{"-p", r, "-x", "d"}, "Chyba: Neznámá volba -x." + help},
        {{"-p", r, "-j", "0", "d"}, "Chyba: Počet vláken musí být celé číslo od 1 do 1024, ne „0“." + help},
        {{"-p", r, "d", "-p"}, "Chyba: Volba -p potřebuje hodnotu." + help},
        {{"-p", r, "--zaloha", "../x", "d"},
         "Chyba: Přípona zálohy „../x“ nesmí být prázdná ani obsahovat znak /." + help},
        {{"-p", "-", "--seznam", "-"}, "Chyba: Standardní vstup (-) lze přečíst jen jednou." + help},
        {{"-p", r, "--do", dir.file("není"), "d"}, "Chyba: Do složky „" + dir.file("není") + "“ nelze zapisovat: neexistuje.\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = davka(c.args);
        EXPECT_EQ(result.status, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    const RunResult version = davka({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("prepis-davka ", 0), 0u);
    const RunResult usage = davka({"--help"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_NE(usage.out.find("-e, --escapes"), std::string::npos);
    EXPECT_NE(usage.out.find("-u, --unicode"), std::string::npos);
}

// The Unicode mode, by -u, --unicode or the rules file's own
// `#!prepis unicode` line, in place or into a folder: each document comes
// out as prepis-radky -u gives it (with --spojit, as it gives the document
// without its line feeds); without the mode, as prepis-radky gives it.
struct UnicodeCase {
    const char* name;
    const char* pattern;
    const char* replacement;
    const char* text;
};

class BatchUnicodeTest : public ::testing::TestWithParam<UnicodeCase> {};

std::string radkyGives(const std::vector<std::string>& args) {
    const RunResult r = testing_support::run(testing_support::radkyBinary(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST_P(BatchUnicodeTest, AsPrepisRadkyGivesIt) {
    const UnicodeCase& c = GetParam();
    TempDir dir, out;
    const std::string rule = std::string(c.pattern) + "\n" + c.replacement + "\n";
    const std::string plain = dir.write("r.txt", rule);
    const std::string marked = dir.write("m.txt", "#!prepis unicode\n" + rule);
    const std::string original = dir.write("original.txt", c.text);
    std::string lineless = c.text;
    std::erase(lineless, '\n');
    const std::string joined = dir.write("joined.txt", lineless);
    const std::string withMode = radkyGives({"-u", original, "-", plain});
    const std::string joinedWithMode = radkyGives({"-u", joined, "-", plain});
    const std::string withoutMode = radkyGives({original, "-", plain});
    ASSERT_NE(withMode, withoutMode) << "the case shows no mode";

    struct Way {
        std::vector<std::string> args;
        const std::string& expected;
    };
    const Way ways[] = {
        {{"-u", "-p", plain}, withMode},
        {{"--unicode", "-p", plain}, withMode},
        {{"-p", marked}, withMode},
        {{"-u", "--spojit", "-p", plain}, joinedWithMode},
        {{"-p", marked, "--spojit"}, joinedWithMode},
        {{"-p", plain}, withoutMode},
    };
    for (const Way& way : ways) {
        for (const bool inPlace : {true, false}) {
            const std::string doc = dir.write("d.txt", c.text);
            std::vector<std::string> args = way.args;
            if (!inPlace) {
                args.push_back("--do");
                args.push_back(out.path());
            }
            args.push_back(doc);
            const RunResult result = davka(args);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(readFile(inPlace ? doc : out.file("d.txt")), way.expected) << args[0] << " " << args[1];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchUnicodeTest,
    ::testing::Values(UnicodeCase{"range_of_letters", "[á-ž]+", "<$&>", "příliš\nžluťoučký\nkůň\n"},
                      UnicodeCase{"word_characters", "\\w+", "[$&]", "příliš žluťoučký\nkůň"},
                      UnicodeCase{"negated_class", "[^a-z\\n]", "<$&>", "řa\nžb\n"},
                      UnicodeCase{"dot_over_an_emoji", "a.b", "<$&>", "a😀b\na\nb\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// In the Unicode mode a document that is not UTF-8 is its own failure, its
// place named in the file's lines (with --spojit too, where a character
// split by a line feed is broken as well); the others are still done, and
// without the mode the same documents are rewritten.
TEST(BatchTest, UnicodeModeADocumentNotUtf8IsItsOwnFailure) {
    struct Case {
        std::vector<std::string> options;
        std::string text;
        std::string place;  // empty: the mode is off and the document done
    };
    const std::vector<Case> cases = {
        {{"-u"}, "k a\nč\xC4\n", "řádek 2, bajt 3"},
        {{"-u", "--spojit"}, "k a\nč\xC4\n", "řádek 2, bajt 3"},
        {{"-u", "--spojit"}, "k \xC4\n\x8D\n", "řádek 1, bajt 3"},
        {{"-u"}, "\xFFk \n", "řádek 1, bajt 1"},
        {{}, "k a\nč\xC4\n", ""},
        {{"--spojit"}, "k \xC4\n\x8D\n", ""},
    };
    for (const Case& c : cases) {
        for (const bool inPlace : {true, false}) {
            TempDir dir, out;
            const std::string r = dir.write("r.txt", rules);
            const std::string a = dir.write("a.txt", "k á\n");
            const std::string bad = dir.write("spatny.txt", c.text);
            const std::string b = dir.write("b.txt", "k b\n");
            std::vector<std::string> args = c.options;
            for (const std::string& arg : {std::string("-p"), r, a, bad, b}) args.push_back(arg);
            if (!inPlace) {
                args.push_back("--do");
                args.push_back(out.path());
            }
            const RunResult result = davka(args);
            const std::string& aOut = inPlace ? a : out.file("a.txt");
            const std::string& bOut = inPlace ? b : out.file("b.txt");
            const bool joined = std::find(c.options.begin(), c.options.end(), "--spojit") != c.options.end();
            const std::string sep = joined ? "" : "\n";
            EXPECT_EQ(readFile(aOut), "k~á" + sep);
            EXPECT_EQ(readFile(bOut), "k~b" + sep);
            if (c.place.empty()) {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(result.err, "");
                continue;
            }
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "Chyba: Dokument „" + bad + "“ není platné UTF-8 (" + c.place +
                                      "); v režimu unicode musí být.\n");
            EXPECT_EQ(readFile(bad), c.text);
            EXPECT_FALSE(exists(out.file("spatny.txt")));
        }
    }
}

}  // namespace
