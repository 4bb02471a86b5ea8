// What the checker learns about a valid pattern from its syntax tree and
// from its text: whether it can match the empty string, whether it has
// backreferences, how many groups it has, and the bracket expressions that
// hold bytes outside ASCII.
#ifndef PREPIS_KONTROLA_PATTERNFACTS_H
#define PREPIS_KONTROLA_PATTERNFACTS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct PatternFacts {
    bool canMatchEmpty = false;
    bool hasBackrefs = false;
    std::size_t groupCount = 0;  // group 0 not counted
};

// The pattern must be valid (it compiled) in the mode given: the Unicode
// mode has syntax that bytes refuse ((?i), \p{…}).
PatternFacts analysePattern(std::string_view pattern, bool unicode);

// A bracket expression [...] of the pattern text that holds a byte >= 0x80.
struct WideBracket {
    std::string text;                // the whole expression, brackets included
    std::vector<std::string> wide;   // its characters outside ASCII, in order, once each
    bool validUtf8 = true;           // every such byte belongs to a whole UTF-8 character
    bool inRange = false;            // one of them ends a range (á-ž, a-ž)
    // What to write instead, when it can be said: (?:[ab]|á|é), or for a
    // negated class (?:(?!á|é)[^ab\x80-\xBF][\x80-\xBF]*), one whole
    // character at a time; empty otherwise.
    std::string instead;
};

std::vector<WideBracket> wideBrackets(std::string_view pattern);

#endif
