#include "regex/syntax/bracket.h"

#include <string_view>

namespace rx {

namespace {

constexpr const char* kOpenBracket = "neuzavřená hranatá závorka";
constexpr const char* kBadRange = "neplatný rozsah znaků";
constexpr const char* kBadClass = "neznámá třída znaků v [: :]";
constexpr const char* kBadCollate = "neznámý název znaku v [. .] nebo [= =]";
constexpr const char* kBadInBracket = "v hranatých závorkách nelze použít \\B ani zpětný odkaz";

}  // namespace

ByteSet BracketParser::parse() {
    const bool negate = in_.accept('^');
    Token t = token();
    // A dash first is an ordinary byte that may start a range.
    if (t.kind == Token::Char || t.kind == Token::Dash) {
        last_ = Char;
        lastByte_ = t.kind == Token::Dash ? '-' : t.byte;
        t = token();
    }
    while (t.kind != Token::End) {
        if (t.kind == Token::Char || t.kind == Token::Collating) {
            addChar(t.byte);
        } else if (t.kind == Token::Class) {
            addClass(t.set);
        } else {  // a dash
            const std::size_t mark = in_.position();
            const Token next = token();
            if (next.kind == Token::End) {
                addChar('-');
                break;
            }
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
    if (last_ == Char) set_.add(lastByte_);
    if (negate) set_.invert();
    return set_;
}

void BracketParser::addChar(unsigned char b) {
    if (last_ == Char) set_.add(lastByte_);
    last_ = Char;
    lastByte_ = b;
}

void BracketParser::addClass(const ByteSet& s) {
    if (last_ == Char) set_.add(lastByte_);
    last_ = Class;
    set_.addSet(s);
}

void BracketParser::addRange(const Token& next) {
    if (next.kind != Token::Char && next.kind != Token::Dash) failPattern(kBadRange);
    const unsigned char hi = next.kind == Token::Dash ? '-' : next.byte;
    if (lastByte_ > hi) failPattern(kBadRange);
    set_.addRange(lastByte_, hi);
    last_ = None;
}

// [:name:], [=x=] or [.x.] after the opening "[" and its kind byte.
BracketParser::Token BracketParser::namedToken(char kind) {
    const std::string_view rest = in_.rest();
    const std::size_t close = rest.find(kind);
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ']')
        failPattern(kind == ':' ? kBadClass : kBadCollate);
    const std::string_view name = rest.substr(0, close);
    in_.rewind(in_.position() + close + 2);
    Token t;
    if (kind == ':') {
        t.kind = Token::Class;
        if (!classes::lookup(name, t.set)) failPattern(kBadClass);
        return t;
    }
    const int element = classes::collatingElement(name);
    if (element < 0) failPattern(kBadCollate);
    t.byte = static_cast<unsigned char>(element);
    t.kind = Token::Collating;
    if (kind == '=') {
        // An equivalence class: the letter in either case.
        t.kind = Token::Class;
        t.set.add(t.byte);
        if (isAsciiLetter(t.byte)) {
            t.set.add(static_cast<unsigned char>(t.byte | 0x20));
            t.set.add(static_cast<unsigned char>(t.byte & ~0x20));
        }
    }
    return t;
}

BracketParser::Token BracketParser::token() {
    if (in_.atEnd()) failPattern(kOpenBracket);
    const unsigned char c = in_.next();
    Token t;
    t.byte = c;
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
            t.byte = e.byte;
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
