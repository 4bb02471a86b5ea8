// End to end: the built program on temporary files, for every message and
// exit status. Standard output stays empty in every case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "support/files.h"

namespace {

using testing_support::exists;
using testing_support::prepisBinary;
using testing_support::readFile;
using testing_support::RunLimits;
using testing_support::RunResult;
using testing_support::snapshot;
using testing_support::TempDir;

const std::string usage =
    "Chyba: Některé argumenty chybí. Zadejte cestu k vstupnímu dokumentu, cestu k výstupnímu "
    "dokumentu a cestu k souboru s regulárními výrazy. Cesty oddělte mezerou.\n";

RunResult prepis(const std::vector<std::string>& args, const RunLimits& limits = {}) {
    RunResult r = testing_support::run(prepisBinary(), args, limits);
    EXPECT_EQ(r.out, "");
    return r;
}

// Small enough for a one-megabyte text to reach it, large enough for the
// capture of standard error. SIGXFSZ stays at its default, as users have it.
const RunLimits fileSizeLimit{0, 0, 64 << 10};
const RunLimits fileSizeLimitSignalIgnored{0, 0, 64 << 10, 120, true};
// As root, nobody: a directory of root's that is not world-writable refuses
// nobody a new file, as a closed directory refuses its owner.
const RunLimits unprivileged{0, 0, 0, 120, false, true};
const RunLimits unprivilegedFileSizeLimit{0, 0, 64 << 10, 120, false, true};

// Writes `text` to doc.txt in `d`, writable for anyone, and closes `d` to new
// files for whoever runs the program with `unprivileged`.
std::string closedDirectoryWithDocument(TempDir& d, const std::string& text) {
    const std::string doc = d.write("doc.txt", text);
    ::chmod(doc.c_str(), 0666);
    ::chmod(d.path().c_str(), 0555);
    return doc;
}

TEST(CommandLineTest, MissingArgumentsGiveTheUsageError) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "abc");
    const std::string out = dir.file("out.txt");
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {in}, {in, out}}) {
        RunResult r = prepis(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, usage);
        EXPECT_EQ(usage.size(), 171u);  // the 170-byte text and its line feed
        EXPECT_FALSE(exists(out));
    }
}

TEST(CommandLineTest, SuccessIsSilentAndExtraArgumentsAreIgnored) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "a-b\nc-d\n");
    const std::string rules = dir.write("rules.txt", "# dash\n-\n+\n");
    const std::string out = dir.file("out.txt");
    RunResult r = prepis({in, out, rules, "extra", "more"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out), "a+bc+d");
}

TEST(CommandLineTest, PathsReachTheRunByteForByte) {
    TempDir dir;
    const std::string in = dir.write("vstup s mezerou \xC5\xA1.txt", "x");
    const std::string rules = dir.write("pravidla.txt", "x\ny\n");
    const std::string out = dir.file("v\xC3\xBDstup.txt");
    EXPECT_EQ(prepis({in, out, rules}).status, 0);
    EXPECT_EQ(readFile(out), "y");
}

TEST(CommandLineTest, OutputMayBeTheInputDocument) {
    TempDir dir;
    const std::string in = dir.write("doc.txt", "aaa\nbbb\n");
    const std::string rules = dir.write("rules.txt", "b+\nB\n");
    EXPECT_EQ(prepis({in, in, rules}).status, 0);
    EXPECT_EQ(readFile(in), "aaaB");
}

TEST(CommandLineTest, LongerOldOutputIsTruncated) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "ab");
    const std::string rules = dir.write("rules.txt", "");
    const std::string out = dir.write("out.txt", "a much longer old document");
    EXPECT_EQ(prepis({in, out, rules}).status, 0);
    EXPECT_EQ(readFile(out), "ab");
}

