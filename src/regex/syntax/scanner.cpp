/*
 * Reads the text after a backslash, together with the numbers, hex digits, property names and
 * brace checks that escapes and repeats need, all advancing one read position `i_` over the
 * pattern `p_`; each refusal throws PatternError with a Czech reason. escape() chooses the kind of
 * Escape: a single character, a class set, a word-boundary assertion or a backreference number. In
 * byte mode every character is one byte, and code points above 0xFF are refused; in Unicode mode
 * nextChar decodes UTF-8 and escapes may name any code point except surrogates. byteCharacters and
 * bytesOf convert between byte sets and code-point sets.
 */
#include "regex/syntax/scanner.h"

#include <algorithm>
#include <string>

#include "regex/error.h"
#include "regex/syntax/utf8.h"
#include "regex/unicode/properties.h"

namespace rx {

namespace {

constexpr const char* kTrailingBackslash = "zpětné lomítko na konci výrazu";
constexpr const char* kBadControl = "za \\c musí následovat písmeno";
constexpr const char* kBadHex = "neúplný zápis znaku \\x nebo \\u";
constexpr const char* kWideChar = "znak zapsaný \\u nad 00FF se nevejde do jednoho bajtu";
constexpr const char* kUnicodeClass = "třídy znaků Unicode jako \\p{L} nejsou podporovány, výraz pracuje s bajty";
// Unicode mode only.
constexpr const char* kBadCodePoint = "neúplný zápis znaku \\u{…}";
constexpr const char* kCodePointTooLarge = "znak zapsaný \\u{…} nad 10FFFF v Unicode není";
constexpr const char* kSurrogate =
    "znak D800 až DFFF (polovina náhradního páru bez druhé poloviny) nemá v UTF-8 zápis";
constexpr const char* kBadProperty =
    "za \\p a \\P musí následovat vlastnost Unicode ve složených závorkách, např. \\p{L}";

// Returns -1 for a byte that is not a hex digit, so callers test for >= 0.
int hexValue(unsigned char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// number() clamps to this value, so a count too large for 32 bits reads as this value and never
// wraps.
constexpr std::uint32_t kSaturated = 0xFFFFFFFFu;

}  // namespace

void failPattern(const char* reason) { throw PatternError(reason); }

// Runs of member bytes are found in ascending order and appended as ranges: bytes 0x30 to 0x39
// plus 0x41 give [0x30,0x39] and [0x41,0x41].
CodePointSet byteCharacters(const ByteSet& bytes) {
    CodePointSet out;
    for (unsigned b = 0; b < 256; ++b) {
        if (!bytes.contains(static_cast<unsigned char>(b))) continue;
        unsigned e = b;
        while (e + 1 < 256 && bytes.contains(static_cast<unsigned char>(e + 1))) ++e;
        out.append(b, e);
        // With the loop's ++b, the scan resumes after the run.
        b = e;
    }
    return out;
}

ByteSet bytesOf(const CodePointSet& chars) {
    ByteSet out;
    for (const CodePointRange& r : chars.ranges()) {
        // The walk stops at the first range starting above 0xFF, which relies on ranges() being
        // ascending; a range that straddles 0xFF is cut there, so [0xF0,0x10F] gives bytes 0xF0 to
        // 0xFF.
        if (r.lo > 0xFF) break;
        out.addRange(static_cast<unsigned char>(r.lo), static_cast<unsigned char>(std::min<char32_t>(r.hi, 0xFF)));
    }
    return out;
}

char32_t Scanner::nextChar() {
    if (!unicode_ || peek() < 0x80) return next();
    // The pattern was checked to be UTF-8 before the scan began.
    const utf8::Decoded d = utf8::decode(p_, i_);
    i_ += static_cast<std::size_t>(d.length);
    return d.c;
}

// Reads exactly `count` digits, most significant first: "4F" gives 4 * 16 + 15 = 79; fewer digits
// fail.
unsigned Scanner::hexDigits(int count) {
    unsigned value = 0;
    for (int k = 0; k < count; ++k) {
        if (atEnd()) failPattern(kBadHex);
        const int h = hexValue(peek());
        if (h < 0) failPattern(kBadHex);
        value = value * 16 + static_cast<unsigned>(h);
        next();
    }
    return value;
}

char32_t Scanner::unicodeEscape() {
    if (unicode_ && accept('{')) {
        std::uint64_t value = 0;
        int digits = 0;
        for (; !atEnd() && hexValue(peek()) >= 0; ++digits) {
            value = value * 16 + static_cast<unsigned>(hexValue(next()));
            if (value > kMaxCodePoint) failPattern(kCodePointTooLarge);
        }
        if (digits == 0 || !accept('}')) failPattern(kBadCodePoint);
        if (value >= kSurrogateFirst && value <= kSurrogateLast) failPattern(kSurrogate);
        return static_cast<char32_t>(value);
    }
    const char32_t value = hexDigits(4);
    if (!unicode_) {
        if (value > 0xFF) failPattern(kWideChar);
        return value;
    }
    if (value >= 0xD800 && value <= 0xDBFF && rest().size() >= 6 && rest()[0] == '\\' && rest()[1] == 'u') {
        // A high surrogate joins the low one that follows, as UTF-16 writes
        // a character above FFFF.
        const std::size_t mark = position();
        i_ += 2;
        bool four = true;
        for (int k = 0; k < 4; ++k) four = four && hexValue(peek(static_cast<std::size_t>(k))) >= 0;
        if (four) {
            const char32_t low = hexDigits(4);
            if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
        }
        // Without a low surrogate, the scan returns to just after the high one, which is then
        // refused as a lone surrogate.
        rewind(mark);
    }
    if (value >= kSurrogateFirst && value <= kSurrogateLast) failPattern(kSurrogate);
    return value;
}

CodePointSet Scanner::propertyEscape() {
    if (!accept('{')) failPattern(kBadProperty);
    const std::string_view r = rest();
    const std::size_t close = r.find('}');
    // The property name runs up to the first `}`; `\p{}` and a missing `}` are both refused.
    if (close == std::string_view::npos || close == 0) failPattern(kBadProperty);
    CodePointSet set;
    std::string reason;
    if (!unicode::property(r.substr(0, close), set, reason)) throw PatternError(reason);
    rewind(position() + close + 1);
    return set;
}

// Digits are consumed even after the value saturates, so the whole written number is read:
// "99999999999" gives kSaturated.
std::uint32_t Scanner::number() {
    std::uint64_t v = 0;
    while (!atEnd() && isDigit(peek())) {
        v = v * 10 + static_cast<unsigned>(next() - '0');
        if (v > kSaturated) v = kSaturated;
    }
    return static_cast<std::uint32_t>(v);
}

// Checks, without moving, for `{digits}`, `{digits,}` or `{digits,digits}`: `{2}` and `{2,5}`
// pass, while `{L}` and `{,3}` do not.
bool Scanner::braceFollows() const {
    std::size_t k = i_;
    if (k >= p_.size() || p_[k] != '{') return false;
    ++k;
    const auto digits = [&] {
        const std::size_t first = k;
        while (k < p_.size() && isDigit(static_cast<unsigned char>(p_[k]))) ++k;
        return k > first;
    };
    if (!digits()) return false;
    if (k < p_.size() && p_[k] == ',') {
        ++k;
        digits();
    }
    return k < p_.size() && p_[k] == '}';
}

CodePointSet Scanner::classEscape(char letter) const {
    switch (letter) {
        case 's': return unicode_ ? unicode::whiteSpace() : byteCharacters(classes::space());
        case 'w': return unicode_ ? unicode::wordCharacters() : byteCharacters(classes::word());
        default:
            // Unicode mode too: number rules never meet digits of other scripts.
            return byteCharacters(classes::digit());
    }
}

Escape Scanner::escape(bool inBracket) {
    if (atEnd()) failPattern(kTrailingBackslash);
    const char32_t c = nextChar();
    Escape e;
    switch (c) {
        case '0': e.ch = 0; return e;
        case 'f': e.ch = '\f'; return e;
        case 'n': e.ch = '\n'; return e;
        case 'r': e.ch = '\r'; return e;
        case 't': e.ch = '\t'; return e;
        case 'v': e.ch = '\v'; return e;
        case 'b':
            if (inBracket) {
                e.ch = '\b';
                return e;
            }
            e.kind = Escape::WordBoundary;
            return e;
        case 'B': e.kind = Escape::NotWordBoundary; return e;
        case 'd': case 'D':
        case 's': case 'S':
        case 'w': case 'W':
            e.kind = Escape::Class;
            // OR with 0x20 lowercases D, S and W, and the negation is applied at the end of the
            // function.
            e.set = classEscape(static_cast<char>(c | 0x20));
            break;
        case 'p': case 'P':
            if (!unicode_) {
                // \p{L} is a Unicode class elsewhere; here `p` and a brace
                // that is no valid repeat, so say what it was meant to be.
                if (!inBracket && peek() == '{' && !braceFollows()) failPattern(kUnicodeClass);
                e.ch = c;
                return e;
            }
            e.kind = Escape::Class;
            e.set = propertyEscape();
            break;
        case 'c':
            if (atEnd() || !isAsciiLetter(peek())) failPattern(kBadControl);
            // Upper and lower case give the same control byte: for `\cJ` and `\cj` alike, 0x4A &
            // 0x1F and 0x6A & 0x1F are both 0x0A.
            e.ch = next() & 0x1F;
            return e;
        case 'x':
            // Unicode mode: the code point, as in ECMAScript's `u` mode.
            e.ch = hexDigits(2);
            return e;
        case 'u':
            e.ch = unicodeEscape();
            return e;
        default:
            if (c >= '1' && c <= '9') {
                // The first digit is put back, so number() reads the whole decimal: `\12` is a
                // backreference to group 12. `\0` was taken above as NUL.
                rewind(position() - 1);
                e.kind = Escape::Backref;
                e.number = number();
                return e;
            }
            e.ch = c;  // any other character stands for itself
            return e;
    }
    // The uppercase forms are complemented up to maxChar(), so `\P{L}` is every character up to
    // maxChar() outside L.
    if (c == 'D' || c == 'S' || c == 'W' || c == 'P') e.set.invert(maxChar());
    return e;
}

}  // namespace rx
