// prepis-davka's standard error, shared by its threads: each message is one
// whole line written at once, and on a terminal a progress line (documents
// done of all, megabytes read, time left) that appears once the run has
// taken a second, is redrawn at most ten times a second, and is erased
// before a message or the end; at the end, on a terminal, one line of
// totals. Standard output is never written.
#ifndef PREPIS_DAVKA_CONSOLE_H
#define PREPIS_DAVKA_CONSOLE_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

class Console {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Messages go to `fd`; the progress line and totals only when
    // `terminal` (in practice: isatty(fd)).
    Console(int fd, bool terminal, Clock clock = std::chrono::steady_clock::now);

    // A message line (without its line feed), from any thread.
    void message(const std::string& line);

    // What the workers have done so far; any thread may count.
    void setTotal(std::size_t documents) { total_ = documents; }
    void countProcessed(std::size_t bytes) {
        processed_.fetch_add(1, std::memory_order_relaxed);
        bytes_.fetch_add(bytes, std::memory_order_relaxed);
    }

    // Redraws the progress line if it is due (one thread calls it).
    void tick();
    // Erases the progress line and, on a terminal, writes the totals.
    void finish(std::size_t changed, std::size_t unchanged, std::size_t failed);

    // The progress line's text for these figures, without control bytes:
    // "prepis-davka: 312 z 1000 dokumentů, 0,6 MB, zbývá asi 3 s".
    static std::string progressText(std::size_t done, std::size_t total, std::size_t bytes,
                                    std::chrono::steady_clock::duration elapsed);

private:
    void put(const std::string& bytes);
    void eraseLocked();

    int fd_;
    bool terminal_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    std::mutex lock_;
    bool shown_ = false;
    std::size_t total_ = 0;
    std::atomic<std::size_t> processed_{0};
    std::atomic<std::size_t> bytes_{0};
};

#endif