// The output document is replaced as a whole: through a link, with its mode,
// and with no temporary file left beside it.
TEST(OutputDocumentTest, ALinkedDocumentIsReplacedWithItsModeAndTheLinkStays) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "new\n");
    const std::string rules = dir.write("rules.txt", "");
    const std::string doc = dir.write("doc.txt", "old");
    ASSERT_EQ(::chmod(doc.c_str(), 0640), 0);
    std::filesystem::create_symlink("doc.txt", dir.file("link"));
    auto expected = snapshot(dir.path());
    expected["doc.txt"] = "file " + std::to_string(0640) + " new";
    EXPECT_EQ(prepis({in, dir.file("link"), rules}).status, 0);
    EXPECT_EQ(snapshot(dir.path()), expected);
}

TEST(OutputDocumentTest, DevicesAreWrittenDirectly) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "a\nb\n");
    const std::string rules = dir.write("rules.txt", "b\nc\n");
    EXPECT_EQ(prepis({in, "/dev/null", rules}).status, 0);
    RunResult r = testing_support::run(prepisBinary(), {in, "/dev/stdout", rules});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ac");
    EXPECT_EQ(r.err, "");
}

// A writable document in a directory that refuses new files is written in
// place: same file, new text, nothing else made.
TEST(OutputDocumentTest, AWritableDocumentInAClosedDirectoryIsWrittenInPlace) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "new\n");
    const std::string rules = dir.write("rules.txt", "");
    const std::string doc = closedDirectoryWithDocument(dir, "a longer old text");
    struct stat before;
    ASSERT_EQ(::stat(doc.c_str(), &before), 0);
    auto expected = snapshot(dir.path());
    expected["doc.txt"] = "file " + std::to_string(0666) + " new";
    RunResult r = prepis({in, doc, rules}, unprivileged);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(dir.path()), expected);
    struct stat after;
    ASSERT_EQ(::stat(doc.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Another user who opens the temporary file while it is being written keeps
// a handle to whatever it becomes, so it is its owner's alone until the text
// is complete. The program is traced and stopped at the entry and exit of
// each system call; at every stop the temporary file, if there is one, is
// private, or it already holds the whole text and has the document's mode.
struct PrivacyCase {
    const char* name;
    int documentMode;  // -1: no document yet
    mode_t finalMode;  // with umask 022
};

class TemporaryFilePrivacyTest : public ::testing::TestWithParam<PrivacyCase> {};

struct Observed {
    mode_t mode;
    off_t size;
};

// Runs prepis with `args` under ptrace with umask 022, calling `look` with the
// traced process at every system-call stop (entry and exit alternate). The
// exit status, or -1 when tracing is not permitted here.
int runTraced(const std::vector<std::string>& args, const std::function<void(pid_t)>& look) {
    const std::string program = prepisBinary();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // LeakSanitizer stops the process's threads with ptrace at exit, which a
    // traced process does not allow.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=0";
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::umask(022);
        ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
        ::execv(program.c_str(), argv.data());
        ::_exit(126);
    }
    int status = 0;
    // The first stop is the exec.
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (!WIFSTOPPED(status)) return WIFEXITED(status) && WEXITSTATUS(status) == 125 ? -1 : 126;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    long deliver = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) return 126;
        if (::waitpid(pid, &status, 0) != pid) return 126;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        deliver = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            look(pid);
        } else {
            deliver = WSTOPSIG(status);
        }
    }
}

