/*
 * Builds the byte sets of the classic-locale classes from ASCII ranges, and maps [.x.] names to
 * byte values. Each call returns a freshly built ByteSet. lookup accepts names in any case and
 * returns false, leaving out unchanged, for an unknown name.
 */
#include "regex/syntax/byteset.h"

#include <string>

namespace rx::classes {

namespace {

// Both ends are included, as digit's '0'..'9' needs.
ByteSet range(unsigned char lo, unsigned char hi) {
    ByteSet s;
    s.addRange(lo, hi);
    return s;
}

ByteSet alpha() {
    ByteSet s = range('a', 'z');
    s.addRange('A', 'Z');
    return s;
}

ByteSet alnum() {
    ByteSet s = alpha();
    s.addRange('0', '9');
    return s;
}

// Printable ASCII without space, minus letters and digits: '!' and '~' are in, 'a' and '5' are
// not.
ByteSet punct() {
    ByteSet s = range(0x21, 0x7E);
    ByteSet a = alnum();
    ByteSet r;
    for (unsigned c = 0; c < 256; ++c)
        if (s.contains(static_cast<unsigned char>(c)) && !a.contains(static_cast<unsigned char>(c)))
            r.add(static_cast<unsigned char>(c));
    return r;
}

// Indexed by byte value 0..127.
const char* const collatingNames[128] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "alert", "backspace", "tab", "newline",
    "vertical-tab", "form-feed", "carriage-return", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4",
    "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "IS4", "IS3", "IS2", "IS1", "space",
    "exclamation-mark", "quotation-mark", "number-sign", "dollar-sign", "percent-sign", "ampersand",
    "apostrophe", "left-parenthesis", "right-parenthesis", "asterisk", "plus-sign", "comma",
    "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less-than-sign", "equals-sign", "greater-than-sign",
    "question-mark", "commercial-at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
    "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "left-square-bracket",
    "backslash", "right-square-bracket", "circumflex", "underscore", "grave-accent", "a", "b",
    "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u",
    "v", "w", "x", "y", "z", "left-curly-bracket", "vertical-line", "right-curly-bracket", "tilde",
    "DEL"};

}  // namespace

// Only the ASCII digits; no byte above 0x7F is a digit here.
ByteSet digit() { return range('0', '9'); }

// 0x09..0x0D covers tab, newline, vertical tab, form feed and carriage return.
ByteSet space() {
    ByteSet s = range(0x09, 0x0D);
    s.add(' ');
    return s;
}

ByteSet word() {
    ByteSet s = alnum();
    s.add('_');
    return s;
}

// Every byte but \n and \r, bytes above 0x7F included.
ByteSet dot() {
    ByteSet r;
    for (unsigned c = 0; c < 256; ++c)
        if (c != '\n' && c != '\r') r.add(static_cast<unsigned char>(c));
    return r;
}

bool lookup(std::string_view name, ByteSet& out) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The single letters d, w and s are accepted as names too, but w has no long form here.
    if (lower == "d" || lower == "digit") out = digit();
    else if (lower == "w") out = word();
    else if (lower == "s" || lower == "space") out = space();
    else if (lower == "alnum") out = alnum();
    else if (lower == "alpha") out = alpha();
    else if (lower == "blank") {
        out = ByteSet();
        out.add(' ');
        out.add('\t');
    } else if (lower == "cntrl") {
        // Control bytes 0x00..0x1F plus DEL (0x7F).
        out = range(0x00, 0x1F);
        out.add(0x7F);
    } else if (lower == "graph") out = range(0x21, 0x7E);
    else if (lower == "lower") out = range('a', 'z');
    else if (lower == "print") out = range(0x20, 0x7E);
    else if (lower == "punct") out = punct();
    else if (lower == "upper") out = range('A', 'Z');
    else if (lower == "xdigit") {
        out = digit();
        out.addRange('a', 'f');
        out.addRange('A', 'F');
    } else return false;
    return true;
}

// The comparison is exact and case-sensitive, so "A" gives 65 and "a" gives 97; -1 when no name
// matches.
int collatingElement(std::string_view name) {
    for (int i = 0; i < 128; ++i)
        if (name == collatingNames[i]) return i;
    return -1;
}

}  // namespace rx::classes
