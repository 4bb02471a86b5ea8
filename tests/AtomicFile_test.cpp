// Replacing a document through a temporary file: what stands at the path
// afterwards, what is left in the directory, and what survives a failure or
// a fatal signal at each step.
#include "AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "support/files.h"

namespace {

using testing_support::readFile;
using testing_support::snapshot;
using testing_support::TempDir;

bool writeWhole(const std::string& path, const std::string& text) {
    AtomicFile file(path);
    return file.create() && file.write(text) && file.commit();
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The names in `dir` that are not in `before`.
std::vector<std::string> added(const std::string& dir, const std::map<std::string, std::string>& before) {
    std::vector<std::string> names;
    for (const auto& [name, what] : snapshot(dir)) {
        if (before.count(name) == 0) names.push_back(name);
    }
    return names;
}

TEST(AtomicFileTest, ReplacesAnExistingDocumentAndKeepsItsMode) {
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "a longer old text");
    ASSERT_EQ(::chmod(doc.c_str(), 0751), 0);
    ASSERT_TRUE(writeWhole(doc, "new"));
    EXPECT_EQ(readFile(doc), "new");
    EXPECT_EQ(modeOf(doc), 0751u);
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);
}

TEST(AtomicFileTest, TheTemporaryFileLiesBesideTheDocument) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    const std::string doc = dir.write("sub/doc.txt", "old");
    const auto before = snapshot(dir.path());
    AtomicFile file(doc);
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(file.write("new"));
    const std::vector<std::string> made = added(dir.path(), before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(std::regex_match(made[0], std::regex(R"(sub/\.doc\.txt\.[A-Za-z0-9]{6})"))) << made[0];
    EXPECT_EQ(readFile(doc), "old");  // untouched until the commit
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(doc), "new");
    EXPECT_TRUE(added(dir.path(), before).empty());
}

TEST(AtomicFileTest, TheLongestNameStillGetsATemporaryFile) {
    TempDir dir;
    const std::string doc = dir.write(std::string(255, 'n'), "old");
    ASSERT_TRUE(writeWhole(doc, "new"));
    EXPECT_EQ(readFile(doc), "new");
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);
}

class UmaskTest : public ::testing::TestWithParam<std::pair<mode_t, mode_t>> {};

TEST_P(UmaskTest, ANewDocumentGetsTheUsualMode) {
    const auto [mask, expected] = GetParam();
    TempDir dir;
    const mode_t old = ::umask(mask);
    const bool written = writeWhole(dir.file("doc.txt"), "text");
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(dir.file("doc.txt")), expected);
    EXPECT_EQ(readFile(dir.file("doc.txt")), "text");
}

INSTANTIATE_TEST_SUITE_P(Masks, UmaskTest,
                         ::testing::Values(std::pair<mode_t, mode_t>{022, 0644},
                                           std::pair<mode_t, mode_t>{077, 0600},
                                           std::pair<mode_t, mode_t>{0, 0666}));

struct LinkCase {
    const char* name;
    // Makes the links in `dir`; returns the path to write and the file that
    // must receive the text.
    std::function<std::pair<std::string, std::string>(const TempDir&)> setup;
};

class LinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTest, TheLinkedFileIsReplacedAndTheLinksStay) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    const auto [path, target] = GetParam().setup(dir);
    auto expected = snapshot(dir.path());
    const mode_t old = ::umask(022);
    const bool written = writeWhole(path, "new");
    ::umask(old);
    ASSERT_TRUE(written);
    EXPECT_EQ(readFile(target), "new");
    expected[std::filesystem::path(target).lexically_relative(dir.path()).string()] = "file 420 new";
    EXPECT_EQ(snapshot(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(
        LinkCase{"absolute",
                 [](const TempDir& d) {
                     const std::string doc = d.write("real/doc.txt", "old");
                     ::chmod(doc.c_str(), 0644);
                     std::filesystem::create_symlink(doc, d.file("link"));
                     return std::pair{d.file("link"), doc};
                 }},
        LinkCase{"relative_to_the_link",
                 [](const TempDir& d) {
                     const std::string doc = d.write("real/doc.txt", "old");
                     ::chmod(doc.c_str(), 0644);
                     std::filesystem::create_directory(d.file("links"));
                     std::filesystem::create_symlink("../real/doc.txt", d.file("links/link"));
                     return std::pair{d.file("links/link"), doc};
                 }},
        LinkCase{"chain",
                 [](const TempDir& d) {
                     const std::string doc = d.write("real/doc.txt", "old");
                     ::chmod(doc.c_str(), 0644);
                     std::filesystem::create_symlink("real/doc.txt", d.file("second"));
                     std::filesystem::create_symlink("second", d.file("first"));
                     return std::pair{d.file("first"), doc};
                 }},
        // A link to a file not yet made: the file is made, the link kept.
        LinkCase{"dangling",
                 [](const TempDir& d) {
                     std::filesystem::create_symlink("real/new.txt", d.file("link"));
                     return std::pair{d.file("link"), d.file("real/new.txt")};
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// /proc/self/fd/N names an open file, whatever its path says: a pipe, or a
// file whose name is gone. Both are written through, never renamed over.
TEST(AtomicFileTest, ALinkInProcIsWrittenThrough) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_TRUE(writeWhole("/proc/self/fd/" + std::to_string(pipeEnds[1]), "through a pipe"));
    ::close(pipeEnds[1]);
    char buffer[64] = {};
    EXPECT_EQ(::read(pipeEnds[0], buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "through a pipe");
    ::close(pipeEnds[0]);

    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    const int fd = ::open(doc.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::unlink(doc.c_str());
    ASSERT_TRUE(writeWhole("/proc/self/fd/" + std::to_string(fd), "into the nameless file"));
    EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 0), 22);
    EXPECT_EQ(std::string(buffer, 22), "into the nameless file");
    ::close(fd);
    EXPECT_TRUE(snapshot(dir.path()).empty());
}

TEST(AtomicFileTest, AnUncommittedTextLeavesNothingBehind) {
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    const auto before = snapshot(dir.path());
    for (const std::string& path : {doc, dir.file("new.txt")}) {
        AtomicFile file(path);
        ASSERT_TRUE(file.create());
        ASSERT_TRUE(file.write("half of the"));
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

// The last step can still fail; the old document must survive it.
struct CommitFailureCase {
    const char* name;
    // Runs between write and commit, with the temporary file's path.
    std::function<void(const TempDir&, const std::string& temp)> meanwhile;
};

class CommitFailureTest : public ::testing::TestWithParam<CommitFailureCase> {};

TEST_P(CommitFailureTest, TheOldDocumentStaysAndNoTemporaryFileIsLeft) {
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    const auto before = snapshot(dir.path());
    AtomicFile file(doc);
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(file.write("new"));
    const std::vector<std::string> made = added(dir.path(), before);
    ASSERT_EQ(made.size(), 1u);
    GetParam().meanwhile(dir, dir.file(made[0]));
    auto expected = snapshot(dir.path());
    expected.erase(made[0]);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(snapshot(dir.path()), expected);
    EXPECT_FALSE(file.commit());  // nothing left to commit
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CommitFailureTest,
    ::testing::Values(
        CommitFailureCase{"document_became_a_directory",
                          [](const TempDir& d, const std::string&) {
                              std::filesystem::remove(d.file("doc.txt"));
                              std::filesystem::create_directory(d.file("doc.txt"));
                              testing_support::writeFile(d.file("doc.txt/inside"), "x");
                          }},
        CommitFailureCase{"temporary_file_removed",
                          [](const TempDir&, const std::string& temp) {
                              std::filesystem::remove(temp);
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// The process may be killed while the temporary file exists; it must not
// outlive the process. Each case runs in a forked child.
struct SignalCase {
    const char* name;
    int signal;
    std::function<void(AtomicFile&)> kill;
};

class SignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTest, TheTemporaryFileDiesWithTheProcess) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    const auto before = snapshot(dir.path());
    EXPECT_EXIT(
        {
            AtomicFile file(doc);
            if (!file.create() || !file.write("partial")) std::_Exit(2);
            GetParam().kill(file);
            std::_Exit(3);
        },
        ::testing::KilledBySignal(GetParam().signal), "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

void raiseIt(int signal) { ::raise(signal); }

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(SignalCase{"interrupt", SIGINT, [](AtomicFile&) { raiseIt(SIGINT); }},
                      SignalCase{"terminate", SIGTERM, [](AtomicFile&) { raiseIt(SIGTERM); }},
                      SignalCase{"hang_up", SIGHUP, [](AtomicFile&) { raiseIt(SIGHUP); }},
                      // Sent by another process: the file size limit reached
                      // by a write is a failed write instead (below).
                      SignalCase{"file_size_signal", SIGXFSZ,
                                 [](AtomicFile&) { raiseIt(SIGXFSZ); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Becomes nobody when root, whom permissions do not bind; false when that
// cannot be done.
bool withoutPrivileges() {
    constexpr uid_t nobody = 65534;
    return ::getuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0);
}

// The directory keeps `doc` writable for anyone but refuses new files to
// whoever runs withoutPrivileges().
void closeDirectory(const TempDir& dir, const std::string& doc) {
    ASSERT_EQ(::chmod(doc.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
}

// The file size limit, reached while writing, is a failed write like a full
// disk: the process lives on with SIGXFSZ at its default and can report it,
// and the document and directory are as they were. In place, the limit is
// known before the document's first byte is overwritten.
struct FileSizeLimitCase {
    const char* name;
    bool inPlace;
    std::size_t oldSize;
    std::size_t newSize;  // past the limit of 4096 bytes
};

class FileSizeLimitTest : public ::testing::TestWithParam<FileSizeLimitCase> {};

TEST_P(FileSizeLimitTest, IsAFailedWriteThatChangesNothing) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const FileSizeLimitCase& c = GetParam();
    TempDir dir;
    const std::string doc = dir.write("doc.txt", std::string(c.oldSize, 'o'));
    if (c.inPlace) closeDirectory(dir, doc);
    const auto before = snapshot(dir.path());
    EXPECT_EXIT(
        {
            ::signal(SIGXFSZ, SIG_DFL);
            if (c.inPlace && !withoutPrivileges()) std::_Exit(2);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            AtomicFile file(doc);
            if (!file.create()) std::_Exit(3);
            if (file.write(std::string(c.newSize, 'x'))) std::_Exit(4);
            struct sigaction now;
            ::sigaction(SIGXFSZ, nullptr, &now);
            std::_Exit(now.sa_handler == SIG_DFL ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, FileSizeLimitTest,
                         ::testing::Values(FileSizeLimitCase{"replaced", false, 3, 1 << 16},
                                           FileSizeLimitCase{"in_place", true, 3, 1 << 16},
                                           // The text needs no more room than the
                                           // old one, but its end lies past the limit.
                                           FileSizeLimitCase{"in_place_within_the_old_size", true,
                                                             1 << 16, 8192}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignalCoverTest, AnIgnoredSignalStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            AtomicFile file(doc);
            const bool created = file.create();
            ::raise(SIGHUP);
            std::_Exit(created && file.write("new") && file.commit() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(doc), "new");
}

void exitThree(int) { std::_Exit(3); }

TEST(SignalCoverTest, ThePreviousHandlerIsBackAfterTheCommit) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    EXPECT_EXIT(
        {
            ::signal(SIGTERM, exitThree);
            if (!writeWhole(doc, "new")) std::_Exit(2);
            ::raise(SIGTERM);
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(readFile(doc), "new");
}

// Another user who opens the temporary file keeps a handle to it, so it is
// its owner's alone while the text is written, and gets the document's mode
// (a new document's: 0666 less the umask) only with the commit.
struct PrivacyCase {
    const char* name;
    int documentMode;  // -1: no document yet
    mode_t mask;
    mode_t finalMode;
};

class TemporaryFilePrivacyTest : public ::testing::TestWithParam<PrivacyCase> {};

TEST_P(TemporaryFilePrivacyTest, ItIsPrivateUntilTheCommit) {
    const PrivacyCase& c = GetParam();
    TempDir dir;
    const std::string doc = dir.file("doc.txt");
    if (c.documentMode >= 0) {
        testing_support::writeFile(doc, "old");
        ASSERT_EQ(::chmod(doc.c_str(), static_cast<mode_t>(c.documentMode)), 0);
    }
    const auto before = snapshot(dir.path());
    const mode_t old = ::umask(c.mask);
    AtomicFile file(doc);
    const bool created = file.create();
    std::vector<std::string> made = added(dir.path(), before);
    const mode_t afterCreate = made.size() == 1 ? modeOf(dir.file(made[0])) : 0;
    const bool written = created && file.write("new");
    const mode_t afterWrite = made.size() == 1 ? modeOf(dir.file(made[0])) : 0;
    const bool committed = written && file.commit();
    ::umask(old);
    ASSERT_TRUE(committed);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(afterCreate, 0600u);
    EXPECT_EQ(afterWrite, 0600u);
    EXPECT_EQ(modeOf(doc), c.finalMode);
    EXPECT_EQ(readFile(doc), "new");
}

INSTANTIATE_TEST_SUITE_P(Documents, TemporaryFilePrivacyTest,
                         ::testing::Values(PrivacyCase{"private", 0600, 022, 0600},
                                           PrivacyCase{"public", 0644, 022, 0644},
                                           PrivacyCase{"special_bits", 04751, 022, 04751},
                                           PrivacyCase{"new", -1, 022, 0644},
                                           PrivacyCase{"new_without_umask", -1, 0, 0666}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the directory refuses a new file but the document may be written,
// the text is written into the document itself: same file, nothing made
// beside it. Root's permissions do not stop it, so each case runs in a child
// as nobody.
struct InPlaceCase {
    const char* name;
    std::string oldText;
    std::string newText;
};

class InPlaceTest : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceTest, TheDocumentItselfGetsTheText) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const InPlaceCase& c = GetParam();
    TempDir dir;
    const std::string doc = dir.write("doc.txt", c.oldText);
    closeDirectory(dir, doc);
    struct stat before;
    ASSERT_EQ(::stat(doc.c_str(), &before), 0);
    auto expected = snapshot(dir.path());
    expected["doc.txt"] = "file " + std::to_string(0666) + " " + c.newText;
    EXPECT_EXIT(
        {
            if (!withoutPrivileges()) std::_Exit(2);
            std::_Exit(writeWhole(doc, c.newText) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(snapshot(dir.path()), expected);
    struct stat after;
    ASSERT_EQ(::stat(doc.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(Texts, InPlaceTest,
                         ::testing::Values(InPlaceCase{"longer", "old", std::string(100'000, 'n')},
                                           InPlaceCase{"shorter", "a much longer old text", "new"},
                                           InPlaceCase{"empty", "old", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk refuses the room for the text before the document's first
// byte is overwritten. The small disk is a tmpfs of 64 KB, mounted in a
// mount namespace of the child's own, which takes root.
TEST(InPlaceTest, AFullDiskIsKnownBeforeTheDocumentIsTouched) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting a small file system takes root";
    TempDir dir;
    const std::string doc = dir.file("doc.txt");
    const std::string old(8192, 'o');
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A mount option closes the new file system's root to nobody.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k,mode=0555") != 0) {
            ::_exit(77);
        }
        testing_support::writeFile(doc, old);
        if (::chmod(doc.c_str(), 0666) != 0 || !withoutPrivileges()) ::_exit(2);
        if (writeWhole(doc, std::string(1 << 20, 'n'))) ::_exit(3);
        ::_exit(readFile(doc) == old ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs of the test's own here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InPlaceTest, ANewDocumentStillNeedsTheDirectory) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    closeDirectory(dir, doc);
    const auto before = snapshot(dir.path());
    EXPECT_EXIT(
        {
            if (!withoutPrivileges()) std::_Exit(2);
            AtomicFile file(dir.file("new.txt"));
            std::_Exit(file.create() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

// A rename needs only the directory's permission; a document the user may
// not write to must still not be replaced. Root may write anything, so the
// check runs as an ordinary user.
TEST(AtomicFileTest, AReadOnlyDocumentIsNotReplaced) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(doc.c_str(), 0444), 0);
    const auto before = snapshot(dir.path());
    EXPECT_EXIT(
        {
            constexpr uid_t nobody = 65534;
            if (::getuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) std::_Exit(2);
            AtomicFile file(doc);
            std::_Exit(file.create() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
