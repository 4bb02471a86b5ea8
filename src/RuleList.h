// The companions' rules: every rules file of a run read in order, each
// file's `#!prepis` directive joined to the command line's modes for that
// file's rules alone (RulesModes.h). prepis-radky compiles them one at a
// time as they come to run; prepis-davka compiles them all before the
// first document.
#ifndef PREPIS_RULELIST_H
#define PREPIS_RULELIST_H

#include <string>
#include <string_view>
#include <vector>

#include "RulesModes.h"
#include "RulesReader.h"

struct ListedRule {
    Rule rule;  // its replacement as the modes read it
    const std::string* replacementsPath;
};

// Reads every file of `replacementsPaths` ("-": standard input, at most
// once, which the caller sees to) into `rules`. A failure, or a directive
// word that names no mode, is reported as the companions word it (the
// unknown word's message names `program`) and returns false. `inHand`
// points at the path being read, for a caller's out-of-memory message.
bool readRuleFiles(const std::vector<std::string>& replacementsPaths, const RulesModes& optionModes,
                   const char* program, std::vector<ListedRule>& rules, const std::string*& inHand);

// In the Unicode mode (a rule's Rule::unicode) the text and the
// replacements must be UTF-8: a rule over a broken character would cut it
// further. Both are checked before any rule runs.
//
// Whether any rule is read in the Unicode mode, so that each document must
// be UTF-8.
bool anyUnicode(const std::vector<ListedRule>& rules);
// Reports the first rule in the Unicode mode whose replacement is not
// UTF-8, naming its line, file and byte; false then.
bool replacementsAreUtf8(const std::vector<ListedRule>& rules);
// The Czech line (without its line feed) saying that the document at
// `path`, whose bytes are `text`, is not UTF-8 and where; empty when it is.
std::string invalidUtf8Document(const std::string& path, std::string_view text);

#endif
