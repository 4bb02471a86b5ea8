// A bracket expression `[...]` (after its opening bracket) -> the set of
// bytes it matches, as the ECMAScript grammar over bytes reads it: ranges
// compare bytes as unsigned values, [:name:] names a classic-locale class,
// [=x=] a letter in either case, [.x.] a collating element (one byte), a
// dash first or last is a dash, and `[]` matches nothing, `[^]` any byte.
#ifndef RX_SYNTAX_BRACKET_H
#define RX_SYNTAX_BRACKET_H

#include "regex/syntax/byteset.h"
#include "regex/syntax/scanner.h"

namespace rx {

class BracketParser {
public:
    explicit BracketParser(Scanner& in) : in_(in) {}

    // Reads up to and including the closing bracket.
    ByteSet parse();

private:
    struct Token {
        // Collating is a [.x.] element: a byte like Char, but no range may end in it.
        enum Kind { End, Dash, Char, Collating, Class } kind = Char;
        unsigned char byte = 0;
        ByteSet set;
    };

    Token token();
    Token namedToken(char kind);
    void addChar(unsigned char b);
    void addClass(const ByteSet& s);
    void addRange(const Token& next);

    Scanner& in_;
    ByteSet set_;
    // The last item read, held back because a dash may make it a range start.
    enum { None, Char, Class } last_ = None;
    unsigned char lastByte_ = 0;
};

}  // namespace rx

#endif
