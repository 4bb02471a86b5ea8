// One table of matching cases: pattern, text, replacement and the expected
// result, or a pattern that must not compile. The engine tests run it
// against every engine, and the program tests run it through the built
// binary. Cases marked `mended` give a result the standard library's
// std::regex does not: there it is plainly wrong, or one of our own stated
// limits refuses a pattern it accepts.
#ifndef PREPIS_TEST_CASES_H
#define PREPIS_TEST_CASES_H

#include <string>
#include <vector>

namespace cases {

struct Case {
    std::string name;
    std::string pattern;
    std::string text;
    std::string replacement;
    std::string expected;  // ignored when !compiles
    bool compiles = true;
    bool mended = false;
};

const std::vector<Case>& all();

}  // namespace cases

#endif
