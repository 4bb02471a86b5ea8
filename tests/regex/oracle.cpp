/*
 * Runs a replace-all with the standard-library matcher in a child process under a time limit, then
 * reads the child's output, marked by a leading letter, into a Result.
 */
#include "regex/oracle.h"

#include "regex/error.h"
#include "regex/replace.h"
#include "regex/std_matcher.h"
#include "support/files.h"

namespace oracle {

Result replace(const std::string& pattern, const std::string& text, const std::string& replacement,
               int timeoutMs, rx::StdRetry retry) {
    // 'O' and the text, or 'I' where the standard library refuses the pattern.
    const std::optional<std::string> got = testing_support::outputOfChild(
        [&] {
            try {
                auto matcher = rx::compileStd(pattern, retry);
                return "O" + rx::replaceAll(text, *matcher, replacement);
            } catch (const rx::PatternError&) {
                return std::string("I");
            }
        },
        timeoutMs);
    Result result;
    // No output, or an empty one, leaves the default status Failed.
    if (!got || got->empty()) return result;
    if ((*got)[0] == 'I') {
        result.status = Result::Invalid;
    } else {
        result.status = Result::Ok;
        // Drops the 'O' marker, so an output of "Oab" gives the text "ab".
        result.text = got->substr(1);
    }
    return result;
}

}  // namespace oracle
