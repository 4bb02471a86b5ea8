#include "regex/syntax/parser.h"

#include <string>

#include "regex/error.h"

namespace rx {

namespace {

// Why a pattern is refused, in the words the user reads.
constexpr const char* kOpenParen = "neuzavřená kulatá závorka";
constexpr const char* kCloseParen = "uzavírací kulatá závorka bez otevírací";
constexpr const char* kBadGroup = "neznámý druh skupiny (?… (povoleny jsou jen (?:, (?= a (?!)";
constexpr const char* kLookbehind = "pohled zpět (?<= ) a (?<! ) není podporován";
constexpr const char* kNamedGroup = "pojmenované skupiny (?<jméno> ) nejsou podporovány, použijte ( ) a $1";
constexpr const char* kModifiers =
    "přepínače jako (?i) nejsou podporovány, obě velikosti písmen zapište třídou, např. [aA]";
constexpr const char* kUnicodeClass = "třídy znaků Unicode jako \\p{L} nejsou podporovány, výraz pracuje s bajty";
constexpr const char* kNothingToRepeat = "opakování nemá co opakovat";
constexpr const char* kAssertionRepeat = "kotvu, \\b, \\B ani (?= ) či (?! ) nelze opakovat";
constexpr const char* kBadBrace = "neplatné opakování ve složených závorkách";
constexpr const char* kBraceOrder = "v opakování {m,n} je m větší než n";
constexpr const char* kRepeatTooLarge = "příliš velký počet opakování (nejvýše 1000000)";
constexpr const char* kTrailingBackslash = "zpětné lomítko na konci výrazu";
constexpr const char* kBadControl = "za \\c musí následovat písmeno";
constexpr const char* kBadHex = "neúplný zápis znaku \\x nebo \\u";
constexpr const char* kWideChar = "znak zapsaný \\u nad 00FF se nevejde do jednoho bajtu";
constexpr const char* kBackrefMissing = "zpětný odkaz na skupinu, která před ním nezačíná";
constexpr const char* kBackrefOpen = "zpětný odkaz uvnitř skupiny, na kterou odkazuje";
constexpr const char* kOpenBracket = "neuzavřená hranatá závorka";
constexpr const char* kBadRange = "neplatný rozsah znaků";
constexpr const char* kBadClass = "neznámá třída znaků v [: :]";
constexpr const char* kBadCollate = "neznámý název znaku v [. .] nebo [= =]";
constexpr const char* kBadInBracket = "v hranatých závorkách nelze použít \\B ani zpětný odkaz";

[[noreturn]] void fail(const char* reason) { throw PatternError(reason); }

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexValue(unsigned char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape after a backslash, as far as it is the same in and out of
// brackets. Assertions and backreferences are left to the caller.
struct Escape {
    enum Kind { Char, Class, WordBoundary, NotWordBoundary, Backref } kind = Char;
    unsigned char byte = 0;
    ByteSet set;
    std::uint32_t number = 0;  // Backref; saturates, and is then refused as unknown
};

class Parser {
public:
    explicit Parser(std::string_view p) : p_(p) {}

    Ast run() {
        frames_.push_back(Frame{Frame::Top, 0, 0, 0, false});
        while (i_ < p_.size()) step();
        if (frames_.size() > 1) fail(kOpenParen);
        ast_.root = closeAlternatives(frames_.back());
        return std::move(ast_);
    }

private:
    struct Frame {
        enum Kind { Top, Capture, NonCapture, LookAhead, NegativeLookAhead } kind;
        std::uint32_t group;
        std::size_t termBase;
        std::size_t altBase;
        bool quantifiable;  // the last term of the current alternative is an atom
    };

    void step() {
        const unsigned char c = static_cast<unsigned char>(p_[i_++]);
        switch (c) {
            case '|':
                finishAlternative(frames_.back());
                frames_.back().quantifiable = false;
                break;
            case '(':
                openGroup();
                break;
            case ')':
                closeGroup();
                break;
            case '[':
                atom(setNode(parseBracket()));
                break;
            case '{':
                countedRepeat();
                break;
            case '*':
                repeat(RepeatForm::Star, 0, kUnbounded);
                break;
            case '+':
                repeat(RepeatForm::Plus, 1, kUnbounded);
                break;
            case '?':
                repeat(RepeatForm::Optional, 0, 1);
                break;
            case '^':
                assertion(NodeKind::LineBegin);
                break;
            case '$':
                assertion(NodeKind::LineEnd);
                break;
            case '.':
                atom(setNode(classes::dot()));
                break;
            case '\\':
                escapeOutsideBracket();
                break;
            default:  // `]`, `}` and NUL are ordinary here
                atom(byteNode(c));
                break;
        }
    }

    // ---- building nodes

    std::uint32_t addNode(const Node& n) {
        ast_.nodes.push_back(n);
        return static_cast<std::uint32_t>(ast_.nodes.size() - 1);
    }

    std::uint32_t byteNode(unsigned char c) {
        Node n;
        n.kind = NodeKind::Byte;
        n.a = c;
        return addNode(n);
    }

    std::uint32_t setNode(const ByteSet& s) {
        Node n;
        n.kind = NodeKind::Set;
        n.a = static_cast<std::uint32_t>(ast_.sets.size());
        ast_.sets.push_back(s);
        return addNode(n);
    }

    std::uint32_t listNode(NodeKind kind, std::vector<std::uint32_t>& stack, std::size_t base) {
        const std::size_t count = stack.size() - base;
        if (count == 1) {
            const std::uint32_t only = stack.back();
            stack.pop_back();
            return only;
        }
        Node n;
        n.kind = count == 0 ? NodeKind::Empty : kind;
        n.firstKid = static_cast<std::uint32_t>(ast_.kids.size());
        n.kidCount = static_cast<std::uint32_t>(count);
        ast_.kids.insert(ast_.kids.end(), stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
        stack.resize(base);
        return addNode(n);
    }

    std::uint32_t wrap(NodeKind kind, std::uint32_t kid) {
        Node n;
        n.kind = kind;
        n.firstKid = static_cast<std::uint32_t>(ast_.kids.size());
        n.kidCount = 1;
        ast_.kids.push_back(kid);
        return addNode(n);
    }

    void atom(std::uint32_t node) {
        terms_.push_back(node);
        frames_.back().quantifiable = true;
    }

    void assertion(NodeKind kind) {
        Node n;
        n.kind = kind;
        terms_.push_back(addNode(n));
        frames_.back().quantifiable = false;
    }

    void finishAlternative(Frame& f) { alts_.push_back(listNode(NodeKind::Concat, terms_, f.termBase)); }

    std::uint32_t closeAlternatives(Frame& f) {
        finishAlternative(f);
        return listNode(NodeKind::Alternate, alts_, f.altBase);
    }

    // ---- groups

    void openGroup() {
        Frame f{Frame::Capture, 0, terms_.size(), alts_.size(), false};
        if (i_ < p_.size() && p_[i_] == '?') {
            ++i_;
            if (i_ >= p_.size()) fail(kBadGroup);
            switch (p_[i_++]) {
                case ':': f.kind = Frame::NonCapture; break;
                case '=': f.kind = Frame::LookAhead; break;
                case '!': f.kind = Frame::NegativeLookAhead; break;
                default: fail(unsupportedGroup(i_ - 1));
            }
        } else {
            f.group = ++ast_.groupCount;
            open_.resize(f.group + 1, false);
            open_[f.group] = true;
        }
        frames_.push_back(f);
    }

    // Why `(?` followed by the byte at `at` is refused: the forms users bring
    // from other pattern languages are named.
    const char* unsupportedGroup(std::size_t at) const {
        const char c = p_[at];
        if (c == '<') {
            const char d = at + 1 < p_.size() ? p_[at + 1] : '\0';
            return d == '=' || d == '!' ? kLookbehind : kNamedGroup;
        }
        if (c == '-' || isAsciiLetter(static_cast<unsigned char>(c))) return kModifiers;
        return kBadGroup;
    }

    void closeGroup() {
        if (frames_.size() == 1) fail(kCloseParen);
        Frame f = frames_.back();
        const std::uint32_t body = closeAlternatives(f);
        frames_.pop_back();
        switch (f.kind) {
            case Frame::Capture: {
                const std::uint32_t g = wrap(NodeKind::Group, body);
                ast_.nodes[g].a = f.group;
                open_[f.group] = false;
                atom(g);
                break;
            }
            case Frame::NonCapture:
                atom(body);
                break;
            case Frame::LookAhead:
            case Frame::NegativeLookAhead: {
                const std::uint32_t l = wrap(NodeKind::Lookahead, body);
                ast_.nodes[l].negative = f.kind == Frame::NegativeLookAhead;
                ast_.hasLookaheads = true;
                terms_.push_back(l);
                frames_.back().quantifiable = false;
                break;
            }
            case Frame::Top:
                break;
        }
    }

    // ---- repeats

    void repeat(RepeatForm form, std::uint32_t min, std::uint32_t max) {
        Frame& f = frames_.back();
        if (!f.quantifiable) fail(terms_.size() == f.termBase ? kNothingToRepeat : kAssertionRepeat);
        bool greedy = true;
        if (i_ < p_.size() && p_[i_] == '?') {
            greedy = false;
            ++i_;
        }
        const std::uint32_t r = wrap(NodeKind::Repeat, terms_.back());
        Node& n = ast_.nodes[r];
        n.form = form;
        n.greedy = greedy;
        n.a = min;
        n.b = max;
        terms_.back() = r;
    }

    // Digits of a count; saturates far above any count that is accepted.
    std::uint32_t number() {
        std::uint64_t v = 0;
        while (i_ < p_.size() && isDigit(static_cast<unsigned char>(p_[i_]))) {
            v = v * 10 + static_cast<unsigned>(p_[i_++] - '0');
            if (v > kUnbounded) v = kUnbounded;
        }
        return static_cast<std::uint32_t>(v);
    }

    // Whether a well-formed {m}, {m,} or {m,n} starts at `at`.
    bool validBrace(std::size_t at) const {
        std::size_t k = at + 1;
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

    void countedRepeat() {
        Frame& f = frames_.back();
        if (!f.quantifiable) fail(terms_.size() == f.termBase ? kNothingToRepeat : kAssertionRepeat);
        if (i_ >= p_.size() || !isDigit(static_cast<unsigned char>(p_[i_]))) fail(kBadBrace);
        const std::uint32_t min = number();
        std::uint32_t max = min;
        if (i_ < p_.size() && p_[i_] == ',') {
            ++i_;
            max = (i_ < p_.size() && isDigit(static_cast<unsigned char>(p_[i_]))) ? number() : kUnbounded;
            if (max == kUnbounded && i_ > 0 && isDigit(static_cast<unsigned char>(p_[i_ - 1])))
                fail(kRepeatTooLarge);  // a written number that saturated
        }
        if (i_ >= p_.size() || p_[i_] != '}') fail(kBadBrace);
        ++i_;
        if (min > kMaxRepeatCount || (max != kUnbounded && max > kMaxRepeatCount)) fail(kRepeatTooLarge);
        if (max < min) fail(kBraceOrder);
        repeat(RepeatForm::Counted, min, max);
    }

    // ---- escapes

    Escape escape(bool inBracket) {
        if (i_ >= p_.size()) fail(kTrailingBackslash);
        const unsigned char c = static_cast<unsigned char>(p_[i_++]);
        Escape e;
        e.kind = Escape::Char;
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
                if (i_ >= p_.size() || !isAsciiLetter(static_cast<unsigned char>(p_[i_]))) fail(kBadControl);
                e.byte = static_cast<unsigned char>(p_[i_++] & 0x1F);
                return e;
            case 'x':
            case 'u': {
                const int digits = c == 'x' ? 2 : 4;
                unsigned value = 0;
                for (int k = 0; k < digits; ++k) {
                    if (i_ >= p_.size()) fail(kBadHex);
                    const int h = hexValue(static_cast<unsigned char>(p_[i_]));
                    if (h < 0) fail(kBadHex);
                    value = value * 16 + static_cast<unsigned>(h);
                    ++i_;
                }
                if (value > 0xFF) fail(kWideChar);
                e.byte = static_cast<unsigned char>(value);
                return e;
            }
            default:
                if (c >= '1' && c <= '9') {
                    --i_;
                    e.kind = Escape::Backref;
                    e.number = number();
                    return e;
                }
                // \p{L} is a Unicode class elsewhere; here `p` and a brace
                // that is no valid repeat, so say what it was meant to be.
                if (!inBracket && (c == 'p' || c == 'P') && i_ < p_.size() && p_[i_] == '{' && !validBrace(i_))
                    fail(kUnicodeClass);
                e.byte = c;  // any other byte stands for itself
                return e;
        }
        if (c == 'D' || c == 'S' || c == 'W') e.set.invert();
        return e;
    }

    void escapeOutsideBracket() {
        const Escape e = escape(false);
        switch (e.kind) {
            case Escape::Char: atom(byteNode(e.byte)); break;
            case Escape::Class: atom(setNode(e.set)); break;
            case Escape::WordBoundary: assertion(NodeKind::WordBoundary); break;
            case Escape::NotWordBoundary: assertion(NodeKind::NotWordBoundary); break;
            case Escape::Backref: {
                if (e.number > ast_.groupCount) fail(kBackrefMissing);
                if (open_[e.number]) fail(kBackrefOpen);
                Node n;
                n.kind = NodeKind::Backref;
                n.a = e.number;
                ast_.hasBackrefs = true;
                atom(addNode(n));
                break;
            }
        }
    }

    // ---- bracket expressions

    struct BracketToken {
        // Collating is a [.x.] element: a byte like Char, but no range may end in it.
        enum Kind { End, Dash, Char, Collating, Class } kind = Char;
        unsigned char byte = 0;
        ByteSet set;
    };

    // [:name:], [=x=] or [.x.] after the opening "[" and its kind byte.
    std::string_view className(char kind) {
        const std::size_t start = i_;
        while (i_ < p_.size() && p_[i_] != kind) ++i_;
        if (i_ + 1 >= p_.size() || p_[i_ + 1] != ']') fail(kind == ':' ? kBadClass : kBadCollate);
        std::string_view name = p_.substr(start, i_ - start);
        i_ += 2;
        return name;
    }

    BracketToken bracketToken() {
        if (i_ >= p_.size()) fail(kOpenBracket);
        const unsigned char c = static_cast<unsigned char>(p_[i_++]);
        BracketToken t;
        t.kind = BracketToken::Char;
        t.byte = c;
        if (c == ']') {
            t.kind = BracketToken::End;
        } else if (c == '-') {
            t.kind = BracketToken::Dash;
        } else if (c == '[') {
            if (i_ >= p_.size()) fail(kOpenBracket);
            const char kind = p_[i_];
            if (kind == ':' || kind == '=' || kind == '.') {
                ++i_;
                std::string_view name = className(kind);
                if (kind == ':') {
                    t.kind = BracketToken::Class;
                    if (!classes::lookup(name, t.set)) fail(kBadClass);
                } else {
                    const int element = classes::collatingElement(name);
                    if (element < 0) fail(kBadCollate);
                    t.byte = static_cast<unsigned char>(element);
                    t.kind = BracketToken::Collating;
                    if (kind == '=') {
                        // An equivalence class: the letter in either case.
                        t.kind = BracketToken::Class;
                        t.set.add(t.byte);
                        if (isAsciiLetter(t.byte)) {
                            t.set.add(static_cast<unsigned char>(t.byte | 0x20));
                            t.set.add(static_cast<unsigned char>(t.byte & ~0x20));
                        }
                    }
                }
            }
        } else if (c == '\\') {
            const Escape e = escape(true);
            if (e.kind == Escape::Char) {
                t.byte = e.byte;
            } else if (e.kind == Escape::Class) {
                t.kind = BracketToken::Class;
                t.set = e.set;
            } else {
                fail(kBadInBracket);
            }
        }
        return t;
    }

    ByteSet parseBracket() {
        bool negate = false;
        if (i_ < p_.size() && p_[i_] == '^') {
            negate = true;
            ++i_;
        }
        ByteSet set;
        enum { None, Char, Class } last = None;
        unsigned char lastByte = 0;
        auto pushChar = [&](unsigned char b) {
            if (last == Char) set.add(lastByte);
            last = Char;
            lastByte = b;
        };
        auto pushClass = [&](const ByteSet& s) {
            if (last == Char) set.add(lastByte);
            last = Class;
            set.addSet(s);
        };

        BracketToken t = bracketToken();
        // A dash first is an ordinary byte that may start a range.
        if (t.kind == BracketToken::Char || t.kind == BracketToken::Dash) {
            last = Char;
            lastByte = t.kind == BracketToken::Dash ? '-' : t.byte;
            t = bracketToken();
        }
        while (t.kind != BracketToken::End) {
            if (t.kind == BracketToken::Char || t.kind == BracketToken::Collating) {
                pushChar(t.byte);
            } else if (t.kind == BracketToken::Class) {
                pushClass(t.set);
            } else {  // a dash
                const std::size_t mark = i_;
                const BracketToken next = bracketToken();
                if (next.kind == BracketToken::End) {
                    pushChar('-');
                    break;
                }
                if (last == Class) fail(kBadRange);
                if (last == Char) {
                    if (next.kind != BracketToken::Char && next.kind != BracketToken::Dash) fail(kBadRange);
                    const unsigned char hi = next.kind == BracketToken::Dash ? '-' : next.byte;
                    if (lastByte > hi) fail(kBadRange);
                    set.addRange(lastByte, hi);
                    last = None;
                } else {
                    i_ = mark;  // the token after the dash is read again on its own
                    pushChar('-');
                }
            }
            t = bracketToken();
        }
        if (last == Char) set.add(lastByte);
        if (negate) set.invert();
        return set;
    }

    std::string_view p_;
    std::size_t i_ = 0;
    Ast ast_;
    std::vector<Frame> frames_;
    std::vector<std::uint32_t> terms_;
    std::vector<std::uint32_t> alts_;
    std::vector<bool> open_ = {false};
};

}  // namespace

Ast parse(std::string_view pattern) { return Parser(pattern).run(); }

}  // namespace rx
