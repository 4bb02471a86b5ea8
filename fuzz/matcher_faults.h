// Faults of the std::regex matcher behind rx::compile that these targets
// find within a minute or two. The targets step around them, so that a
// short run can still find anything else; each check goes as soon as the
// matcher no longer has the fault.
#ifndef PREPIS_FUZZ_MATCHER_FAULTS_H
#define PREPIS_FUZZ_MATCHER_FAULTS_H

#include <cstddef>
#include <string_view>

namespace matcher_faults {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits (a repeat count, a back-reference) too long for a long:
// the parser multiplies on regardless, a signed overflow.
inline bool hugeNumber(std::string_view pattern) {
    std::size_t run = 0;
    for (char c : pattern) {
        run = isDigit(c) ? run + 1 : 0;
        if (run > 18) return true;
    }
    return false;
}

// A quantifier on a quantifier ("a**", "a+{2}", "a*?+"), which ECMAScript
// refuses: accepted, and then backtracked over exponentially. A lazy "?"
// after a quantifier is valid and stays. Escapes and brackets are not told
// apart; refusing a few valid patterns more costs little.
inline bool stackedQuantifiers(std::string_view pattern) {
    bool afterQuantifier = false;
    bool afterLazy = false;
    for (char c : pattern) {
        const bool quantifier = c == '*' || c == '+' || c == '{';
        if ((afterQuantifier || afterLazy) && quantifier) return true;
        afterLazy = afterQuantifier && c == '?';
        afterQuantifier = c == '*' || c == '+' || c == '}' || (c == '?' && !afterLazy);
    }
    return false;
}

inline bool refused(std::string_view pattern) {
    return hugeNumber(pattern) || stackedQuantifiers(pattern);
}

// A lookahead inherits "non-empty only" from the retry after an empty match:
// there "(?!)a" matches "a", though it matches nowhere in a plain search.
inline bool hasLookahead(std::string_view pattern) {
    return pattern.find("(?=") != std::string_view::npos ||
           pattern.find("(?!") != std::string_view::npos;
}

}  // namespace matcher_faults

#endif
