#include "regex/oracle.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "regex/error.h"
#include "regex/replace.h"
#include "regex/std_matcher.h"

namespace oracle {

Result replace(const std::string& pattern, const std::string& text, const std::string& replacement,
               int timeoutMs, rx::StdRetry retry) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string out(1, 'O');
        try {
            auto matcher = rx::compileStd(pattern, retry);
            out += rx::replaceAll(text, *matcher, replacement);
        } catch (const rx::PatternError&) {
            out[0] = 'I';
        } catch (...) {
            ::_exit(3);
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t w = ::write(fds[1], p, left);
            if (w <= 0) ::_exit(4);
            p += w;
            left -= static_cast<std::size_t>(w);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            timedOut = r == 0;
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Result result;
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.empty()) return result;
    if (got[0] == 'I') {
        result.status = Result::Invalid;
    } else {
        result.status = Result::Ok;
        result.text = got.substr(1);
    }
    return result;
}

}  // namespace oracle
