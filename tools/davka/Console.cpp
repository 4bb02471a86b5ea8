/*
 * Writes prepis-davka's messages, progress line and totals to one descriptor under one mutex, so
 * lines from different threads never interleave. Workers bump the atomic counters through
 * countProcessed without the lock, and tick reads them. A progress line is drawn only once a
 * second has passed since construction, and then at most every 100 ms. message and finish first
 * wipe a shown progress line with a carriage return and an erase-to-end-of-line sequence, so it
 * never stays under other text. Every time comes from the clock passed in.
 */
#include "Console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr auto firstShown = std::chrono::seconds(1);
constexpr auto redrawEvery = std::chrono::milliseconds(100);

// "0,6 MB": one decimal, with the Czech decimal comma.
std::string megabytes(std::size_t bytes) {
    char text[32];
    // 612345 bytes gives "0.6 MB" here, and the loop below turns the point into the comma.
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    std::string s = text;
    for (char& c : s) {
        if (c == '.') c = ',';
    }
    return s;
}

std::string duration(long long seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    // 125 s gives "2 min 5 s"; from an hour on the seconds are dropped, so 3725 s gives "1 h 2
    // min".
    if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

}  // namespace

Console::Console(int fd, bool terminal, Clock clock) : fd_(fd), terminal_(terminal), clock_(std::move(clock)) {
    start_ = clock_();
    lastDraw_ = start_;
}

void Console::put(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        // A write cut short by a signal is retried. Any other failure, or a write of nothing,
        // drops the rest without a word, since this descriptor is the only place to report it.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to say it
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void Console::eraseLocked() {
    if (!shown_) return;
    put("\r\x1b[K");
    shown_ = false;
}

void Console::message(const std::string& line) {
    const std::lock_guard<std::mutex> lock(lock_);
    // Erased and written in one go, so that the line is never seen halfway.
    std::string bytes = shown_ ? "\r\x1b[K" : "";
    shown_ = false;
    bytes += line;
    bytes += '\n';
    put(bytes);
}

std::string Console::progressText(std::size_t done, std::size_t total, std::size_t bytes,
                                  std::chrono::steady_clock::duration elapsed) {
    std::string text = "prepis-davka: " + std::to_string(done) + " z " + std::to_string(total) + " dokumentů, " +
                       megabytes(bytes);
    // There is no estimate before the first document is done, and none once all are done.
    if (done > 0 && done < total) {
        const double perDocument = std::chrono::duration<double>(elapsed).count() / static_cast<double>(done);
        // Average time per document times those left, rounded to the nearest second. With 312 of
        // 1000 done after 2 s: 2/312 × 688 ≈ 4.41, plus 0.5, truncated to 4.
        const auto left = static_cast<long long>(perDocument * static_cast<double>(total - done) + 0.5);
        text += ", zbývá asi " + duration(left);
    }
    return text;
}

void Console::tick() {
    if (!terminal_) return;
    const auto now = clock_();
    // This is checked before taking the lock. Once a message has erased the line (shown_ false),
    // the next tick redraws at once, without waiting out the 100 ms.
    if (now - start_ < firstShown) return;
    const std::lock_guard<std::mutex> lock(lock_);
    if (shown_ && now - lastDraw_ < redrawEvery) return;
    lastDraw_ = now;
    shown_ = true;
    put("\r" + progressText(processed_.load(), total_, bytes_.load(), now - start_) + "\x1b[K");
}

void Console::finish(std::size_t changed, std::size_t unchanged, std::size_t failed) {
    const std::lock_guard<std::mutex> lock(lock_);
    eraseLocked();
    // The erase runs before this test, but shown_ is only ever set on a terminal, so off a
    // terminal nothing is written at all.
    if (!terminal_) return;
    const double seconds = std::chrono::duration<double>(clock_() - start_).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    std::string t = time;
    for (char& c : t) {
        if (c == '.') c = ',';
    }
    put("prepis-davka: dokumentů " + std::to_string(changed + unchanged + failed) + ": změněno " +
        std::to_string(changed) + ", beze změny " + std::to_string(unchanged) + ", s chybou " +
        std::to_string(failed) + " (" + t + ")\n");
}
