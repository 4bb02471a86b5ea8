// prepis-kontrola's findings on one rules file: every invalid pattern (an
// error), and a warning for each of the traps that make prepis damage a text
// without a word. The file is read as prepis reads it: lines, blank lines and
// comments skipped, the rest paired as pattern and replacement.
#ifndef PREPIS_KONTROLA_CHECKER_H
#define PREPIS_KONTROLA_CHECKER_H

#include <cstddef>
#include <string>
#include <vector>

#include "RulesReader.h"

struct Finding {
    enum class Kind { Error, Warning };
    std::size_t line;  // from 1
    Kind kind;
    std::string text;  // Czech, one line
};

struct CheckedRules {
    std::vector<Finding> findings;  // by line
    std::size_t ruleCount = 0;      // the pairs prepis would apply
    std::vector<Rule> validRules;   // those whose pattern compiles, in order
};

// `bytes` is the whole rules file.
CheckedRules checkRules(const std::string& bytes);

#endif
