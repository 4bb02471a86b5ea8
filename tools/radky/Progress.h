// prepis-radky's progress line on a terminal: which rule of how many runs,
// and how far into the text it has got. It appears only once the run has
// taken a second (a short run shows nothing), is redrawn at most ten times a
// second, and is erased before anything else is written.
#ifndef PREPIS_RADKY_PROGRESS_H
#define PREPIS_RADKY_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "CompiledRule.h"

class Progress : public ReplacementObserver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Draws on `terminal` (nullptr: never draws, nor looks at the clock).
    // The clock is the steady clock unless a test gives its own.
    explicit Progress(std::ostream* terminal, Clock clock = std::chrono::steady_clock::now);

    // `stream` where descriptor `fd`, which it writes to, is a terminal;
    // otherwise nullptr (a redirected standard error gets no progress line).
    static std::ostream* terminalFor(int fd, std::ostream& stream);

    // Rule `number` (from 1) of `total` starts on a text of `textSize` bytes.
    void startRule(std::size_t number, std::size_t total, std::size_t textSize);
    void onReplacement(const Replacement& replacement) override;
    // Erases the line if it is shown.
    void clear();
    // Whether a line may ever be drawn: where it may not, a rule runs
    // without an observer, which costs a call per replacement.
    bool draws() const { return terminal_ != nullptr; }

private:
    void maybeDraw(std::size_t at);

    std::ostream* terminal_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool shown_ = false;
    std::size_t number_ = 0;
    std::size_t total_ = 0;
    std::size_t textSize_ = 0;
    unsigned sinceCheck_ = 0;
};

#endif
