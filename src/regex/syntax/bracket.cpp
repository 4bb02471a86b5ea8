/*
 * Parses a bracket expression token by token into a CodePointSet. The last single character read
 * (last_, lastChar_) is held back until the next token shows whether a dash makes it a range
 * start. token() reads one item from the Scanner and hands [: :], [= =] and [. .] to namedToken.
 * addChar and addClass first add any held character to set_, and addRange adds a whole range.
 * After the closing bracket, case folding widens the set, and only then does negation complement
 * it up to the scanner's largest character.
 */
#include "regex/syntax/bracket.h"

#include <string_view>

#include "regex/unicode/case_fold.h"

namespace rx {

namespace {

constexpr const char* kOpenBracket = "neuzavřená hranatá závorka";
constexpr const char* kBadRange = "neplatný rozsah znaků";
constexpr const char* kBadClass = "neznámá třída znaků v [: :]";
constexpr const char* kBadCollate = "neznámý název znaku v [. .] nebo [= =]";
constexpr const char* kBadInBracket = "v hranatých závorkách nelze použít \\B ani zpětný odkaz";

}  // namespace

CodePointSet BracketParser::parse() {
    const bool negate = in_.accept('^');
    Token t = token();
    // A dash first is an ordinary character that may start a range.
    if (t.kind == Token::Char || t.kind == Token::Dash) {
        last_ = Char;
        lastChar_ = t.kind == Token::Dash ? '-' : t.ch;
        t = token();
    }
    while (t.kind != Token::End) {
        if (t.kind == Token::Char || t.kind == Token::Collating) {
            addChar(t.ch);
        } else if (t.kind == Token::Class) {
            addClass(t.set);
        } else {  // a dash
            const std::size_t mark = in_.position();
            const Token next = token();
            // A dash right before the closing bracket is literal, as in [a-].
            if (next.kind == Token::End) {
                addChar('-');
                break;
            }
            // A class cannot start a range: [\d-z] fails.
            if (last_ == Class) failPattern(kBadRange);
            if (last_ == Char) {
                addRange(next);
            } else {
                in_.rewind(mark);  // the token after the dash is read again on its own
                addChar('-');
            }
        }
        t = token();
    }
    // Adds the character still held back when the bracket closed.
    if (last_ == Char) set_.add(lastChar_);
    if (caseless_) unicode::addCaseEquivalents(set_);
    if (negate) set_.invert(in_.maxChar());
    return set_;
}

void BracketParser::addChar(char32_t c) {
    if (last_ == Char) set_.add(lastChar_);
    last_ = Char;
    lastChar_ = c;
}

void BracketParser::addClass(const CodePointSet& s) {
    if (last_ == Char) set_.add(lastChar_);
    last_ = Class;
    set_.add(s);
}

void BracketParser::addRange(const Token& next) {
    // A range may end in a character or a dash, but not in a class or a [.x.] element.
    if (next.kind != Token::Char && next.kind != Token::Dash) failPattern(kBadRange);
    const char32_t hi = next.kind == Token::Dash ? '-' : next.ch;
    // A reversed range such as [z-a] fails; [a-a] gives one character.
    if (lastChar_ > hi) failPattern(kBadRange);
    set_.add(lastChar_, hi);
    // None stops a following dash from starting a range at this range's end.
    last_ = None;
}

// [:name:], [=x=] or [.x.] after the opening "[" and its kind byte.
BracketParser::Token BracketParser::namedToken(char kind) {
    const std::string_view rest = in_.rest();
    const std::size_t close = rest.find(kind);
    // The kind byte must be followed by ']'. For "[:alpha:]" the rest is "alpha:]…", close is 5
    // and rest[6] is ']', so the name is "alpha" and reading resumes 7 bytes on.
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ']')
        failPattern(kind == ':' ? kBadClass : kBadCollate);
    const std::string_view name = rest.substr(0, close);
    in_.rewind(in_.position() + close + 2);
    Token t;
    if (kind == ':') {
        t.kind = Token::Class;
        // OR with 0x20 lowers an ASCII letter, so [:W:] takes the same Unicode \w as [:w:]; a
        // longer name gives 0 and goes to the byte table.
        const char letter = name.size() == 1 ? static_cast<char>(name[0] | 0x20) : 0;
        if (in_.unicode() && (letter == 'w' || letter == 's' || letter == 'd')) {
            // The same classes as the escapes, whose Unicode forms they take.
            t.set = in_.classEscape(letter);
            return t;
        }
        ByteSet bytes;
        // lookup ignores the case of the name.
        if (!classes::lookup(name, bytes)) failPattern(kBadClass);
        t.set = byteCharacters(bytes);
        return t;
    }
    // The element is the byte value, 0 to 127.
    const int element = classes::collatingElement(name);
    if (element < 0) failPattern(kBadCollate);
    t.ch = static_cast<char32_t>(element);
    t.kind = Token::Collating;
    if (kind == '=') {
        // An equivalence class: the letter in either case.
        t.kind = Token::Class;
        t.set.add(t.ch);
        // For an ASCII letter, c|0x20 and c&~0x20 are its lower and upper forms, so [=a=] holds
        // both a and A.
        if (isAsciiLetter(static_cast<unsigned char>(t.ch))) {
            t.set.add(t.ch | 0x20);
            t.set.add(t.ch & ~char32_t{0x20});
        }
    }
    return t;
}

BracketParser::Token BracketParser::token() {
    // Running out of pattern before ']' means the bracket was never closed.
    if (in_.atEnd()) failPattern(kOpenBracket);
    const char32_t c = in_.nextChar();
    Token t;
    t.ch = c;
    if (c == ']') {
        t.kind = Token::End;
    } else if (c == '-') {
        t.kind = Token::Dash;
    } else if (c == '[') {
        if (in_.atEnd()) failPattern(kOpenBracket);
        const char kind = static_cast<char>(in_.peek());
        if (kind == ':' || kind == '=' || kind == '.') {
            in_.next();
            return namedToken(kind);
        }
    } else if (c == '\\') {
        const Escape e = in_.escape(true);
        if (e.kind == Escape::Char) {
            t.ch = e.ch;
        } else if (e.kind == Escape::Class) {
            t.kind = Token::Class;
            t.set = e.set;
        } else {
            failPattern(kBadInBracket);
        }
    }
    return t;
}

}  // namespace rx
