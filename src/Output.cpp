#include "Output.h"

#include <iostream>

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

bool Output::passes() const { return level >= priority && level > 0; }

std::ostream& Output::stream() const { return error ? std::cerr : std::cout; }

Output& Output::operator<<(const std::string& param) {
    if (passes()) stream() << param;
    return *this;
}

Output& Output::operator<<(char param) {
    if (passes()) stream() << param;
    return *this;
}

Output& Output::operator<<(double param) {
    if (passes()) stream() << param;
    return *this;
}

Output& Output::operator<<(std::ostream& (*param)(std::ostream&)) {
    if (passes()) param(stream());
    return *this;
}
