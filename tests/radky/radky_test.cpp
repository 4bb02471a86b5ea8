// prepis-radky end to end: the line feeds kept, several rules files, "-" for
// the standard streams, the options, and the failures of prepis with their
// messages and with nothing lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/files.h"

namespace {

using testing_support::exists;
using testing_support::radkyBinary;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;

// The exact text expected on standard error when fewer than the three paths are given.
// MissingArgumentsAndUnknownOptions compares it whole, so any change to the program's wording must
// be made here too.
const std::string usage =
    "Chyba: Některé argumenty chybí. Zadejte cestu k vstupnímu dokumentu, cestu k výstupnímu "
    "dokumentu a cestu k souboru s regulárními výrazy. Cesty oddělte mezerou.\n";

// Runs the built prepis-radky with only arguments. Tests that need standard input, run limits or
// another binary call testing_support directly instead.
RunResult radky(const std::vector<std::string>& args) {
    return testing_support::run(radkyBinary(), args);
}

// --- What the rules see ------------------------------------------------------

struct TextCase {
    // Becomes the parameterised test's name through the instantiation's name generator, so each
    // row needs a distinct name made of identifier characters.
    const char* name;
    std::string document;
    // A rules file's text: a pattern line followed by its replacement line, one pair per rule. The
    // empty string means a file with no rules.
    std::string rules;
    // The whole output file, byte for byte, including whether it ends with a line feed.
    std::string expected;
};

class LineTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(LineTextTest, RewritesWithTheLineFeedsInTheText) {
    const TextCase& c = GetParam();
    TempDir dir;
    const std::string out = dir.file("out.txt");
    // Arguments in the order input, output, rules. The output path is not created beforehand, so
    // the program must create it.
    RunResult r = radky({dir.write("in.txt", c.document), out, dir.write("r.txt", c.rules)});
    EXPECT_EQ(r.status, 0);
    // Standard error and standard output must both stay empty when the output is a file.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(out), c.expected);
}

// Worked traces: in rules_see_line_feeds, the pattern `-\n` joins "slovo-" and "slovo" into
// "slovo-slovo\n". In anchors_are_the_text_ends, `^a` turns only the first a into X, giving
// "X\na\n". Then `()\n$` removes only the final line feed, giving "X\na".
INSTANTIATE_TEST_SUITE_P(
    Table, LineTextTest,
    ::testing::Values(
        TextCase{"no_rules_keeps_every_byte", "a\nb\r\n\nc", "", "a\nb\r\n\nc"},
        TextCase{"final_line_feed_kept", "jde\nk vodě\n", "k \nk~\n", "jde\nk~vodě\n"},
        TextCase{"no_final_line_feed_added", "a\nb", "b\nB\n", "a\nB"},
        TextCase{"crlf_kept", "a\r\nb\r\n", "b\nB\n", "a\r\nB\r\n"},
        // `.` stops at a line feed (and at a carriage return).
        TextCase{"dot_never_takes_a_line_feed", "ab\ncd\r\nef\n", ".+\nX\n", "X\nX\r\nX\n"},
        TextCase{"rules_see_line_feeds", "slovo-\nslovo\n", "-\\n\n-\n", "slovo-slovo\n"},
        TextCase{"white_space_class_takes_them", "a \n b\n", "()\\s+\n$1 \n", "a b "},
        // ^ and $ are the whole text's ends, as in prepis.
        TextCase{"anchors_are_the_text_ends", "a\na\n", "^a\nX\n()\\n$\n$1\n", "X\na"},
        TextCase{"empty_document", "", "()$\n$1!\n", "!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Trace: "a\nb\n" becomes "b\nb\n" after the first file, "c\nc\n" after the second and
// "[c]\n[c]\n" after the third. The comment line in 2.txt is not taken as a pattern.
TEST(RulesFilesTest, SeveralFilesApplyInOrderEachToTheResultOfTheOnesBefore) {
    TempDir dir;
    const std::string first = dir.write("1.txt", "a\nb\n");
    const std::string second = dir.write("2.txt", "# b into c\nb\nc\n");
    const std::string third = dir.write("3.txt", "c\n[$&]\n");
    const std::string out = dir.file("out.txt");
    RunResult r = radky({dir.write("in.txt", "a\nb\n"), out, first, second, third});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(out), "[c]\n[c]\n");
}

// --- Escapes: the directive at a file's top, or the option ----------------------

struct EscapesCase {
    const char* name;
    // Placed ahead of the paths on the command line.
    std::vector<std::string> options;
    // Written as 0.txt, 1.txt and so on, and passed in that order after the output path.
    std::vector<std::string> rulesFiles;  // each file's text
    std::string expected;                 // for the document "a,b\n"
};

class EscapesTest : public ::testing::TestWithParam<EscapesCase> {};

TEST_P(EscapesTest, LineFeedsTabsAndBackslashesInReplacements) {
    const EscapesCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.options;
    const std::string out = dir.file("out.txt");
    args.push_back(dir.write("in.txt", "a,b\n"));
    args.push_back(out);
    // The file names come from the index, so the order of the rules-file arguments follows the
    // vector.
    for (std::size_t i = 0; i < c.rulesFiles.size(); ++i) {
        args.push_back(dir.write(std::to_string(i) + ".txt", c.rulesFiles[i]));
    }
    RunResult r = radky(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out), c.expected);
}

// Trace of directive: the replacement line holds backslash-n, a literal tab, x and two
// backslashes. With escapes these become a line feed, the tab, x and one backslash, so "a,b\n"
// turns into "a\n\tx\\b\n". In groups_and_other_escapes, $1 is "a", \n becomes a line feed, and \q
// and \1 are left as written.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapesTest,
    ::testing::Values(
        EscapesCase{"directive", {}, {"#!prepis escapes\n,\n\\n\tx\\\\\n"}, "a\n\tx\\b\n"},
        // Comments and blank lines may stand before it, and a final CR after it.
        EscapesCase{"after_comments", {}, {"# sada\n\n#!prepis escapes\r\n,\r\n\\n\r\n"}, "a\nb\n"},
        EscapesCase{"long_option", {"--escapes"}, {",\n\\n\n"}, "a\nb\n"},
        EscapesCase{"short_option", {"-e"}, {",\n\\n\n"}, "a\nb\n"},
        // Without either, a backslash is itself.
        EscapesCase{"neither", {}, {",\n\\n\n"}, "a\\nb\n"},
        // Below the first rule the line is a plain comment.
        EscapesCase{"directive_below_a_rule", {}, {"a\nA\n#!prepis escapes\n,\n\\n\n"}, "A\\nb\n"},
        // A file's directive is its own: the next file reads \n as written.
        EscapesCase{"per_file", {}, {"#!prepis escapes\n,\n\\t\n", "b\n\\n\n"}, "a\t\\n\n"},
        EscapesCase{"option_for_every_file", {"-e"}, {",\n\\t\n", "b\n\\n\n"}, "a\t\n\n"},
        // The other escapes stay as written; group references still work.
        EscapesCase{"groups_and_other_escapes", {"-e"}, {"(a),\n[$1\\n\\q\\1]\n"}, "[a\n\\q\\1]b\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EscapesTest, AnUnknownWordStopsTheRunBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "a\n");
    const std::string out = dir.write("out.txt", "old");
    const std::string rules = dir.write("r.txt", "# x\n#!prepis escapes nahlas\na\nb\n");
    RunResult r = radky({in, out, rules});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Neznámé slovo nahlas v řádku #!prepis na řádku 2 souboru " + rules +
                         "; prepis-radky zná jen escapes, unicode\n");
    EXPECT_EQ(readFile(out), "old");
}

// prepis reads the same file as a plain rules file.
TEST(EscapesTest, PrepisSkipsTheDirective) {
    // The same directive line with an unknown word is no error for prepis, and \n stays literal.
    // The expected output also has no final line feed, although the input ended with one.
    TempDir dir;
    const std::string out = dir.file("out.txt");
    RunResult r = testing_support::run(testing_support::prepisBinary(),
                                       {dir.write("in.txt", "a,b\n"), out,
                                        dir.write("r.txt", "#!prepis escapes nonsense\n,\n\\n\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(out), "a\\nb");
}

// The same path is given as input and output. The rewritten text must land in it: "bbb" is matched
// by b+ and becomes "B".
TEST(RulesFilesTest, OutputMayBeTheInputDocument) {
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "aaa\nbbb\n");
    EXPECT_EQ(radky({doc, doc, dir.write("r.txt", "b+\nB\n")}).status, 0);
    EXPECT_EQ(readFile(doc), "aaa\nB\n");
}

// --- Standard input and output ------------------------------------------------

TEST(StandardStreamsTest, DashIsStandardInputAndOutput) {
    // Input comes from standard input and output goes to standard output. The last check looks for
    // a file named "-" in the temporary directory, so "-" must not be treated as a path there.
    TempDir dir;
    const std::string rules = dir.write("r.txt", "x\ny\n");
    RunResult r = testing_support::runWithInput(radkyBinary(), {"-", "-", rules}, "x1\nx2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "y1\ny2\n");
    EXPECT_FALSE(exists(dir.file("-")));
}

// Rules files and "-" mix in order. r.txt turns "ab\n" into "bb\n", then the rules read from
// standard input (b to c) give "cc\n".
TEST(StandardStreamsTest, RulesMayComeFromStandardInput) {
    TempDir dir;
    const std::string out = dir.file("out.txt");
    RunResult r = testing_support::runWithInput(
        radkyBinary(), {dir.write("in.txt", "ab\n"), out, dir.write("r.txt", "a\nb\n"), "-"},
        "b\nc\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(out), "cc\n");
}

// Two runs: "-" given as both input and rules, and "-" given as two rules files. Both must fail
// with the same message before the output file is created.
TEST(StandardStreamsTest, StandardInputIsReadOnce) {
    TempDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-", dir.file("out.txt"), "-"}, {dir.write("in.txt", "a"), dir.file("out.txt"), "-", "-"}}) {
        RunResult r = testing_support::runWithInput(radkyBinary(), args, "a\nb\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Chyba: Standardní vstup (-) lze přečíst jen jednou.\n");
        EXPECT_FALSE(exists(dir.file("out.txt")));
    }
}

// --- The command line ------------------------------------------------------------

TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
    // Help must go to standard output with status 0, and its text must begin with the usage line;
    // rfind with position 0 tests for a prefix.
    RunResult help = radky({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Použití: prepis-radky VSTUP VÝSTUP PRAVIDLA...\n", 0), 0u) << help.out;
    RunResult version = radky({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("prepis-radky ", 0), 0u);
    // The version output is a single line: its only line feed is the last byte.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1);
}

TEST(CommandLineTest, MissingArgumentsAndUnknownOptions) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "a");
    // No arguments, one path and two paths must all produce the same usage message.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {in}, {in, dir.file("o")}}) {
        RunResult r = radky(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, usage);
    }
    // An unknown option is reported even though enough paths follow, and the output "o" is never
    // created.
    RunResult r = radky({"--radky", in, dir.file("o"), in});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Neznámá volba --radky. Nápovědu vypíše prepis-radky --help.\n");
    EXPECT_FALSE(exists(dir.file("o")));
}

// The files are named like options, and the command runs in their directory so that the bare names
// are paths. After "--", the input is "--help" (content "a\n"), the output is "out", and the rules
// file is "-r" (a to b), so "out" holds "b\n".
TEST(CommandLineTest, AfterDoubleDashEveryArgumentIsAPath) {
    TempDir dir;
    dir.write("--help", "a\n");
    dir.write("-r", "a\nb\n");
    RunResult r = testing_support::run("/bin/sh", {"-c", "cd '" + dir.path() + "' && '" +
                                                           radkyBinary() + "' -- --help out -r"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out")), "b\n");
}

// --- Failures: one line with the reason, nothing lost ---------------------------------

// The companions word file failures their own way: the path in quotes, the
// reason in Czech.
std::string quoted(const std::string& path) { return "„" + path + "“"; }

struct FailureCase {
    // Builds the arguments inside dir and returns them together with the expected message.
    const char* name;
    // Builds the arguments in `dir` and returns them with the expected message.
    std::function<std::pair<std::vector<std::string>, std::string>(TempDir&)> setup;
    // Run limits for the child process. The default is used unless a row needs permissions to
    // apply.
    testing_support::RunLimits limits = {};
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

// The snapshot is taken after setup and before the run. Equal snapshots afterwards show that no
// file was created, removed or changed by the failing run.
TEST_P(FailureTest, OneLineWithTheReasonAndEveryFileAsItWas) {
    TempDir dir;
    auto [args, message] = GetParam().setup(dir);
    const auto before = snapshot(dir.path());
    RunResult r = testing_support::run(radkyBinary(), args, GetParam().limits);
    EXPECT_EQ(r.status, 1);
    // Zero means the process exited with status 1 rather than being killed by a signal.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

// As root, nobody, whom permissions bind.
const testing_support::RunLimits unprivileged{0, 0, 0, 120, false, true};

INSTANTIATE_TEST_SUITE_P(
    Messages, FailureTest,
    ::testing::Values(
        FailureCase{"input_missing",
                    [](TempDir& d) {
                        return std::pair{std::vector<std::string>{d.file("none.txt"), d.file("o"),
                                                                  d.write("r.txt", "")},
                                         "Chyba: Soubor " + quoted(d.file("none.txt")) +
                                             " nelze otevřít: soubor neexistuje.\n"};
                    }},
        FailureCase{"input_unreadable",
                    [](TempDir& d) {
                        // Mode 0 leaves the file unreadable. The row runs under the unprivileged
                        // limits, because a root process would ignore the permission.
                        const std::string in = d.write("in.txt", "a");
                        ::chmod(in.c_str(), 0);
                        return std::pair{std::vector<std::string>{in, d.file("o"), d.write("r.txt", "")},
                                         "Chyba: Soubor " + quoted(in) + " nelze otevřít: přístup odepřen.\n"};
                    },
                    unprivileged},
        FailureCase{"input_directory",
                    [](TempDir& d) {
                        // The directory itself is given as input. The message speaks of reading
                        // (nelze přečíst), not opening.
                        return std::pair{std::vector<std::string>{d.path(), d.file("o"),
                                                                  d.write("r.txt", "")},
                                         "Chyba: Soubor " + quoted(d.path()) + " nelze přečíst: je to složka.\n"};
                    }},
        // The first file would run; the second is missing, so nothing is written.
        FailureCase{"second_rules_file_missing",
                    [](TempDir& d) {
                        // The output already holds "old", and the first rules file is valid. The
                        // snapshot check shows that the output keeps "old" even though the second
                        // rules file is missing.
                        return std::pair{
                            std::vector<std::string>{d.write("in.txt", "a"), d.write("o", "old"),
                                                     d.write("r.txt", "a\nb\n"), d.file("none.txt")},
                            "Chyba: Soubor " + quoted(d.file("none.txt")) + " nelze otevřít: soubor neexistuje.\n"};
                    }},
        FailureCase{"rules_read_error",
                    [](TempDir& d) {
                        // /proc/self/mem is given as a rules file. The expected message reports a
                        // failure while reading it, not while opening it.
                        return std::pair{std::vector<std::string>{d.write("in.txt", "a"),
                                                                  d.write("o", "old"), "/proc/self/mem"},
                                         std::string("Chyba: Soubor „/proc/self/mem“ nelze přečíst: chyba "
                                                     "vstupu a výstupu zařízení.\n")};
                    }},
        FailureCase{"invalid_pattern_in_the_second_file",
                    [](TempDir& d) {
                        return std::pair{
                            std::vector<std::string>{d.write("in.txt", "a\n"), d.write("o", "old"),
                                                     d.write("1.txt", "a\nb\n"),
                                                     d.write("2.txt", "# x\nb\nc\n\n(?<=b)c\nd\n")},
                            "Neplatný regulární výraz na řádku 5 souboru " + d.file("2.txt") +
                                ": pohled zpět (?<= ) a (?<! ) není podporován\n"};
                    }},
        FailureCase{"output_in_missing_directory",
                    [](TempDir& d) {
                        return std::pair{std::vector<std::string>{d.write("in.txt", "a"),
                                                                  d.file("no/o"), d.write("r.txt", "")},
                                         "Chyba: Soubor " + quoted(d.file("no/o")) +
                                             " nelze vytvořit ani přepsat: složka neexistuje.\n"};
                    }},
        FailureCase{"output_is_a_directory",
                    [](TempDir& d) {
                        // A directory already stands at the output path.
                        std::filesystem::create_directory(d.file("o"));
                        return std::pair{std::vector<std::string>{d.write("in.txt", "a"), d.file("o"),
                                                                  d.write("r.txt", "")},
                                         "Chyba: Soubor " + quoted(d.file("o")) +
                                             " nelze vytvořit ani přepsat: je to složka.\n"};
                    }},
        FailureCase{"output_in_a_closed_directory",
                    [](TempDir& d) {
                        // The input and rules are written before the directory is made read-only
                        // and searchable with 0555. After the chmod they could no longer be
                        // created there.
                        const std::string in = d.write("in.txt", "a");
                        const std::string rules = d.write("r.txt", "");
                        ::chmod(d.path().c_str(), 0555);
                        return std::pair{std::vector<std::string>{in, d.file("o"), rules},
                                         "Chyba: Soubor " + quoted(d.file("o")) +
                                             " nelze vytvořit ani přepsat: přístup odepřen.\n"};
                    },
                    unprivileged},
        FailureCase{"output_full",
                    [](TempDir& d) {
                        // Writes to /dev/full fail with "no space left on device" (ENOSPC), so
                        // this row tests the write step rather than the open step.
                        return std::pair{std::vector<std::string>{d.write("in.txt", "a"), "/dev/full",
                                                                  d.write("r.txt", "")},
                                         std::string("Chyba: Do souboru „/dev/full“ nelze zapsat: na disku "
                                                     "není místo.\n")};
                    }},
        // A file name cannot move the cursor or recolour the terminal.
        FailureCase{"control_bytes_in_the_path_escaped",
                    [](TempDir& d) {
                        // The expected message shows each control byte in the path written as \x
                        // followed by two upper-case hex digits.
                        return std::pair{std::vector<std::string>{d.file("x\x1b[31m\xc2\x9b\n"), d.file("o"),
                                                                  d.write("r.txt", "")},
                                         "Chyba: Soubor " + quoted(d.file("x\\x1B[31m\\xC2\\x9B\\x0A")) +
                                             " nelze otevřít: soubor neexistuje.\n"};
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs prepis-radky in a mount namespace of its own, with a tmpfs mounted
// on `dir` (mount options `options`) and `prepare` run there first; the
// result, or status 77 where that takes more than the test has.
RunResult radkyOnTmpfs(const std::string& dir, const std::string& options,
                       const std::function<void()>& prepare, const std::vector<std::string>& args) {
    // Created in the parent before the fork, outside the tmpfs mount, so the child's captured
    // standard error is still readable here after the child exits.
    TempDir capture;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Marking every mount private keeps the tmpfs from propagating out of the new namespace.
        // Any failure exits with 77, which the caller treats as a reason to skip.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
            ::_exit(77);
        }
        // Runs on the fresh, still writable tmpfs, before any remount to read-only.
        prepare();
        // Only whether options is empty matters: any non-empty value remounts the tmpfs read-only,
        // and the text of options is not used.
        if (!options.empty() && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            ::_exit(77);
        }
        // The exit uses _exit, so no destructors run in the child and the parent keeps its
        // temporary directories. A negative status from run is turned into 99.
        RunResult r = testing_support::run(radkyBinary(), args);
        testing_support::writeFile(capture.file("err"), r.err);
        ::_exit(r.status < 0 ? 99 : r.status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    // A child that did not exit normally gives status -1. The only thing the parent receives from
    // the child is the err text, read from the capture file.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (exists(capture.file("err"))) r.err = readFile(capture.file("err"));
    return r;
}

TEST(FileSystemFailureTest, AReadOnlyFileSystemAndAFullDiskAreNamed) {
    // Root is required, because unshare and mount need privileges.
    if (::getuid() != 0) GTEST_SKIP() << "mounting a file system of the test's own takes root";
    TempDir dir;
    // 100,000 bytes of input and empty rules, so the output is the input unchanged and cannot fit
    // in the 64 KiB tmpfs.
    const std::string in = dir.write("in.txt", std::string(100'000, 'x'));
    const std::string rules = dir.write("r.txt", "");
    const std::string mount = dir.file("mnt");
    std::filesystem::create_directory(mount);
    const std::string out = mount + "/o.txt";
    // Inside this namespace, "old" is written to o.txt before the remount, so the run meets an
    // existing file on a read-only file system.
    RunResult readOnly = radkyOnTmpfs(mount, "ro", [&] { testing_support::writeFile(out, "old"); }, {in, out, rules});
    if (readOnly.status == 77) GTEST_SKIP() << "no tmpfs of the test's own here";
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(readOnly.err, "Chyba: Soubor " + quoted(out) +
                                " nelze vytvořit ani přepsat: systém souborů je jen pro čtení.\n");
    // 100 KB into 64 KB.
    RunResult full = radkyOnTmpfs(mount, "", [] {}, {in, out, rules});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Chyba: Do souboru " + quoted(out) + " nelze zapsat: na disku není místo.\n");
}

TEST(StandardStreamsTest, AFullStandardOutputIsReported) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "a\n");
    const std::string rules = dir.write("r.txt", "");
    std::string command = "'";
    // Each path is wrapped in single quotes, and the shell redirects standard output to /dev/full,
    // so the error must name standard output instead of a path.
    command.append(radkyBinary()).append("' '").append(in).append("' - '").append(rules);
    command.append("' >/dev/full");
    RunResult r = testing_support::run("/bin/sh", {"-c", command});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Na standardní výstup nelze zapsat: na disku není místo.\n");
}

// The file size limit on standard output is a failed write with its
// message, not a process ended by SIGXFSZ with part of the text written.
TEST(StandardStreamsTest, TheFileSizeLimitOnStandardOutputIsReported) {
    TempDir dir;
    // 1 MiB of input against a file-size limit of 100 KiB (102,400 bytes). Because the rules are
    // empty, the output is the input unchanged and goes over the limit.
    const std::string in = dir.write("in.txt", std::string(1 << 20, 'x'));
    testing_support::RunLimits limits;
    limits.fileSize = 100 << 10;
    RunResult r = testing_support::run(radkyBinary(), {in, "-", dir.write("r.txt", "")}, limits);
    // Zero shows that SIGXFSZ did not end the process.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Na standardní výstup nelze zapsat: soubor by přesáhl největší dovolenou velikost "
                     "(ulimit -f).\n");
}

// A reader that has gone ends the run quietly, as in any pipeline
// (`prepis-radky big - rules | head`).
TEST(StandardStreamsTest, AClosedPipeEndsTheRunQuietly) {
    TempDir dir;
    // The read end is closed before the fork, so the child's first write to standard output has no
    // reader.
    const std::string in = dir.write("in.txt", std::string(1 << 20, 'x'));
    const std::string rules = dir.write("r.txt", "");
    const std::string errPath = dir.file("stderr");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const std::string program = radkyBinary();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(ends[1], 1);
        ::dup2(err, 2);
        ::signal(SIGPIPE, SIG_DFL);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(in.c_str()),
                              const_cast<char*>("-"), const_cast<char*>(rules.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(126);
    }
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    // Dying by SIGPIPE must leave standard error empty.
    EXPECT_EQ(readFile(errPath), "");
}

// The Unicode mode: Czech letters as letters, by the option or by the
// rules file's own `#!prepis unicode` line; without it nothing changes.
struct UnicodeCase {
    const char* name;
    const char* pattern;
    const char* replacement;
    const char* text;
    // The result when the Unicode mode is switched on in any of the three ways.
    const char* withMode;
    // The bytes prepis-radky writes for the same rule with the mode off.
    const char* withoutMode;  // byte mode, as prepis reads the same rule; nullptr: refused there
};

class UnicodeModeTest : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeModeTest, LettersAreLetters) {
    const UnicodeCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.write("in.txt", c.text);
    // The plain rules file is used with the options and for the run without the mode. The marked
    // file switches the mode on through its first line.
    const std::string rules = dir.write("r.txt", std::string(c.pattern) + "\n" + c.replacement + "\n");
    const std::string marked = dir.write("m.txt", "#!prepis unicode\n" + std::string(c.pattern) + "\n" +
                                                      c.replacement + "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--unicode", in, "-", rules}, {"-u", in, "-", rules}, {in, "-", marked}}) {
        RunResult r = radky(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.withMode) << args[0];
    }
    RunResult plain = radky({in, "-", rules});
    // With nullptr, the rule must be refused without the mode: status 1 and nothing written to
    // standard output.
    if (c.withoutMode == nullptr) {
        EXPECT_EQ(plain.status, 1);
        EXPECT_EQ(plain.out, "");
    } else {
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, c.withoutMode);
    }
}

// In caseless_backreference, "ab" is left alone because the two letters differ even after case
// folding, while "čČ" matches.
INSTANTIATE_TEST_SUITE_P(
    Table, UnicodeModeTest,
    ::testing::Values(
        UnicodeCase{"range_of_letters", "[á-ž]+", "<$&>", "příliš žluťoučký\n", "p<ří>li<š> <ž>lu<ť>ou<č>k<ý>\n",
                    "p<\xC5>\x99<\xC3\xAD>li<\xC5\xA1> <\xC5\xBE>lu<\xC5\xA5>ou<\xC4>\x8Dk<\xC3\xBD>\n"},
        UnicodeCase{"word_characters", "\\w+", "[$&]", "příliš žluťoučký kůň\n",
                    "[příliš] [žluťoučký] [kůň]\n",
                    "[p]\xC5\x99\xC3\xAD[li]\xC5\xA1 \xC5\xBE[lu]\xC5\xA5[ou]\xC4\x8D[k]\xC3\xBD [k]\xC5\xAF\xC5\x88\n"},
        UnicodeCase{"caseless_place", "(?i)praha", "X", "PRAHA Praha praha\n", "X X X\n", nullptr},
        UnicodeCase{"caseless_letter", "(?i)ř", "r", "ŘŘř\n", "rrr\n", nullptr},
        UnicodeCase{"dot_over_an_emoji", "a.b", "<$&>", "a😀b\n", "<a😀b>\n", "a😀b\n"},
        UnicodeCase{"capitalised_words", "\\p{Lu}\\p{Ll}+", "[$&]", "Karel Čapek\n", "[Karel] [Čapek]\n", nullptr},
        // A backreference compares after case folding.
        UnicodeCase{"caseless_backreference", "(?i)(\\w)\\1", "<$&>", "aA bb čČ ab\n", "<aA> <bb> <čČ> ab\n",
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Text, patterns and replacements must be UTF-8 in the mode: each broken
// one is named with its place, and nothing is written.
TEST(UnicodeModeTest, InvalidUtf8IsRefusedWithItsPlace) {
    TempDir dir;
    const std::string good = dir.write("good.txt", "ab\nčd\n");
    const std::string bad = dir.write("bad.txt", "ab\nč\xC4\n");
    const std::string rules = dir.write("r.txt", "a\nb\n");
    const std::string badPattern = dir.write("p.txt", "x\xC5y\nz\n");
    const std::string badReplacement = dir.write("q.txt", "# x\na\n\xE2\x82\n");
    // Each row runs against the same output holding "old", and a failing run must leave it as it
    // was.
    const std::string out = dir.write("out.txt", "old");
    struct Row {
        std::string in;
        std::string rules;
        std::string err;
    };
    const Row rows[] = {
        {bad, rules, "Chyba: Dokument „" + bad + "“ není platné UTF-8 (řádek 2, bajt 3); v režimu unicode musí být.\n"},
        {good, badPattern,
         "Neplatný regulární výraz na řádku 1 souboru " + badPattern + ": výraz není platné UTF-8 (bajt 2)\n"},
        {good, badReplacement, "Chyba: Náhrada pravidla na řádku 2 souboru „" + badReplacement +
                                   "“ není platné UTF-8 (bajt 1 náhrady); v režimu unicode musí být.\n"},
    };
    for (const Row& row : rows) {
        RunResult r = radky({"--unicode", row.in, out, row.rules});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(readFile(out), "old");
    }
}

}  // namespace
