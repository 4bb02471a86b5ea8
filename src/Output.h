// One console channel: a verbosity threshold, a target stream (standard
// output or standard error) and the priority of the message being written.
// An insertion reaches the stream only when level >= priority and level > 0,
// so a message made of one chain of insertions is written whole or not at all.
#ifndef PREPIS_OUTPUT_H
#define PREPIS_OUTPUT_H

#include <ostream>
#include <string>

class Output {
public:
    Output(int level, bool error);
    Output(const Output& orig);
    virtual ~Output();
    Output& operator=(const Output& rhs);

    Output& operator<<(const std::string& param);
    Output& operator<<(char param);
    Output& operator<<(double param);
    Output& operator<<(std::ostream& (*param)(std::ostream&));

    // Set by Global's accessors for every message; holds until the next call.
    int priority;

private:
    bool passes() const;
    std::ostream& stream() const;

    int level;
    bool error;
};

#endif
