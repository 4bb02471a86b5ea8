// A cursor over a pattern's bytes, shared by the parser and the bracket
// parser: what an escape after a backslash means (the same in and out of
// brackets, but for \b), and the numbers of counts and backreferences.
// Every refusal throws PatternError with a Czech reason.
//
// Characters are 32-bit values in both modes: in byte mode each byte is a
// character of its own value; in Unicode mode the pattern is UTF-8 (checked
// before the scan) and a character is a code point, `\x` and `\u` name
// code points, and the class escapes are Unicode's.
#ifndef RX_SYNTAX_SCANNER_H
#define RX_SYNTAX_SCANNER_H

#include <cstdint>
#include <string_view>

#include "regex/syntax/byteset.h"
#include "regex/unicode/code_point_set.h"

namespace rx {

[[noreturn]] void failPattern(const char* reason);

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A byte set as characters of byte mode, and back (members above 0xFF are
// dropped).
CodePointSet byteCharacters(const ByteSet& bytes);
ByteSet bytesOf(const CodePointSet& chars);

// An escape after a backslash. Assertions and backreferences are left to
// the caller.
struct Escape {
    enum Kind { Char, Class, WordBoundary, NotWordBoundary, Backref } kind = Char;
    char32_t ch = 0;    // Char
    CodePointSet set;   // Class: before any case folding
    std::uint32_t number = 0;  // Backref; saturates, and is then refused as unknown
};

class Scanner {
public:
    Scanner(std::string_view pattern, bool unicode) : p_(pattern), unicode_(unicode) {}

    bool unicode() const { return unicode_; }
    // The largest character: what a negated class is taken from.
    char32_t maxChar() const { return unicode_ ? kMaxCodePoint : 0xFF; }

    bool atEnd() const { return i_ >= p_.size(); }
    // The byte `ahead` bytes on, or NUL past the end (callers check atEnd
    // where a NUL in the pattern would matter).
    unsigned char peek(std::size_t ahead = 0) const {
        return i_ + ahead < p_.size() ? static_cast<unsigned char>(p_[i_ + ahead]) : 0;
    }
    unsigned char next() { return static_cast<unsigned char>(p_[i_++]); }
    // The next character: one byte, or in Unicode mode a whole UTF-8 form.
    char32_t nextChar();
    // The byte next() returned last.
    unsigned char previous() const { return static_cast<unsigned char>(p_[i_ - 1]); }
    // Consumes `c` when it comes next.
    bool accept(char c) {
        if (atEnd() || p_[i_] != c) return false;
        ++i_;
        return true;
    }
    std::size_t position() const { return i_; }
    void rewind(std::size_t to) { i_ = to; }
    std::string_view rest() const { return p_.substr(i_); }

    // Digits of a count or a group number; saturates far above any number
    // that is accepted.
    std::uint32_t number();
    // Whether a well-formed {m}, {m,} or {m,n} starts here.
    bool braceFollows() const;
    // The escape after a backslash just consumed.
    Escape escape(bool inBracket);
    // The set of the class escape \d, \s or \w (its lower-case letter).
    CodePointSet classEscape(char letter) const;

private:
    // After `\u`: four hex digits (with a second `\uXXXX` joining a
    // surrogate pair in Unicode mode), or in Unicode mode `{hex digits}`.
    char32_t unicodeEscape();
    // After `\p` or `\P` in Unicode mode: `{name}` and its set.
    CodePointSet propertyEscape();
    unsigned hexDigits(int count);

    std::string_view p_;
    std::size_t i_ = 0;
    bool unicode_;
};

}  // namespace rx

#endif
