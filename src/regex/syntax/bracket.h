// A bracket expression `[...]` (after its opening bracket) -> the set of
// characters it matches, as the ECMAScript grammar reads it: ranges compare
// characters as unsigned values (bytes, or in Unicode mode code points),
// [:name:] names a classic-locale class, [=x=] a letter in either case,
// [.x.] a collating element (one byte), a dash first or last is a dash, and
// `[]` matches nothing, `[^]` any character.
//
// In Unicode mode [:w:], [:s:] and [:d:] are \w, \s and \d; the other named
// classes stay the classic locale's (ASCII). Under (?i) the members are
// widened by simple case folding before `^` takes the complement, as
// ECMAScript does: `(?i)[^a]` matches neither `a` nor `A`.
#ifndef RX_SYNTAX_BRACKET_H
#define RX_SYNTAX_BRACKET_H

#include "regex/syntax/scanner.h"
#include "regex/unicode/code_point_set.h"

namespace rx {

class BracketParser {
public:
    BracketParser(Scanner& in, bool caseless) : in_(in), caseless_(caseless) {}

    // Reads up to and including the closing bracket.
    CodePointSet parse();

private:
    struct Token {
        // Collating is a [.x.] element: a character like Char, but no range may end in it.
        enum Kind { End, Dash, Char, Collating, Class } kind = Char;
        char32_t ch = 0;
        CodePointSet set;
    };

    Token token();
    Token namedToken(char kind);
    void addChar(char32_t c);
    void addClass(const CodePointSet& s);
    void addRange(const Token& next);

    Scanner& in_;
    const bool caseless_;
    CodePointSet set_;
    // The last item read, held back because a dash may make it a range start.
    enum { None, Char, Class } last_ = None;
    char32_t lastChar_ = 0;
};

}  // namespace rx

#endif
