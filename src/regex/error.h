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

}  // namespace rx

#endif