TEST_P(TemporaryFilePrivacyTest, NoOtherUserCanOpenItBeforeTheTextIsComplete) {
    const PrivacyCase& c = GetParam();
    TempDir dir;
    const std::string text(100'000, 's');
    const std::string in = dir.write("in.txt", text);
    const std::string rules = dir.write("rules.txt", "");
    const std::string doc = dir.file("doc.txt");
    if (c.documentMode >= 0) {
        testing_support::writeFile(doc, "old");
        ASSERT_EQ(::chmod(doc.c_str(), static_cast<mode_t>(c.documentMode)), 0);
    }
    std::vector<Observed> seen;
    const int status = runTraced({in, doc, rules}, [&](pid_t) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().rfind(".doc.txt.", 0) != 0) continue;
            struct stat st;
            if (::stat(entry.path().c_str(), &st) == 0) {
                seen.push_back({st.st_mode & 07777, st.st_size});
            }
        }
    });
    if (status == -1) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(doc), text);
    struct stat st;
    ASSERT_EQ(::stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.finalMode);
    ASSERT_FALSE(seen.empty());  // else the check saw nothing
    for (const Observed& o : seen) {
        const bool complete = o.mode == c.finalMode && o.size == static_cast<off_t>(text.size());
        ASSERT_TRUE(o.mode == 0600 || complete)
            << "mode " << std::oct << o.mode << " with " << std::dec << o.size << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, TemporaryFilePrivacyTest,
                         ::testing::Values(PrivacyCase{"private", 0600, 0600},
                                           PrivacyCase{"group_readable", 0640, 0640},
                                           PrivacyCase{"public", 0644, 0644},
                                           PrivacyCase{"new", -1, 0644}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    // Builds the arguments in `dir` and returns them with the expected message.
    std::function<std::pair<std::vector<std::string>, std::string>(TempDir&)> setup;
    RunLimits limits = {};
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, OneLineOnStandardErrorAndStatusOne) {
    TempDir dir;
    auto [args, message] = GetParam().setup(dir);
    // Every path of a case lies in `dir` or under /dev.
    const auto before = snapshot(dir.path());
    RunResult r = prepis(args, GetParam().limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, message);
    // Old documents keep their bytes and modes; no temporary file is left.
    EXPECT_EQ(snapshot(dir.path()), before);
}

std::pair<std::vector<std::string>, std::string> standard(TempDir& d, std::string in,
                                                          std::string out, std::string rules,
                                                          std::string message) {
    (void)d;
    return {{in, out, rules}, message};
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FailureTest,
    ::testing::Values(
        FailureCase{"input_missing",
                    [](TempDir& d) {
                        return standard(d, d.file("none.txt"), d.file("out.txt"), d.file("nor.txt"),
                                        "Chyba při otevírání souboru " + d.file("none.txt") +
                                            ". Soubor pravděpodobně neexistuje.\n");
                    }},
        FailureCase{"input_empty_path",
                    [](TempDir& d) {
                        return standard(d, "", d.file("out.txt"), d.write("r.txt", ""),
                                        "Chyba při otevírání souboru . Soubor pravděpodobně "
                                        "neexistuje.\n");
                    }},
        FailureCase{"input_directory",
                    [](TempDir& d) {
                        return standard(d, d.path(), d.file("out.txt"), d.write("r.txt", ""),
                                        "Chyba při čtení souboru " + d.path() + "\n");
                    }},
        FailureCase{"rules_missing",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.file("out.txt"),
                                        d.file("none.txt"),
                                        "Chyba při otevírání souboru " + d.file("none.txt") +
                                            ". Soubor pravděpodobně neexistuje.\n");
                    }},
        FailureCase{"rules_directory",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.file("out.txt"), d.path(),
                                        "Chyba při čtení souboru " + d.path() + "\n");
                    }},
        FailureCase{"output_in_missing_directory",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.file("no/out.txt"),
                                        d.write("r.txt", ""),
                                        "Chyba při vytváření souboru " + d.file("no/out.txt") + "\n");
                    }},
        FailureCase{"output_is_directory",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.path(), d.write("r.txt", ""),
                                        "Chyba při vytváření souboru " + d.path() + "\n");
                    }},
        // Output goes to a device unbuffered: even one byte fails at the write.
        FailureCase{"output_full_small_text",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), "/dev/full", d.write("r.txt", ""),
                                        "Chyba při zápisu do souboru /dev/full\n");
                    }},
        FailureCase{"output_full_at_write",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", std::string(1 << 20, 'x')), "/dev/full",
                                        d.write("r.txt", ""),
                                        "Chyba při zápisu do souboru /dev/full\n");
                    }},
        FailureCase{"invalid_pattern",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.write("out.txt", "old"),
                                        d.write("r.txt", "x\ny\r\n\r\n[b-a]\r\nz\r\n"),
                                        "Neplatný regulární výraz na řádku 4 souboru " +
                                            d.file("r.txt") + ": neplatný rozsah znaků\n");
                    }},
        // Reading a process's own memory at offset 0 fails with EIO: a read
        // error on a file that opened normally.
        FailureCase{"input_read_error",
                    [](TempDir& d) {
                        return standard(d, "/proc/self/mem", d.write("out.txt", "old"),
                                        d.write("r.txt", "a\nb\n"),
                                        "Chyba při čtení souboru /proc/self/mem\n");
                    }},
        FailureCase{"rules_read_error",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", "x"), d.write("out.txt", "old"),
                                        "/proc/self/mem",
                                        "Chyba při čtení souboru /proc/self/mem\n");
                    }},
        FailureCase{"output_link_into_missing_directory",
                    [](TempDir& d) {
                        std::filesystem::create_symlink("missing/doc.txt", d.file("out.txt"));
                        return standard(d, d.write("in.txt", "x"), d.file("out.txt"),
                                        d.write("r.txt", ""),
                                        "Chyba při vytváření souboru " + d.file("out.txt") + "\n");
                    }},
        FailureCase{"output_over_file_size_limit",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", std::string(1 << 20, 'x')),
                                        d.write("out.txt", "the old document"), d.write("r.txt", ""),
                                        "Chyba při zápisu do souboru " + d.file("out.txt") + "\n");
                    },
                    fileSizeLimit},
        FailureCase{"output_over_file_size_limit_signal_ignored",
                    [](TempDir& d) {
                        return standard(d, d.write("in.txt", std::string(1 << 20, 'x')),
                                        d.write("out.txt", "the old document"), d.write("r.txt", ""),
                                        "Chyba při zápisu do souboru " + d.file("out.txt") + "\n");
                    },
                    fileSizeLimitSignalIgnored},
        // The document that is both input and output keeps its text.
        FailureCase{"input_as_output_over_file_size_limit",
                    [](TempDir& d) {
                        const std::string doc = d.write("doc.txt", std::string(1 << 20, 'x') + "\n");
                        return standard(d, doc, doc, d.write("r.txt", "x\ny\n"),
                                        "Chyba při zápisu do souboru " + doc + "\n");
                    },
                    fileSizeLimit},
        // Written in place, the document still keeps its text: the limit is
        // known before its first byte is overwritten.
        FailureCase{"in_place_over_file_size_limit",
                    [](TempDir& d) {
                        const std::string in = d.write("in.txt", std::string(1 << 20, 'x'));
                        const std::string rules = d.write("r.txt", "");
                        const std::string doc = closedDirectoryWithDocument(d, "the old document");
                        return standard(d, in, doc, rules, "Chyba při zápisu do souboru " + doc + "\n");
                    },
                    unprivilegedFileSizeLimit},
        // Nothing to write in place: a new document needs the directory.
        FailureCase{"new_output_in_closed_directory",
                    [](TempDir& d) {
                        const std::string in = d.write("in.txt", "x");
                        const std::string rules = d.write("r.txt", "");
                        ::chmod(d.path().c_str(), 0555);
                        return standard(d, in, d.file("out.txt"), rules,
                                        "Chyba při vytváření souboru " + d.file("out.txt") + "\n");
                    },
                    unprivileged},
        FailureCase{"input_failure_leaves_rules_untouched",
                    [](TempDir& d) {
                        // Only the input document is reported, not the missing rules file.
                        return standard(d, d.file("none.txt"), d.write("out.txt", "old"),
                                        d.file("missing-rules.txt"),
                                        "Chyba při otevírání souboru " + d.file("none.txt") +
                                            ". Soubor pravděpodobně neexistuje.\n");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Documents and rules files that are odd but valid must simply work: the
// text is bytes, whatever they are.
struct OddInputCase {
    const char* name;
    std::string document;
    std::string rules;
    std::string expected;
};

class OddInputTest : public ::testing::TestWithParam<OddInputCase> {};

TEST_P(OddInputTest, IsRewrittenByteForByte) {
    const OddInputCase& c = GetParam();
    TempDir dir;
    const std::string out = dir.file("out.txt");
    RunResult r = prepis({dir.write("in.txt", c.document), out, dir.write("rules.txt", c.rules)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out), c.expected);
}

const std::string nuls("a\0b\0\nc\0", 7);
const std::string invalidUtf8 = "\xff\xfe\xc3(\xc5\n\x80";

INSTANTIATE_TEST_SUITE_P(
    Table, OddInputTest,
    ::testing::Values(
        OddInputCase{"nul_bytes_in_pattern", nuls, std::string("b\0c\nX\n", 6),
                     std::string("a\0X\0", 4)},
        OddInputCase{"nul_bytes_by_escape", nuls, "\\x00\n_\n", "a_b_c_"},
        OddInputCase{"dot_takes_nul_bytes", nuls, ".\n-\n", "------"},
        OddInputCase{"invalid_utf8_bytes", invalidUtf8, "\xff\xfe\nU\n[\xc3\xc5]\nC\n",
                     "UC(C\x80"},
        OddInputCase{"dot_takes_each_invalid_byte", invalidUtf8, ".\n-\n", "------"},
        OddInputCase{"only_carriage_returns", std::string(1000, '\r'), "\\r\\r\nR\n",
                     std::string(500, 'R')},
        OddInputCase{"carriage_returns_untouched_by_dot", "\r\r\r", ".\n-\n", "\r\r\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each rule turns the number the text holds into the next one, so the result
// shows that all rules ran, in order.
TEST(LargeRulesFileTest, AHundredThousandRulesAllApplyInOrder) {
    TempDir dir;
    std::string rules;
    for (int i = 0; i < 100'000; ++i) {
        rules.append("^").append(std::to_string(i)).append("$\n");
        rules.append(std::to_string(i + 1)).append("\n");
    }
    const std::string out = dir.file("out.txt");
    RunResult r = prepis({dir.write("in.txt", "0\n"), out, dir.write("rules.txt", rules)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out), "100000");
}

// A one-megabyte pattern line (a bracket expression, which the matcher keeps
// as a single set) and a one-megabyte replacement line. The pattern's last
// byte matters, so a line cut short anywhere would show.
TEST(LargeRulesFileTest, MegabyteLinesAreReadWhole) {
    TempDir dir;
    std::string set;
    while (set.size() < (1 << 20)) set += "abcdefghij\xc5\xa1\xc4\x8d";
    const std::string longReplacement(1 << 20, 'z');
    const std::string rules = "[" + set + "]+!\n<$&>\nc$\n" + longReplacement + "\n";
    const std::string out = dir.file("out.txt");
    RunResult r = prepis({dir.write("in.txt", "aaa! bbb \xc5\xa1\xc4\x8d! c"), out,
                          dir.write("rules.txt", rules)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(readFile(out) == "<aaa!> bbb <\xc5\xa1\xc4\x8d!> " + longReplacement);
}

// A rules file of random bytes: the run either ends normally or reports an
// invalid pattern, in one line; it never crashes.
struct RandomRulesCase {
    const char* name;
    unsigned seed;
    std::string alphabet;  // empty: every byte value
    std::size_t size;
};

class RandomRulesTest : public ::testing::TestWithParam<RandomRulesCase> {};

TEST_P(RandomRulesTest, EndsNormallyOrReportsAnInvalidPattern) {
    const RandomRulesCase& c = GetParam();
    std::mt19937 rng(c.seed);
    std::string rules;
    for (std::size_t i = 0; i < c.size; ++i) {
        rules += c.alphabet.empty() ? static_cast<char>(rng() & 0xFF)
                                    : c.alphabet[rng() % c.alphabet.size()];
    }
    TempDir dir;
    const std::string document = "P\xc5\x99\xc3\xadli\xc5\xa1 (a+b)*c {1,2} [x] 2024-01-31\n";
    const std::string in = dir.write("in.txt", document + '\0' + "\xff");
    const std::string out = dir.file("out.txt");
    RunResult r = prepis({in, out, dir.write("rules.txt", rules)});
    EXPECT_EQ(r.signal, 0);
    if (r.status == 0) {
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(exists(out));
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("Neplatný regulární výraz na řádku ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(exists(out));
    }
}

// Pattern syntax without brackets or braces, so that more lines are valid
// and more rules run before any invalid one.
const std::string regexBytes = "aab.|*?^$\\-,09 \n\n\n";

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomRulesTest,
    ::testing::Values(RandomRulesCase{"bytes_1", 1, "", 1 << 16},
                      RandomRulesCase{"bytes_2", 2, "", 1 << 16},
                      RandomRulesCase{"bytes_3", 3, "", 1 << 16},
                      RandomRulesCase{"regex_syntax_1", 1, regexBytes, 1 << 12},
                      RandomRulesCase{"regex_syntax_2", 2, regexBytes, 1 << 12},
                      RandomRulesCase{"regex_syntax_3", 3, regexBytes, 1 << 12}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory running out names the file in hand; an old output document keeps
// its bytes and no file is made.
struct MemoryCase {
    const char* name;
    std::size_t documentSize;  // a document of this many bytes 'a'
    std::string rules;
    bool rulesNamed;  // the rules file is named, else the input document
};

class MemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryTest, ExhaustionIsReportedWithTheFileInHand) {
    if (testing_support::addressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
    }
    const MemoryCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.write("in.txt", std::string(c.documentSize, 'a'));
    const std::string rules = dir.write("rules.txt", c.rules);
    const std::string out = dir.write("out.txt", "old");
    const auto before = snapshot(dir.path());
    RunResult r = prepis({in, out, rules}, RunLimits{96ll << 20});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Nedostatek paměti při zpracování souboru " + (c.rulesNamed ? rules : in) + "\n");
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, MemoryTest,
    ::testing::Values(MemoryCase{"reading_a_large_document", 160 << 20, "", false},
                      // Each rule multiplies the text by eight: 4 MB grows past the limit.
                      MemoryCase{"applying_a_growing_rule", 4 << 20, "a\naaaaaaaa\na\naaaaaaaa\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Durability: one flush, before the rename -------------------------------

#if defined(__x86_64__)
// The new text reaches the disk before its name replaces the old document
// (else a crash could leave an empty document under that name), and the
// folder is not flushed after it: a crash then may bring the old document
// back, whole, which loses nothing.
TEST(DurabilityTest, TheTextIsFlushedBeforeTheRenameAndNothingAfter) {
    TempDir dir;
    const std::string in = dir.write("in.txt", "new");
    const std::string rules = dir.write("rules.txt", "");
    const std::string doc = dir.write("doc.txt", "old");
    std::vector<long> calls;  // flushes and renames, at their entries
    bool entry = true;
    const int status = runTraced({in, doc, rules}, [&](pid_t pid) {
        if (entry) {
            struct user_regs_struct regs;
            if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0) {
                const long call = static_cast<long>(regs.orig_rax);
                if (call == SYS_fsync || call == SYS_fdatasync || call == SYS_syncfs || call == SYS_sync ||
                    call == SYS_rename || call == SYS_renameat || call == SYS_renameat2) {
                    calls.push_back(call);
                }
            }
        }
        entry = !entry;
    });
    if (status == -1) GTEST_SKIP() << "ptrace is not permitted here";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(doc), "new");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0] == SYS_fsync || calls[0] == SYS_fdatasync) << calls[0];
    EXPECT_TRUE(calls[1] == SYS_rename || calls[1] == SYS_renameat || calls[1] == SYS_renameat2) << calls[1];
}
#endif

// --- Links as the kernel follows them ------------------------------------------

// fs.protected_symlinks set for the test's length, then put back.
class ProtectedSymlinks {
public:
    explicit ProtectedSymlinks(char value) {
        std::ifstream in(path_);
        if (!(in >> old_)) return;
        set_ = write(value);
    }
    ~ProtectedSymlinks() {
        if (set_) write(old_);
    }
    bool set() const { return set_; }

private:
    bool write(char value) {
        std::ofstream out(path_);
        out << value << '\n';
        out.flush();
        return static_cast<bool>(out);
    }
    const char* path_ = "/proc/sys/fs/protected_symlinks";
    char old_ = '0';
    bool set_ = false;
};

// A link that nobody made in a sticky world-writable folder of root's, to a
// file of root's (or to where none is yet). `echo x > link` as root follows
// it only where fs.protected_symlinks is 0, and so does prepis.
struct KernelLinkCase {
    const char* name;
    char protectedSymlinks;
    bool dangling;
};

// One test over the four cases: the sysctl is global, so cases run as
// separate processes in parallel would change it under each other.
TEST(KernelLinkTest, ALinkIsFollowedOnlyWhereTheKernelFollowsIt) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root: a link of another user's, and the sysctl";
    const KernelLinkCase cases[] = {{"protected", '1', false},
                                    {"protected_dangling", '1', true},
                                    {"unprotected", '0', false},
                                    {"unprotected_dangling", '0', true}};
    for (const KernelLinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectedSymlinks setting(c.protectedSymlinks);
        if (!setting.set()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
        TempDir shared, own;
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
        const std::string target = c.dangling ? own.file("new.txt") : own.write("root.txt", "old");
        const std::string link = shared.file("link");
        std::filesystem::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        const std::string in = own.write("in.txt", "new");
        const std::string rules = own.write("rules.txt", "");
        const bool followed = c.protectedSymlinks == '0';
        RunResult r = prepis({in, link, rules});
        if (followed) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readFile(target), "new");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "Chyba při vytváření souboru " + link + "\n");
            if (c.dangling) {
                EXPECT_FALSE(exists(target));
            } else {
                EXPECT_EQ(readFile(target), "old");
            }
        }
        EXPECT_EQ(snapshot(shared.path()).size(), 1u);  // the link alone
    }
}

// --- Standard output as OUTPUT --------------------------------------------------

// Runs `program` with `args`, standard output the file `outPath` opened with
// `flags` and moved to `offset`, standard error captured.
RunResult runIntoFile(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
                      int flags, off_t offset) {
    TempDir capture;
    const std::string errPath = capture.file("stderr");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), flags);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::lseek(out, offset, SEEK_SET) != offset) ::_exit(125);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(126);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(errPath);
    return r;
}

// OUTPUT that leads to the file open as descriptor 1 is written through that
// descriptor as the shell set it up: `>>` appends, `1<>` writes at its
// offset, and the file is not replaced.
struct StandardOutputCase {
    const char* name;
    std::string output;
    bool append;
    std::string expected;  // after "PRVNI\nDRUHY\n" and the text "nove"
};

class StandardOutputFileTest : public ::testing::TestWithParam<StandardOutputCase> {};

TEST_P(StandardOutputFileTest, IsWrittenThroughDescriptorOne) {
    const StandardOutputCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.write("in.txt", "no\nve\n");
    const std::string rules = dir.write("rules.txt", "");
    const std::string log = dir.write("log.txt", "PRVNI\nDRUHY\n");
    struct stat before;
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    for (const std::string& program : {prepisBinary(), testing_support::radkyBinary()}) {
        testing_support::writeFile(log, "PRVNI\nDRUHY\n");
        RunResult r = runIntoFile(program, {in, c.output, rules}, log, O_WRONLY | (c.append ? O_APPEND : 0), 6);
        EXPECT_EQ(r.status, 0) << program << ": " << r.err;
        const bool radky = program != prepisBinary();
        // prepis-radky keeps the line feeds.
        std::string expected = c.expected;
        if (radky) expected = c.append ? "PRVNI\nDRUHY\nno\nve\n" : "PRVNI\nno\nve\n";
        EXPECT_EQ(readFile(log), expected) << program;
        struct stat after;
        ASSERT_EQ(::stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(snapshot(dir.path()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StandardOutputFileTest,
    ::testing::Values(StandardOutputCase{"dev_stdout_appended", "/dev/stdout", true, "PRVNI\nDRUHY\nnove"},
                      StandardOutputCase{"dev_fd_appended", "/dev/fd/1", true, "PRVNI\nDRUHY\nnove"},
                      StandardOutputCase{"proc_self_fd_appended", "/proc/self/fd/1", true, "PRVNI\nDRUHY\nnove"},
                      StandardOutputCase{"dev_stdout_at_offset", "/dev/stdout", false, "PRVNI\nnoveY\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- In place: a signal at any moment ---------------------------------------------

// prepis rewrites a document of some megabytes in place (its folder refuses
// new files), as the unprivileged user, and is sent a signal at a random
// moment. The document is then its old text or its new one; after SIGKILL
// alone it may be neither, and then the private copy in $TMPDIR holds the
// old text. Fixed seed, a bounded number of runs.
TEST(InPlaceSignalTest, TheDocumentIsOldOrNewWheneverASignalComes) {
    TempDir dir, copies;
    ::chmod(copies.path().c_str(), 0777);
    std::string oldText;
    for (int i = 0; oldText.size() < (3u << 20); ++i) oldText += i % 7 == 0 ? "den\n" : "noc a den \n";
    const std::string rules = dir.write("rules.txt", "den\nDEN_DEN_DEN\n");
    const std::string doc = closedDirectoryWithDocument(dir, oldText);
    // One run undisturbed: the new text and how long a run takes.
    const auto start = std::chrono::steady_clock::now();
    RunResult undisturbed = prepis({doc, doc, rules}, unprivileged);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(undisturbed.status, 0) << undisturbed.err;
    const std::string newText = readFile(doc);
    ASSERT_NE(newText, oldText);
    const long micros = std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(took).count());

    std::mt19937 rng(20261216);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGKILL, SIGKILL};
    int mixed = 0;
    for (int run = 0; run < 16; ++run) {
        testing_support::writeFile(doc, oldText);
        const int signal = signals[run % std::size(signals)];
        const std::string program = prepisBinary();
        const pid_t pid = testing_support::startInPlace(program, doc, rules, copies.path());
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned long>(micros)));
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now = readFile(doc);
        const auto kept = snapshot(copies.path());
        if (now == oldText || now == newText) {
            EXPECT_TRUE(kept.empty() || signal == SIGKILL) << "run " << run;
        } else {
            ++mixed;
            ASSERT_EQ(signal, SIGKILL) << "run " << run << ": a mix after signal " << signal;
            ASSERT_EQ(kept.size(), 1u) << "run " << run;
            EXPECT_TRUE(kept.begin()->second == "file " + std::to_string(0600) + " " + oldText) << "run " << run;
        }
        std::filesystem::remove_all(copies.path());
        std::filesystem::create_directory(copies.path());
        ::chmod(copies.path().c_str(), 0777);
    }
    RecordProperty("mixed_after_sigkill", mixed);
}

}  // namespace
