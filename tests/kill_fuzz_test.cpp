// Kills prepis and prepis-radky at random moments while they write a
// document, on each way a document is written, and checks what is left:
//
//   replaced   the folder takes the temporary file and the rename
//   closed     the folder refuses a new file: written in place
//   sticky     another user's document in a sticky folder: the rename is
//              refused and the text goes in place from the temporary file
//
// After any signal the document holds its old text or its new one and its
// mode; nothing is left beside it, and no private copy in $TMPDIR. SIGKILL
// alone may leave a temporary file `.NAME.XXXXXX` beside the document (then
// the document is whole), or, in place, a document part new whose private
// copy holds the whole old text.
//
// The suite runs it for a few seconds. By hand, for as long as wanted, on
// copies of the programs (so that a rebuild meanwhile does not swap them):
//   PREPIS_KILL_FUZZ_SECONDS=1200 PREPIS_KILL_FUZZ_SEED=7
//   PREPIS_KILL_FUZZ_PREPIS=/tmp/prepis PREPIS_KILL_FUZZ_RADKY=/tmp/prepis-radky
//   build/tests/kill_fuzz_test
// (one command line).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "support/files.h"

namespace {

using testing_support::readFile;
using testing_support::snapshot;
using testing_support::TempDir;

enum class Way { Replaced, Closed, Sticky };

const char* wayName(Way w) {
    switch (w) {
        case Way::Replaced: return "replaced";
        case Way::Closed: return "closed";
        case Way::Sticky: return "sticky";
    }
    return "?";
}

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

struct Tally {
    int runs = 0;
    int finished = 0;  // ended before the signal came
    int old = 0, fresh = 0, mixedRestored = 0, tempLeft = 0;
};

TEST(KillFuzzTest, EveryDocumentIsWholeWheneverTheWriterIsKilled) {
    const int seconds = envInt("PREPIS_KILL_FUZZ_SECONDS", 4);
    std::mt19937 rng(static_cast<unsigned>(envInt("PREPIS_KILL_FUZZ_SEED", 20261216)));
    const bool root = ::getuid() == 0;
    std::vector<Way> ways = {Way::Replaced, Way::Closed};
    if (root) ways.push_back(Way::Sticky);  // needs a document of another user
    const char* prepis = std::getenv("PREPIS_KILL_FUZZ_PREPIS");
    const char* radky = std::getenv("PREPIS_KILL_FUZZ_RADKY");
    const std::string programs[] = {prepis ? prepis : testing_support::prepisBinary(),
                                    radky ? radky : testing_support::radkyBinary()};
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGKILL, SIGKILL};
    const std::size_t sizes[] = {4 << 10, 512 << 10, 3 << 20};
    // A growing rule and a shrinking one.
    const char* ruleTexts[] = {"den\nDEN_DEN_DEN\n", "noc a \n$$\n"};

    std::map<std::string, Tally> tallies;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const Way way = ways[rng() % ways.size()];
        const std::string& program = programs[rng() % 2];
        const int signal = signals[rng() % std::size(signals)];
        const std::size_t size = sizes[rng() % std::size(sizes)];
        const char* ruleText = ruleTexts[rng() % 2];
        SCOPED_TRACE(std::string(wayName(way)) + " " + program + " signal " + std::to_string(signal) + " size " +
                     std::to_string(size));

        TempDir dir, copies, own;
        ::chmod(copies.path().c_str(), 0777);
        ::chmod(own.path().c_str(), 0755);
        std::string oldText;
        while (oldText.size() < size) oldText += rng() % 5 == 0 ? "den\n" : "noc a den \n";
        const std::string rules = own.write("rules.txt", ruleText);
        const std::string doc = dir.write("doc.txt", oldText);
        const mode_t docMode = way == Way::Replaced ? 0640 : 0666;
        ::chmod(doc.c_str(), docMode);
        if (way == Way::Replaced && root) {
            ASSERT_EQ(::chown(doc.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        }
        if (way == Way::Closed) ::chmod(dir.path().c_str(), 0555);
        if (way == Way::Sticky) ::chmod(dir.path().c_str(), 01777);

        // The new text, from the same run undisturbed on a copy.
        TempDir scratch;
        const std::string model = scratch.write("doc.txt", oldText);
        ::chmod(scratch.path().c_str(), 0777);
        ::chmod(model.c_str(), 0666);
        const auto t0 = std::chrono::steady_clock::now();
        int status = 0;
        const pid_t undisturbed = testing_support::startInPlace(program, model, rules, copies.path());
        ::waitpid(undisturbed, &status, 0);
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string newText = readFile(model);

        const long window = std::max<long>(
            200, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 6 / 5);
        const pid_t pid = testing_support::startInPlace(program, doc, rules, copies.path());
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned long>(window)));
        ::kill(pid, signal);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        Tally& tally = tallies[std::string(wayName(way)) + (program == programs[0] ? " prepis" : " radky")];
        ++tally.runs;
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ++tally.finished;
        } else {
            ASSERT_EQ(WTERMSIG(status), signal);
        }

        const std::string now = readFile(doc);
        auto beside = snapshot(dir.path());
        const auto kept = snapshot(copies.path());
        beside.erase("doc.txt");
        struct stat st;
        ASSERT_EQ(::stat(doc.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, docMode);
        if (signal != SIGKILL) {
            EXPECT_TRUE(beside.empty()) << beside.begin()->first;
            EXPECT_TRUE(kept.empty()) << kept.begin()->first;
            ASSERT_TRUE(now == oldText || now == newText) << "a mixed document";
        } else if (now == oldText || now == newText) {
            // A temporary file beside it, at most.
            ASSERT_LE(beside.size(), 1u);
            if (!beside.empty()) {
                EXPECT_TRUE(std::regex_match(beside.begin()->first, std::regex(R"(\.doc\.txt\.[A-Za-z0-9]{6})")));
                ++tally.tempLeft;
            }
            ASSERT_LE(kept.size(), 1u);
        } else {
            // Killed in place halfway: the private copy holds the old text.
            ASSERT_NE(way, Way::Replaced) << "a mixed document after a rename";
            ASSERT_EQ(kept.size(), 1u) << "a mixed document and no copy";
            ASSERT_TRUE(kept.begin()->second == "file " + std::to_string(0600) + " " + oldText);
            ++tally.mixedRestored;
        }
        if (now == oldText) ++tally.old;
        if (now == newText) ++tally.fresh;
    }
    for (const auto& [name, t] : tallies) {
        std::printf("%-16s runs %4d, finished %4d, old %4d, new %4d, part new with the copy %3d, temporary "
                    "file left %3d\n",
                    name.c_str(), t.runs, t.finished, t.old, t.fresh, t.mixedRestored, t.tempLeft);
    }
}

