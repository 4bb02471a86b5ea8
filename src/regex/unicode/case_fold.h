// Simple case folding (CaseFolding.txt, statuses C and S), as ECMAScript's
// `u` and `i` flags together compare characters: two code points are equal
// under it when they fold to the same code point. Case-insensitive patterns
// are compiled by widening each literal and class to everything equal to a
// member; backreferences compare by foldClass().
#ifndef RX_UNICODE_CASE_FOLD_H
#define RX_UNICODE_CASE_FOLD_H

#include "regex/unicode/code_point_set.h"

namespace rx::unicode {

// Adds every code point that simple case folding makes equal to a member.
void addCaseEquivalents(CodePointSet& set);

// A representative of c's class under simple case folding: the same for
// two code points exactly when they fold alike (the smallest of the class).
char32_t foldClass(char32_t c);

}  // namespace rx::unicode

#endif
