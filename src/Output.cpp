#include "Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ostream>

namespace {

void (*streamFlush)() = nullptr;

}  // namespace

Output::Output(int level, bool error) : priority(level), level(level), error(error) {}

Output::Output(const Output& orig) : priority(orig.priority), level(orig.level), error(orig.error) {}

Output::~Output() {}

Output& Output::operator=(const Output& rhs) {
    if (this == &rhs) return *this;
    level = rhs.level;
    priority = rhs.priority;
    error = rhs.error;
    return *this;
}

void Output::setStreamFlush(void (*flush)()) { streamFlush = flush; }

void Output::flushStreams() {
    if (streamFlush) streamFlush();
}

bool Output::passes() const { return level >= priority && level > 0; }

// A failed write is dropped, as a stream in a failed state drops what it is
// given: there is nowhere left to say so.
void Output::put(std::string_view bytes) const {
    if (error) flushStreams();
    const int fd = error ? STDERR_FILENO : STDOUT_FILENO;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

Output& Output::operator<<(const std::string& param) {
    if (passes()) put(param);
    return *this;
}

Output& Output::operator<<(char param) {
    if (passes()) put(std::string_view(&param, 1));
    return *this;
}

Output& Output::operator<<(double param) {
    // What a stream in its default state writes: six significant digits, %g.
    if (passes()) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%g", param);
        if (n > 0) put(std::string_view(text, static_cast<std::size_t>(n)));
    }
    return *this;
}

Output& Output::operator<<(std::ostream& (*param)(std::ostream&)) {
    using Manipulator = std::ostream& (*)(std::ostream&);
    if (passes() && param == static_cast<Manipulator>(std::endl)) put("\n");
    return *this;
}
