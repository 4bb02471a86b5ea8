// Repeats of repeats written one after the other (a**, a{2}{3}, a+*?): other
// engines reject them, this one reads each further repeat as applying to the
// repeated atom before it, as if it stood in a group: a{2}{3} is (?:a{2}){3}.
// Found in the pattern's text, since the syntax tree no longer tells them from
// a repeat of a group, which is no surprise to anyone.
#ifndef PREPIS_KONTROLA_STACKEDREPEATS_H
#define PREPIS_KONTROLA_STACKEDREPEATS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Quantifier {
    std::string text;       // as written, "{2,3}?" included
    std::uint64_t min = 0;
    std::uint64_t max = 0;  // or unbounded
    bool greedy = true;
    static constexpr std::uint64_t unbounded = UINT64_MAX;
};

struct StackedRepeat {
    std::string atom;                     // "a", "\\d", "[ab]", "(?:ab)"
    std::vector<Quantifier> quantifiers;  // two or more, innermost first
    std::string grouped;                  // "(?:a{2}){3}"
    // The single repeat that matches the same texts, "a{6}", when there is
    // one and every quantifier is greedy; empty otherwise.
    std::string same;
};

// The pattern must be valid (it compiled).
std::vector<StackedRepeat> stackedRepeats(std::string_view pattern);

#endif
