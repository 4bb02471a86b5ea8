// A pattern that does not compile. what() is a short Czech phrase that says
// what is wrong; it is shown to the user as it stands.
#ifndef RX_ERROR_H
#define RX_ERROR_H

#include <stdexcept>
#include <string>

namespace rx {

class PatternError : public std::runtime_error {
public:
    explicit PatternError(const std::string& reason) : std::runtime_error(reason) {}
};

// A search asked of one engine by name that the engine cannot do: the
// pattern or the groups asked for are beyond it, or (a DFA) its cache keeps
// filling up. The library's own choice of engine never meets it; a test that
// names an engine does, and fails instead of being answered by another.
class EngineRefused : public std::logic_error {
public:
    explicit EngineRefused(const std::string& what) : std::logic_error(what) {}
};

}  // namespace rx

#endif
