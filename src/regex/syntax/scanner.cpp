#include "regex/syntax/scanner.h"

#include "regex/error.h"

namespace rx {

namespace {

constexpr const char* kTrailingBackslash = "zpětné lomítko na konci výrazu";
constexpr const char* kBadControl = "za \\c musí následovat písmeno";
constexpr const char* kBadHex = "neúplný zápis znaku \\x nebo \\u";
constexpr const char* kWideChar = "znak zapsaný \\u nad 00FF se nevejde do jednoho bajtu";
constexpr const char* kUnicodeClass = "třídy znaků Unicode jako \\p{L} nejsou podporovány, výraz pracuje s bajty";

int hexValue(unsigned char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::uint32_t kSaturated = 0xFFFFFFFFu;

}  // namespace

void failPattern(const char* reason) { throw PatternError(reason); }

std::uint32_t Scanner::number() {
    std::uint64_t v = 0;
    while (!atEnd() && isDigit(peek())) {
        v = v * 10 + static_cast<unsigned>(next() - '0');
        if (v > kSaturated) v = kSaturated;
    }
    return static_cast<std::uint32_t>(v);
}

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

Escape Scanner::escape(bool inBracket) {
    if (atEnd()) failPattern(kTrailingBackslash);
    const unsigned char c = next();
    Escape e;
    switch (c) {
        case '0': e.byte = 0; return e;
        case 'f': e.byte = '\f'; return e;
        case 'n': e.byte = '\n'; return e;
        case 'r': e.byte = '\r'; return e;
        case 't': e.byte = '\t'; return e;
        case 'v': e.byte = '\v'; return e;
        case 'b':
            if (inBracket) {
                e.byte = '\b';
                return e;
            }
            e.kind = Escape::WordBoundary;
            return e;
        case 'B': e.kind = Escape::NotWordBoundary; return e;
        case 'd': case 'D': e.kind = Escape::Class; e.set = classes::digit(); break;
        case 's': case 'S': e.kind = Escape::Class; e.set = classes::space(); break;
        case 'w': case 'W': e.kind = Escape::Class; e.set = classes::word(); break;
        case 'c':
            if (atEnd() || !isAsciiLetter(peek())) failPattern(kBadControl);
            e.byte = static_cast<unsigned char>(next() & 0x1F);
            return e;
        case 'x':
        case 'u': {
            const int digits = c == 'x' ? 2 : 4;
            unsigned value = 0;
            for (int k = 0; k < digits; ++k) {
                if (atEnd()) failPattern(kBadHex);
                const int h = hexValue(peek());
                if (h < 0) failPattern(kBadHex);
                value = value * 16 + static_cast<unsigned>(h);
                next();
            }
            if (value > 0xFF) failPattern(kWideChar);
            e.byte = static_cast<unsigned char>(value);
            return e;
        }
        default:
            if (c >= '1' && c <= '9') {
                rewind(position() - 1);
                e.kind = Escape::Backref;
                e.number = number();
                return e;
            }
            // \p{L} is a Unicode class elsewhere; here `p` and a brace
            // that is no valid repeat, so say what it was meant to be.
            if (!inBracket && (c == 'p' || c == 'P') && peek() == '{' && !braceFollows())
                failPattern(kUnicodeClass);
            e.byte = c;  // any other byte stands for itself
            return e;
    }
    if (c == 'D' || c == 'S' || c == 'W') e.set.invert();
    return e;
}

}  // namespace rx
