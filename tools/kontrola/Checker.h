// prepis-kontrola's findings on one rules file: every invalid pattern (an
// error), a warning for each of the traps that make prepis damage a text
// without a word, and a note where a pattern means something other engines
// would refuse. The file is read as prepis reads it: lines, blank lines and
// comments skipped, the rest paired as pattern and replacement. The
// directive lines at its top (RulesModes.h) are read as the companions read
// them: a word that names no mode is an error.
#ifndef PREPIS_KONTROLA_CHECKER_H
#define PREPIS_KONTROLA_CHECKER_H

#include <cstddef>
#include <string>
#include <vector>

#include "RulesModes.h"
#include "RulesReader.h"

struct Finding {
    enum class Kind { Error, Warning, Note };
    std::size_t line;  // from 1
    Kind kind;
    std::string text;  // Czech, one line
};

struct CheckedRules {
    std::vector<Finding> findings;  // by line
    std::size_t ruleCount = 0;      // the pairs prepis would apply
    std::vector<Rule> validRules;   // those whose pattern compiles, in order, as written
    RulesModes modes;               // the options' and the file's own directives'
};

// `bytes` is the whole rules file, found at `path` (named in the iconv
// command a warning gives); `optionModes` come from the command line.
CheckedRules checkRules(const std::string& bytes, const std::string& path = "-",
                        const RulesModes& optionModes = {});

#endif
