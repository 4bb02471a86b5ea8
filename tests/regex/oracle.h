// The standard library's std::regex as an oracle, run in a child process
// with a time limit: its recursion can overflow the stack and its
// backtracking can take exponential time, and neither may stop a test run.
//
// The child replaces with the same loop as the tool (src/regex/replace), so
// the only differences left are those of the matchers themselves.
#ifndef PREPIS_TEST_ORACLE_H
#define PREPIS_TEST_ORACLE_H

#include <string>

#include "regex/std_matcher.h"

namespace oracle {

struct Result {
    enum Status { Ok, Invalid, Failed } status = Failed;  // Failed: crashed or too slow
    std::string text;
};

// What std::regex_replace gives (StdRetry::AsLibstdcxx), or that with the
// first retry's fault mended (regex/std_matcher.h).
Result replace(const std::string& pattern, const std::string& text, const std::string& replacement,
               int timeoutMs = 2000, rx::StdRetry retry = rx::StdRetry::AsLibstdcxx);

}  // namespace oracle

#endif
