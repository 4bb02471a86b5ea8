#include "child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <thread>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

std::string ChildResult::describe() const {
    switch (outcome) {
        case Outcome::Ok: return "ok";
        case Outcome::Timeout: return "timeout";
        case Outcome::Crash: {
            const char* name = sigabbrev_np(signal);
            return std::string("crash (") + (name ? std::string("SIG") + name : std::to_string(signal)) + ")";
        }
        case Outcome::Error:
            return "error (" + (what.empty() ? "exit " + std::to_string(exitCode) : what) + ")";
    }
    return "error";
}

namespace {

// The child's report: a fixed header, then the exception text if any.
struct Report {
    double seconds;
    int failed;
};

void writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

ChildResult runInChild(const std::function<double()>& work, double timeoutSeconds) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.what = "pipe failed";
        return result;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.what = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A crashing child of a process holding hundreds of MB must not leave
        // a core file of that size behind.
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Should the parent die first (killed, interrupted), a runaway child
        // must not keep a core busy: it goes with the parent, and in any case
        // a little after its own limit.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        ::alarm(static_cast<unsigned>(timeoutSeconds) + 5);
        Report report{0, 0};
        std::string what;
        try {
            report.seconds = work();
        } catch (const std::exception& e) {
            report.failed = 1;
            what = e.what();
        } catch (...) {
            report.failed = 1;
            what = "unknown exception";
        }
        writeAll(fds[1], &report, sizeof report);
        writeAll(fds[1], what.data(), what.size());
        ::close(fds[1]);
        // No destructors or atexit handlers of the parent's state in the child.
        ::_exit(0);
    }
    ::close(fds[1]);

    // Poll rather than block: the child's own clock gives the figure, so the
    // polling step only adds to how late a timeout is noticed.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    bool timedOut = false;
    auto step = std::chrono::microseconds(200);
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(step);
        if (step < std::chrono::milliseconds(10)) step *= 2;
    }

    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);

    if (timedOut) {
        result.outcome = ChildResult::Outcome::Timeout;
    } else if (WIFSIGNALED(status)) {
        result.outcome = ChildResult::Outcome::Crash;
        result.signal = WTERMSIG(status);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof(Report)) {
        result.outcome = ChildResult::Outcome::Error;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        Report report;
        std::memcpy(&report, bytes.data(), sizeof report);
        if (report.failed) {
            result.outcome = ChildResult::Outcome::Error;
            result.what = bytes.substr(sizeof report);
        } else {
            result.outcome = ChildResult::Outcome::Ok;
            result.seconds = report.seconds;
        }
    }
    return result;
}

}  // namespace bench
