// The ways of reading a rules file that the companions (prepis-radky and
// prepis-kontrola) offer beyond prepis's own, and the one line form that
// asks for them: a comment at the file's top,
//
//     #!prepis escapes
//
// "#!prepis", then words separated by blanks. prepis skips the line as it
// skips any comment, so a file that carries it stays valid for prepis, which
// then reads the file its own plain way. The companions also take each word
// as an option (--escapes or -e), which applies to every rules file given.
//
// Every word is one row of the table in RulesModes.cpp, which names its
// option, its flag in RulesModes and its Czech description; the directive
// parser, the companions' option parsing and help, and the checker's
// messages all read that table, so a new word (unicode, say) is one new flag
// below and one new row there; what the mode does is then up to the code
// that reads the flag.
#ifndef PREPIS_RULESMODES_H
#define PREPIS_RULESMODES_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RulesReader.h"

struct RulesModes {
    // \n, \t and \\ in replacements are a line feed, a tab and a backslash.
    bool escapes = false;
    // Patterns, replacements and the text are UTF-8, and patterns match
    // characters: `.`, classes, \w, \s, \b and (?i) by Unicode's rules.
    bool unicode = false;

    // Whether any mode is on; every mode of `other` turned on here too. Both
    // go by the table of words.
    bool any() const;
    RulesModes& operator|=(const RulesModes& other);
};

struct ModeWord {
    const char* word;         // in the directive, and the long option --word
    char shortOption;         // -x
    bool RulesModes::*flag;
    const char* description;  // Czech, what the word does, for messages
};

std::span<const ModeWord> modeWords();

// "escapes, unicode": the known words, for messages.
std::string knownModeWords();

// Whether `line` (a rules-file line, its final carriage return included or
// not) is a directive: "#!prepis" at its very start, then a blank or the end.
bool isDirectiveLine(std::string_view line);

// The words of a directive line set their flags in `modes`; the words that
// name no mode are returned, in order. `line` must be a directive line.
// `words` (when given) receives every word, known or not.
std::vector<std::string> readDirective(std::string_view line, RulesModes& modes,
                                       std::vector<std::string>* words = nullptr);

// The modes' options for a companion's --help, one entry each, wrapped to
// 79 columns with the description indented by `indent` columns.
std::string modeOptionsHelp(std::size_t indent);

// When `arg` is a mode's option (--escapes, -e), sets its flag and returns
// true.
bool takeModeOption(std::string_view arg, RulesModes& modes);

// A replacement as the modes read it: with escapes, \n \t \\ become a line
// feed, a tab and one backslash, and any other backslash stays as it is
// (both bytes). Without, the replacement unchanged.
std::string readReplacement(std::string_view replacement, const RulesModes& modes);

// The rule as the modes read it (its replacement through readReplacement).
void applyModes(Rule& rule, const RulesModes& modes);

#endif
