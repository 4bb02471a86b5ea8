// One console channel: a verbosity threshold, a target (standard output or
// standard error) and the priority of the message being written. An
// insertion reaches its descriptor only when level >= priority and
// level > 0, so a message made of one chain of insertions is written whole
// or not at all.
//
// Each insertion that passes is written at once with write(2), as an
// unbuffered stream would write it, without the C++ streams: a short run
// of prepis sets up no stream or locale. A program that also writes
// standard output through a stream of its own (std::cout) names how to
// flush it (setStreamFlush): that happens before every error written here,
// as std::cerr flushes std::cout first.
#ifndef PREPIS_OUTPUT_H
#define PREPIS_OUTPUT_H

#include <iosfwd>
#include <string>
#include <string_view>

class Output {
public:
    Output(int level, bool error);
    Output(const Output& orig);
    virtual ~Output();
    Output& operator=(const Output& rhs);

    Output& operator<<(const std::string& param);
    Output& operator<<(char param);
    Output& operator<<(double param);
    // std::endl writes a line feed; std::flush and other manipulators
    // write nothing (nothing is held back).
    Output& operator<<(std::ostream& (*param)(std::ostream&));

    // Set by Global's accessors for every message; holds until the next call.
    int priority;

    // How to flush the program's own standard output stream, or nullptr.
    static void setStreamFlush(void (*flush)());
    // Flushes it (before the program writes standard output directly).
    static void flushStreams();

private:
    bool passes() const;
    void put(std::string_view bytes) const;

    int level;
    bool error;
};

#endif
