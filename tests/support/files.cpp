/*
 * Test helpers for temporary directories that delete themselves, whole-file reads and writes, and
 * directory snapshots, plus process control. run and runWithInput fork a child, redirect its stdin
 * from a file, and capture stdout and stderr into files inside a private TempDir. The child then
 * applies resource limits, can drop root, and execs the program, while the parent reaps it and
 * reads both captures back. CapturedDescriptor temporarily points a descriptor at an unlinked
 * file, outputOfChild returns a forked function's output through a pipe with a deadline, and
 * startInPlace launches a detached child whose pid the caller must reap.
 */
#include "support/files.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so templ ends up holding the created path.
    std::string templ = (std::filesystem::temp_directory_path() / "prepis-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Without root, a directory's entries go only with its write permission.
    ::chmod(path_.c_str(), 0700);
    // Errors are taken through ec instead of thrown, and the first one stops the walk. Symlinked
    // directories are skipped because chmod would follow the link out of the tree.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    writeFile(p, bytes);
    return p;
}

// lstat is used, so a dangling symlink still counts as existing.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so a failed open is caught here as well.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Entries are keyed by their path relative to dir. Permission bits are printed in decimal, so mode
// 0644 appears as "420". Symlinks are recorded by their target and not followed. An entry that
// vanishes before lstat is skipped, but an iteration error throws.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        const std::string mode = std::to_string(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode)) {
            entries[name] = "link " + fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            entries[name] = "directory " + mode;
        } else if (S_ISREG(st.st_mode)) {
            entries[name] = "file " + mode + " " + readFile(entry.path());
        } else {
            entries[name] = "other " + mode;
        }
    }
    return entries;
}

namespace {

RunResult runFrom(const std::string& inPath, const std::string& program,
                  const std::vector<std::string>& args, const RunLimits& limits) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    // The argv pointers refer into program and args, which outlive the child's execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The exit codes 125 (open failed), 124 (privilege drop failed) and 126 (exec failed) let
        // callers tell setup failures apart from the program's own status.
        if (in < 0 || out < 0 || err < 0) ::_exit(125);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // A value of zero or below leaves the inherited limit untouched.
        auto limit = [](int resource, long long value) {
            if (value <= 0) return;
            struct rlimit rl;
            rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(value);
            ::setrlimit(resource, &rl);
        };
        limit(RLIMIT_AS, limits.addressSpace);
        limit(RLIMIT_STACK, limits.stack);
        // Set either way: the test's own caller may have ignored it.
        ::signal(SIGXFSZ, limits.fileSizeSignalIgnored ? SIG_IGN : SIG_DFL);
        limit(RLIMIT_FSIZE, limits.fileSize);
        constexpr uid_t nobody = 65534;
        // Privileges are dropped only when running as root. Supplementary groups are cleared
        // first, then the group is set before the user, since a process that is no longer root
        // could not change its group.
        if (limits.unprivileged && ::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
            ::_exit(124);
        }
        ::alarm(static_cast<unsigned>(limits.timeoutSeconds));
        ::execv(program.c_str(), argv.data());
        ::_exit(126);
    }
    int wstatus = 0;
    // waitpid is retried only when a signal interrupts it.
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    RunResult r;
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunLimits& limits) {
    // The child's stdin is /dev/null, so the program reads nothing from standard input.
    return runFrom("/dev/null", program, args, limits);
}

RunResult runWithInput(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input, const RunLimits& limits) {
    TempDir dir;
    // The stdin file lives in dir, which stays alive until runFrom has returned.
    return runFrom(dir.write("stdin", input), program, args, limits);
}

// saved_ keeps the original target so the destructor can restore fd. The temporary file is
// unlinked at once, so it disappears once file_ is closed.
CapturedDescriptor::CapturedDescriptor(int fd) : fd_(fd), saved_(::dup(fd)) {
    char name[] = "/tmp/prepis-captured-XXXXXX";
    file_ = ::mkstemp(name);
    ::unlink(name);
    ::dup2(file_, fd_);
}

CapturedDescriptor::~CapturedDescriptor() {
    ::dup2(saved_, fd_);
    ::close(saved_);
    ::close(file_);
}

std::string CapturedDescriptor::text() const {
    std::string all;
    char block[4096];
    for (off_t at = 0;;) {
        // pread reads from offset zero without moving the file offset that fd_ shares with file_,
        // so later writes still append.
        const ssize_t got = ::pread(file_, block, sizeof block, at);
        if (got <= 0) break;
        all.append(block, static_cast<std::size_t>(got));
        at += got;
    }
    return all;
}

// The binary paths are fixed at build time through these macros.
std::string prepisBinary() { return PREPIS_BINARY; }
std::string radkyBinary() { return PREPIS_RADKY_BINARY; }
std::string kontrolaBinary() { return PREPIS_KONTROLA_BINARY; }
std::string davkaBinary() { return PREPIS_DAVKA_BINARY; }

// Returns nullopt in several cases: a failed pipe or fork, an exception thrown by work (exit 3), a
// failed write (exit 4), a timeout, and a child that exits nonzero or dies from a signal.
std::optional<std::string> outputOfChild(const std::function<std::string()>& work, int timeoutMs) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        try {
            out = work();
        } catch (...) {
            ::_exit(3);
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t w = ::write(fds[1], out.data() + done, out.size() - done);
            if (w <= 0) ::_exit(4);
            done += static_cast<std::size_t>(w);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = left > 0 ? ::poll(&pfd, 1, static_cast<int>(left)) : 0;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            timedOut = true;
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // A child that timed out is killed and then reaped below, so it does not linger as a zombie.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return got;
}

pid_t startInPlace(const std::string& program, const std::string& doc, const std::string& rules,
                   const std::string& tmpdir) {
    const std::string env = "TMPDIR=" + tmpdir;
    const pid_t pid = ::fork();
    // The parent returns the pid, which is -1 if fork failed, and must wait for it itself.
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(124);
    }
    // The document is passed twice, as both input and output, and the environment holds nothing
    // but TMPDIR.
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(doc.c_str()),
                          const_cast<char*>(doc.c_str()), const_cast<char*>(rules.c_str()), nullptr};
    char* const envp[] = {const_cast<char*>(env.c_str()), nullptr};
    ::execve(program.c_str(), argv, envp);
    ::_exit(126);
}

}  // namespace testing_support
