// A cursor over a pattern's bytes, shared by the parser and the bracket
// parser: what an escape after a backslash means (the same in and out of
// brackets, but for \b), and the numbers of counts and backreferences.
// Every refusal throws PatternError with a Czech reason.
#ifndef RX_SYNTAX_SCANNER_H
#define RX_SYNTAX_SCANNER_H

#include <cstdint>
#include <string_view>

#include "regex/syntax/byteset.h"

namespace rx {

[[noreturn]] void failPattern(const char* reason);

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An escape after a backslash. Assertions and backreferences are left to
// the caller.
struct Escape {
    enum Kind { Char, Class, WordBoundary, NotWordBoundary, Backref } kind = Char;
    unsigned char byte = 0;
    ByteSet set;
    std::uint32_t number = 0;  // Backref; saturates, and is then refused as unknown
};

class Scanner {
public:
    explicit Scanner(std::string_view pattern) : p_(pattern) {}

    bool atEnd() const { return i_ >= p_.size(); }
    // The byte `ahead` bytes on, or NUL past the end (callers check atEnd
    // where a NUL in the pattern would matter).
    unsigned char peek(std::size_t ahead = 0) const {
        return i_ + ahead < p_.size() ? static_cast<unsigned char>(p_[i_ + ahead]) : 0;
    }
    unsigned char next() { return static_cast<unsigned char>(p_[i_++]); }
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

private:
    std::string_view p_;
    std::size_t i_ = 0;
};

}  // namespace rx

#endif
