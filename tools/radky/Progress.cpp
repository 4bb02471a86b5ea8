#include "Progress.h"

#include <unistd.h>

namespace {

constexpr auto firstShown = std::chrono::seconds(1);
constexpr auto redrawEvery = std::chrono::milliseconds(100);
// Replacements between two looks at the clock: a rule may make millions, and
// one that makes few should still move the percentage.
constexpr unsigned checkEvery = 16;

}  // namespace

Progress::Progress(std::ostream* terminal, Clock clock)
    : terminal_(terminal), clock_(std::move(clock)) {
    if (!terminal_) return;
    start_ = clock_();
    lastDraw_ = start_;
}

std::ostream* Progress::terminalFor(int fd, std::ostream& stream) { return ::isatty(fd) ? &stream : nullptr; }

void Progress::startRule(std::size_t number, std::size_t total, std::size_t textSize) {
    number_ = number;
    total_ = total;
    textSize_ = textSize;
    sinceCheck_ = 0;
    maybeDraw(0);
}

void Progress::onReplacement(const Replacement& replacement) {
    if (++sinceCheck_ < checkEvery) return;
    sinceCheck_ = 0;
    maybeDraw(replacement.end);
}

void Progress::maybeDraw(std::size_t at) {
    if (terminal_ == nullptr) return;
    const auto now = clock_();
    if (now - start_ < firstShown) return;
    if (shown_ && now - lastDraw_ < redrawEvery) return;
    lastDraw_ = now;
    shown_ = true;
    const std::size_t percent = textSize_ == 0 ? 0 : static_cast<std::size_t>(
        static_cast<double>(at) * 100.0 / static_cast<double>(textSize_));
    // Back to the line's start, the text, and the rest of the line cleared.
    *terminal_ << "\rprepis-radky: pravidlo " << number_ << " z " << total_ << ", " << percent
               << " % textu\x1b[K" << std::flush;
}

void Progress::clear() {
    if (!shown_) return;
    *terminal_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}
