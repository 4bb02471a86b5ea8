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
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "support/files.h"

namespace {

using testing_support::readFile;
using testing_support::snapshot;
using testing_support::TempDir;

bool writeWhole(const std::string& path, const std::string& text, AtomicFile::Folders* folders = nullptr) {
    AtomicFile file(path, folders);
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
    int error;  // what the rename says, for the companions' message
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
    EXPECT_EQ(file.failedStep(), FileStep::Replace);
    EXPECT_EQ(file.error(), GetParam().error);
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
                          },
                          EISDIR},
        CommitFailureCase{"temporary_file_removed",
                          [](const TempDir&, const std::string& temp) {
                              std::filesystem::remove(temp);
                          },
                          ENOENT}),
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

// Without a core file: SIGQUIT and the faults would otherwise leave one.
void raiseIt(int signal) {
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
    ::raise(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(SignalCase{"interrupt", SIGINT, [](AtomicFile&) { raiseIt(SIGINT); }},
                      SignalCase{"terminate", SIGTERM, [](AtomicFile&) { raiseIt(SIGTERM); }},
                      SignalCase{"hang_up", SIGHUP, [](AtomicFile&) { raiseIt(SIGHUP); }},
                      SignalCase{"quit", SIGQUIT, [](AtomicFile&) { raiseIt(SIGQUIT); }},
                      SignalCase{"user_1", SIGUSR1, [](AtomicFile&) { raiseIt(SIGUSR1); }},
                      SignalCase{"alarm", SIGALRM, [](AtomicFile&) { raiseIt(SIGALRM); }},
                      SignalCase{"broken_pipe", SIGPIPE, [](AtomicFile&) { raiseIt(SIGPIPE); }},
                      SignalCase{"abort", SIGABRT, [](AtomicFile&) { raiseIt(SIGABRT); }},
                      SignalCase{"real_time", SIGRTMIN + 3, [](AtomicFile&) { raiseIt(SIGRTMIN + 3); }},
                      // Sent by another process: the file size limit reached
                      // by a write is a failed write instead (below).
                      SignalCase{"file_size_signal", SIGXFSZ,
                                 [](AtomicFile&) { raiseIt(SIGXFSZ); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of one folder written through one Folders share its descriptor;
// a signal while two wait, one of them already put in place, removes the
// other's temporary file, and a file given up meanwhile leaves nothing.
TEST(KeptFolderTest, TheWaitingFilesOfOneFolderDieWithTheProcess) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    dir.write("a.txt", "old a");
    dir.write("c.txt", "old c");
    const auto before = snapshot(dir.path());
    EXPECT_EXIT(
        {
            AtomicFile::Folders folders;
            AtomicFile b(dir.file("b.txt"), &folders);
            if (!b.create() || !b.write("new b") || !b.finish(AtomicFile::Flush::ByCaller)) std::_Exit(2);
            {
                AtomicFile given(dir.file("c.txt"), &folders);
                if (!given.create() || !given.write("dropped")) std::_Exit(2);
            }
            AtomicFile a(dir.file("a.txt"), &folders);
            if (!a.create() || !a.write("new a") || !a.finish(AtomicFile::Flush::ByCaller)) std::_Exit(2);
            if (a.fileSystem() != b.fileSystem() || !a.fileSystem() || !a.commit()) std::_Exit(2);
            raiseIt(SIGTERM);
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    std::map<std::string, std::string> expected = before;
    expected["a.txt"].replace(expected["a.txt"].size() - 5, 5, "new a");
    EXPECT_EQ(snapshot(dir.path()), expected);
}

// The kept folder is used only while the path still names it: a file
// whose folder was renamed away and another made in its place goes into
// the folder the path names now, new or replacing the document there.
TEST(KeptFolderTest, AFolderReplacedBetweenTwoFilesIsNotWrittenInto) {
    for (const bool existing : {false, true}) {
        TempDir dir;
        const std::string folder = dir.file("f");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        AtomicFile::Folders folders;
        ASSERT_TRUE(writeWhole(folder + "/first.txt", "first", &folders));
        ASSERT_EQ(::rename(folder.c_str(), dir.file("moved").c_str()), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        if (existing) testing_support::writeFile(folder + "/second.txt", "old");
        const auto moved = snapshot(dir.file("moved"));
        ASSERT_TRUE(writeWhole(folder + "/second.txt", "second", &folders)) << existing;
        EXPECT_EQ(readFile(folder + "/second.txt"), "second");
        EXPECT_EQ(snapshot(folder).size(), 1u) << existing;  // nothing else made there
        EXPECT_EQ(snapshot(dir.file("moved")), moved) << existing;
    }
}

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

// --- In place: old text or new, never a mix --------------------------------

// The folder for the private copies of old texts, one per test, open to the
// unprivileged child.
class CopyFolder {
public:
    CopyFolder() { ::chmod(dir_.path().c_str(), 0777); }
    const std::string& path() const { return dir_.path(); }
    std::map<std::string, std::string> files() const { return snapshot(dir_.path()); }

private:
    TempDir dir_;
};

// A signal that arrives while a document is written in place waits until
// the new text is whole and on disk, then ends the process as it would
// have; the private copy of the old text is gone by then.
class HeldSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(HeldSignalTest, ArrivesOnlyOnceTheNewTextIsWhole) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const int signal = GetParam();
    TempDir dir;
    CopyFolder copies;
    const std::string half(1 << 19, 'n');
    const std::string doc = dir.write("doc.txt", std::string(3 << 19, 'o'));
    closeDirectory(dir, doc);
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", copies.path().c_str(), 1);
            if (!withoutPrivileges()) std::_Exit(2);
            AtomicFile file(doc);
            if (!file.create() || !file.write(half)) std::_Exit(3);
            raiseIt(signal);
            if (!file.write(half) || !file.commit()) std::_Exit(4);
            std::_Exit(5);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_TRUE(readFile(doc) == half + half);
    EXPECT_TRUE(copies.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE));

// SIGKILL cannot wait: it may leave the document half written, and the
// private copy, kept in the temporary folder with its name, is the way
// back.
TEST(InPlaceTest, AfterSigkillThePrivateCopyHoldsTheOldText) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    CopyFolder copies;
    const std::string oldText(3 << 19, 'o');
    const std::string doc = dir.write("doc.txt", oldText);
    closeDirectory(dir, doc);
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", copies.path().c_str(), 1);
            if (!withoutPrivileges()) std::_Exit(2);
            AtomicFile file(doc);
            if (!file.create() || !file.write(std::string(1 << 19, 'n'))) std::_Exit(3);
            ::raise(SIGKILL);
            std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_FALSE(readFile(doc) == oldText);
    const auto kept = copies.files();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::regex_match(kept.begin()->first, std::regex(R"(prepis-puvodni-doc\.txt\.[A-Za-z0-9]{6})")))
        << kept.begin()->first;
    EXPECT_TRUE(kept.begin()->second == "file " + std::to_string(0600) + " " + oldText);
    // Restored as the README says: copied back over the document.
    std::filesystem::copy_file(copies.path() + "/" + kept.begin()->first, doc,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(readFile(doc) == oldText);
}

// A write that fails halfway (here the file size limit, met by a second
// write) puts the old text back from the copy.
TEST(InPlaceTest, AFailureHalfwayPutsTheOldTextBack) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    CopyFolder copies;
    const std::string oldText(6000, 'o');
    const std::string doc = dir.write("doc.txt", oldText);
    closeDirectory(dir, doc);
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", copies.path().c_str(), 1);
            if (!withoutPrivileges()) std::_Exit(2);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 8192;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            AtomicFile file(doc);
            if (!file.create() || !file.write(std::string(5000, 'n'))) std::_Exit(3);
            if (file.write(std::string(5000, 'n'))) std::_Exit(4);
            std::_Exit(file.error() == EFBIG && file.failedStep() == FileStep::Write ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(readFile(doc) == oldText);
    EXPECT_TRUE(copies.files().empty());
}

// Runs `child` in a forked process with a mount namespace of its own, where
// it may mount what it needs; its exit status, or 77 where that takes more
// than the test has (root).
int inMountNamespace(const std::function<int()>& child) {
    if (::getuid() != 0) return 77;
    const pid_t pid = ::fork();
    if (pid < 0) return 77;
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Holes inside the old size are reserved too: a sparse document whose new
// text would fill them finds a full disk before its first byte changes.
TEST(InPlaceTest, ASparseDocumentOnAFullDiskStaysAsItWas) {
    TempDir dir;
    CopyFolder copies;
    const std::string doc = dir.file("doc.txt");
    std::string oldText(64 << 10, 'o');
    oldText.resize(2 << 20, '\0');  // the rest a hole
    const int status = inMountNamespace([&] {
        if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m,mode=0555") != 0) return 77;
        const int fd = ::open(doc.c_str(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0 || ::write(fd, oldText.data(), 64 << 10) != 64 << 10 || ::ftruncate(fd, 2 << 20) != 0) return 2;
        ::close(fd);
        if (::chmod(doc.c_str(), 0666) != 0) return 2;
        ::setenv("TMPDIR", copies.path().c_str(), 1);
        if (!withoutPrivileges()) return 2;
        AtomicFile file(doc);
        if (!file.create()) return 3;
        if (file.write(std::string(2 << 20, 'x')) || file.error() != ENOSPC) return 4;
        return readFile(doc) == oldText ? 0 : 5;
    });
    if (status == 77) GTEST_SKIP() << "no tmpfs of the test's own here (needs root)";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(copies.files().empty());
}

// --- A refused rename: the document written in place ----------------------

// In a sticky folder, another user's document may not be renamed over,
// though the folder takes a new file and the document may be written.
TEST(RefusedRenameTest, AnotherUsersDocumentInAStickyFolderIsWrittenInPlace) {
    GTEST_FLAG_SET(death_test_style, "fast");
    if (::getuid() != 0) GTEST_SKIP() << "needs a document of another user (root)";
    TempDir dir;
    CopyFolder copies;
    const std::string doc = dir.write("doc.txt", "a longer old text");
    ASSERT_EQ(::chmod(doc.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    struct stat before;
    ASSERT_EQ(::stat(doc.c_str(), &before), 0);
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", copies.path().c_str(), 1);
            if (!withoutPrivileges()) std::_Exit(2);
            std::_Exit(writeWhole(doc, "new") ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(doc), "new");
    struct stat after;
    ASSERT_EQ(::stat(doc.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);  // no temporary file left
    EXPECT_TRUE(copies.files().empty());
}

// A document that is a mount point (a file bound over it) cannot be renamed
// over (EBUSY); the file mounted there gets the text.
TEST(RefusedRenameTest, ABoundDocumentIsWrittenInPlace) {
    TempDir dir;
    CopyFolder copies;
    const std::string source = dir.write("source.txt", "old text");
    const std::string doc = dir.write("doc.txt", "");
    const int status = inMountNamespace([&] {
        if (::mount(source.c_str(), doc.c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
        ::setenv("TMPDIR", copies.path().c_str(), 1);
        if (!writeWhole(doc, "new text")) return 3;
        return readFile(doc) == "new text" ? 0 : 4;
    });
    if (status == 77) GTEST_SKIP() << "no bind mount of the test's own here (needs root)";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(source), "new text");
    EXPECT_EQ(snapshot(dir.path()).size(), 2u);  // no temporary file left
}

// --- Attributes, ACLs, the group ---------------------------------------------

// A raw POSIX ACL as the system.posix_acl_* attributes hold it.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};

std::string rawAcl(std::initializer_list<AclEntry> entries) {
    std::string raw("\x02\x00\x00\x00", 4);
    for (const AclEntry& e : entries) {
        const unsigned char bytes[8] = {static_cast<unsigned char>(e.tag), static_cast<unsigned char>(e.tag >> 8),
                                        static_cast<unsigned char>(e.perm), static_cast<unsigned char>(e.perm >> 8),
                                        static_cast<unsigned char>(e.id), static_cast<unsigned char>(e.id >> 8),
                                        static_cast<unsigned char>(e.id >> 16), static_cast<unsigned char>(e.id >> 24)};
        raw.append(reinterpret_cast<const char*>(bytes), 8);
    }
    return raw;
}

constexpr std::uint16_t userObj = 0x01, namedUser = 0x02, groupObj = 0x04, namedGroup = 0x08, maskTag = 0x10,
                        otherTag = 0x20;
constexpr std::uint32_t noId = 0xFFFFFFFF;

// The value of an extended attribute, or "(none)".
std::string attribute(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

TEST(KeptAttributesTest, AReplacedDocumentKeepsItsAclAndAttributes) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    ASSERT_EQ(::chmod(doc.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Everyone may read it, but nobody.
    const std::string acl = rawAcl({{userObj, 6, noId}, {namedUser, 0, 65534}, {groupObj, 4, noId},
                                    {maskTag, 4, noId}, {otherTag, 4, noId}});
    if (::setxattr(doc.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(doc.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no ACLs or user attributes on this file system";
    }
    const bool root = ::getuid() == 0;
    if (root) ASSERT_EQ(::setxattr(doc.c_str(), "trusted.note", "also", 4, 0), 0);
    ASSERT_TRUE(writeWhole(doc, "new"));
    EXPECT_EQ(readFile(doc), "new");
    EXPECT_EQ(modeOf(doc), 0644u);
    EXPECT_EQ(attribute(doc, "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute(doc, "user.note"), "kept");
    if (root) EXPECT_EQ(attribute(doc, "trusted.note"), "also");
    if (!root) return;
    EXPECT_EXIT(
        {
            if (!withoutPrivileges()) std::_Exit(2);
            std::_Exit(::open(doc.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// An attribute that cannot go onto the new file (only a privileged process
// may set a file capability) keeps the document from being replaced.
TEST(KeptAttributesTest, AnAttributeThatCannotBeCopiedIsAFailure) {
    GTEST_FLAG_SET(death_test_style, "fast");
    if (::getuid() != 0) GTEST_SKIP() << "setting a file capability takes root";
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(doc.c_str(), 65534, 65534), 0);
    // Version 2, no capabilities: allowed on any file, settable by root alone.
    const std::string capability = std::string("\x00\x00\x00\x02", 4) + std::string(16, '\0');
    if (::setxattr(doc.c_str(), "security.capability", capability.data(), capability.size(), 0) != 0) {
        GTEST_SKIP() << "no file capabilities here";
    }
    const auto before = snapshot(dir.path());
    EXPECT_EXIT(
        {
            if (!withoutPrivileges()) std::_Exit(2);
            AtomicFile file(doc);
            if (file.create()) std::_Exit(3);
            std::_Exit(file.failedStep() == FileStep::Create && file.error() == EPERM ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(attribute(doc, "security.capability"), capability);
}

// A new document gets what the kernel gives any file made there with mode
// 0666 (as `touch` or the shell's `>` make it): the folder's default ACL
// masked by that mode, or the umask where there is none. The kernel is the
// oracle: a file made beside it.
class DefaultAclTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DefaultAclTest, ANewDocumentGetsWhatTouchWouldGive) {
    TempDir dir;
    const std::string& acl = GetParam();
    // A document from before the default ACL, which has none of its own.
    const std::string older = dir.write("older.txt", "old");
    ASSERT_EQ(::chmod(older.c_str(), 0640), 0);
    if (!acl.empty() && ::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no default ACLs on this file system";
    }
    const mode_t old = ::umask(022);
    const int fd = ::open(dir.file("touched").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    // The second through the folder the first kept, with what it learned.
    AtomicFile::Folders folders;
    const bool written = writeWhole(dir.file("doc.txt"), "text", &folders) &&
                         writeWhole(dir.file("doc2.txt"), "text", &folders);
    ::umask(old);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(written);
    for (const char* name : {"doc.txt", "doc2.txt"}) {
        EXPECT_EQ(modeOf(dir.file(name)), modeOf(dir.file("touched"))) << name;
        EXPECT_EQ(attribute(dir.file(name), "system.posix_acl_access"),
                  attribute(dir.file("touched"), "system.posix_acl_access"))
            << name;
    }
    // Replaced through the same kept folder, it stays without one: what
    // its new file inherited there is taken off.
    ASSERT_TRUE(writeWhole(older, "new", &folders));
    EXPECT_EQ(modeOf(older), 0640u);
    EXPECT_EQ(attribute(older, "system.posix_acl_access"), "(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DefaultAclTest,
    ::testing::Values(std::string(),  // none: the umask
                      rawAcl({{userObj, 7, noId}, {groupObj, 5, noId}, {otherTag, 0, noId}}),
                      rawAcl({{userObj, 6, noId}, {namedUser, 7, 65534}, {groupObj, 4, noId}, {maskTag, 7, noId},
                              {otherTag, 0, noId}}),
                      rawAcl({{userObj, 7, noId}, {groupObj, 0, noId}, {namedGroup, 5, 4242}, {maskTag, 5, noId},
                              {otherTag, 4, noId}})));

// A writer that is not the document's owner cannot give the new file away,
// but can give it the document's group where it belongs to that group.
TEST(KeptAttributesTest, TheGroupIsKeptWhereTheWriterBelongsToIt) {
    GTEST_FLAG_SET(death_test_style, "fast");
    if (::getuid() != 0) GTEST_SKIP() << "a writer with a second group takes root to set up";
    TempDir dir;
    const std::string doc = dir.write("doc.txt", "old");
    ASSERT_EQ(::chown(doc.c_str(), 0, 4242), 0);
    ASSERT_EQ(::chmod(doc.c_str(), 0660), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    EXPECT_EXIT(
        {
            const gid_t groups[] = {4242};
            if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
            std::_Exit(writeWhole(doc, "new") ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    struct stat st;
    ASSERT_EQ(::stat(doc.c_str(), &st), 0);
    EXPECT_EQ(readFile(doc), "new");
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

}  // namespace