// prepis-davka over a few hundred documents, in place, killed at a random
// moment of the batch: every document holds its old text or its new one
// and its mode. After a signal it can catch, no temporary file is left; a
// SIGKILL may leave some beside their documents.
TEST(KillFuzzTest, EveryDocumentOfABatchIsWholeWheneverTheBatchIsKilled) {
    const int seconds = envInt("PREPIS_KILL_FUZZ_BATCH_SECONDS", 4);
    std::mt19937 rng(static_cast<unsigned>(envInt("PREPIS_KILL_FUZZ_SEED", 20261216)));
    const char* given = std::getenv("PREPIS_KILL_FUZZ_DAVKA");
    const std::string program = given ? given : testing_support::davkaBinary();
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL, SIGKILL};
    const int documents = 300;

    TempDir own;
    const std::string rules = own.write("rules.txt", "den\nDEN_DEN\nnoc a \n$$\n");
    std::vector<std::string> oldTexts, newTexts;
    for (int i = 0; i < documents; ++i) {
        std::string text;
        const std::size_t size = rng() % 5 == 0 ? 64 << 10 : 1 + rng() % 3000;
        while (text.size() < size) text += rng() % 3 == 0 ? "den\n" : "noc a den \n";
        if (i % 10 == 0) text = "beze změny\n";
        oldTexts.push_back(text);
    }
    auto names = [&](const std::string& dir) {
        std::vector<std::string> paths;
        for (int i = 0; i < documents; ++i) paths.push_back(dir + "/d" + std::to_string(i) + ".txt");
        return paths;
    };
    auto runOn = [&](const std::string& dir) {
        const std::vector<std::string> paths = names(dir);
        for (int i = 0; i < documents; ++i) {
            testing_support::writeFile(paths[i], oldTexts[i]);
            ::chmod(paths[i].c_str(), i % 2 ? 0640 : 0604);
        }
        std::vector<std::string> args = {program, "-p", rules};
        args.insert(args.end(), paths.begin(), paths.end());
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            struct rlimit none {};
            ::setrlimit(RLIMIT_CORE, &none);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(126);
        }
        return pid;
    };

    // The new texts, from a run left alone.
    TempDir model;
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(runOn(model.path()), &status, 0);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const std::string& path : names(model.path())) newTexts.push_back(readFile(path));
    const long window =
        std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 6 / 5);

    int runs = 0, finished = 0, tempLeft = 0, mixedBatches = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const int signal = signals[rng() % std::size(signals)];
        SCOPED_TRACE("signal " + std::to_string(signal));
        TempDir dir;
        const pid_t pid = runOn(dir.path());
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned long>(window)));
        ::kill(pid, signal);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ++runs;
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ++finished;
        } else {
            ASSERT_EQ(WTERMSIG(status), signal);
        }
        const std::vector<std::string> paths = names(dir.path());
        int fresh = 0;
        for (int i = 0; i < documents; ++i) {
            const std::string now = readFile(paths[i]);
            ASSERT_TRUE(now == oldTexts[i] || now == newTexts[i]) << paths[i] << " is neither text";
            fresh += now == newTexts[i] && now != oldTexts[i];
            struct stat st;
            ASSERT_EQ(::stat(paths[i].c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, i % 2 ? 0640u : 0604u);
        }
        mixedBatches += fresh > 0 && fresh < documents - documents / 10;
        auto left = snapshot(dir.path());
        for (int i = 0; i < documents; ++i) left.erase("d" + std::to_string(i) + ".txt");
        if (signal != SIGKILL) {
            EXPECT_TRUE(left.empty()) << left.size() << " files left, " << left.begin()->first;
        }
        for (const auto& [name, bytes] : left) {
            EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.d[0-9]+\.txt\.[A-Za-z0-9]{6})"))) << name;
            ++tempLeft;
        }
    }
    std::printf("batch: runs %d, finished %d, killed with some documents new and some old %d, temporary files "
                "left %d\n", runs, finished, mixedBatches, tempLeft);
}

}  // namespace
