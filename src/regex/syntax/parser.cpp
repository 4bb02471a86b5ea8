#include "regex/syntax/parser.h"

#include <string>

#include "regex/error.h"
#include "regex/syntax/bracket.h"
#include "regex/syntax/rewrite.h"
#include "regex/syntax/scanner.h"
#include "regex/syntax/utf8.h"
#include "regex/unicode/case_fold.h"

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
constexpr const char* kNothingToRepeat = "opakování nemá co opakovat";
constexpr const char* kAssertionRepeat = "kotvu, \\b, \\B ani (?= ) či (?! ) nelze opakovat";
constexpr const char* kBadBrace = "neplatné opakování ve složených závorkách";
constexpr const char* kBraceOrder = "v opakování {m,n} je m větší než n";
constexpr const char* kRepeatTooLarge = "příliš velký počet opakování (nejvýše 1000000)";
constexpr const char* kBackrefMissing = "zpětný odkaz na skupinu, která před ním nezačíná";
constexpr const char* kBackrefOpen = "zpětný odkaz uvnitř skupiny, na kterou odkazuje";
// Unicode mode only.
constexpr const char* kModifierPlace =
    "přepínač (?i) smí stát jen na začátku výrazu, jinde použijte skupinu (?i: )";
constexpr const char* kModifierKind = "v režimu Unicode je podporován jen přepínač i: (?i), (?i: ) a (?-i: )";
constexpr const char* kModifierSyntax = "neplatný zápis přepínačů, např. (?i: ) nebo (?-i: )";

[[noreturn]] void fail(const char* reason) { failPattern(reason); }

class Parser {
public:
    Parser(std::string_view p, const SyntaxOptions& options) : in_(p, options.unicode) {
        ast_.unicode = options.unicode;
        // A byte of the pattern makes about one node, and a node is the
        // kid of one other: room for that at once, rather than copies of a
        // growing arena (a list of 10 000 words is 100 000 nodes, and each
        // doubling touches fresh memory).
        ast_.nodes.reserve(p.size() + 1);
        ast_.kids.reserve(p.size());
        if (!options.unicode) return;
        const std::size_t bad = utf8::firstInvalid(p);
        if (bad != utf8::npos)
            throw PatternError("výraz není platné UTF-8 (bajt " + std::to_string(bad + 1) + ")");
    }

    Ast run() {
        frames_.push_back(Frame{Frame::Top, 0, 0, 0, false, false});
        while (!in_.atEnd()) step();
        if (frames_.size() > 1) fail(kOpenParen);
        ast_.root = closeAlternatives(frames_.back());
        if (ast_.unicode && lengthOf(ast_, ast_.root).min == 0) guardCharacterStart();
        return std::move(ast_);
    }

private:
    struct Frame {
        enum Kind { Top, Capture, NonCapture, LookAhead, NegativeLookAhead } kind;
        std::uint32_t group;
        std::size_t termBase;
        std::size_t altBase;
        bool quantifiable;  // the last term of the current alternative is an atom
        bool outerCaseless;  // whether (?i) holds outside the group
    };

    void step() {
        const char32_t c = in_.nextChar();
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
                atom(classNode(BracketParser(in_, caseless_).parse()));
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
                assertion(NodeKind::TextBegin);
                break;
            case '$':
                assertion(NodeKind::TextEnd);
                break;
            case '.':
                atom(in_.unicode() ? classNode(unicodeDot()) : setNode(classes::dot()));
                break;
            case '\\':
                escapeOutsideBracket();
                break;
            default:  // `]`, `}` and NUL are ordinary here
                atom(literal(c));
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
        n.value = c;
        return addNode(n);
    }

    std::uint32_t setNode(const ByteSet& s) {
        Node n;
        n.kind = NodeKind::Set;
        n.value = static_cast<std::uint32_t>(ast_.sets.size());
        ast_.sets.push_back(s);
        return addNode(n);
    }

    // One character written in the pattern.
    std::uint32_t literal(char32_t c) {
        if (!in_.unicode()) return byteNode(static_cast<unsigned char>(c));
        if (caseless_) {
            CodePointSet alike(c, c);
            unicode::addCaseEquivalents(alike);
            if (alike.size() > 1) return classNode(alike);
        }
        if (c < 0x80) return byteNode(static_cast<unsigned char>(c));
        // Its bytes in a row, as a literal string of the pattern is.
        char bytes[4];
        const int n = utf8::encode(c, bytes);
        for (int k = 0; k < n; ++k) terms_.push_back(byteNode(static_cast<unsigned char>(bytes[k])));
        return listNode(NodeKind::Concat, terms_, terms_.size() - static_cast<std::size_t>(n));
    }

    // One character from a set: in byte mode a byte set; in Unicode mode a
    // byte set where the set is ASCII, the bytes of the one member where it
    // has one, and a Chars node otherwise.
    std::uint32_t classNode(CodePointSet set) {
        if (!in_.unicode()) return setNode(bytesOf(set));
        set.remove(kSurrogateFirst, kSurrogateLast);
        if (set.empty() || set.max() < 0x80) return setNode(bytesOf(set));
        if (set.size() == 1) return literal(set.min());
        Node n;
        n.kind = NodeKind::Chars;
        n.value = static_cast<std::uint32_t>(ast_.charSets.size());
        ast_.charSets.push_back(std::move(set));
        return addNode(n);
    }

    // `.` in Unicode mode: a character other than the line terminators.
    static CodePointSet unicodeDot() {
        CodePointSet s;
        s.add('\n');
        s.add('\r');
        s.add(0x2028, 0x2029);
        s.invert();
        return s;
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

    // A match that takes a character takes it whole, so it begins where a
    // character does; an empty match could begin anywhere, inside a
    // character too. A pattern that can match empty is therefore read as
    // `(?![\x80-\xBF])(?:pattern)`: no match begins before a byte that
    // continues a character (in UTF-8, exactly the places between
    // characters, and the text's end). So a search and the replace loop,
    // which step by bytes, give the matches a search by characters gives.
    void guardCharacterStart() {
        ByteSet continuation;
        continuation.addRange(0x80, 0xBF);
        const std::uint32_t guard = wrap(NodeKind::Lookahead, setNode(continuation));
        ast_.nodes[guard].negative = true;
        ast_.hasLookaheads = true;
        terms_.push_back(guard);
        terms_.push_back(ast_.root);
        ast_.root = listNode(NodeKind::Concat, terms_, terms_.size() - 2);
    }

    // ---- groups

    void openGroup() {
        Frame f{Frame::Capture, 0, terms_.size(), alts_.size(), false, caseless_};
        if (in_.accept('?')) {
            if (in_.atEnd()) fail(kBadGroup);
            const std::size_t opened = in_.position() - 2;
            switch (in_.next()) {
                case ':': f.kind = Frame::NonCapture; break;
                case '=': f.kind = Frame::LookAhead; break;
                case '!': f.kind = Frame::NegativeLookAhead; break;
                default:
                    if (!in_.unicode() || !(in_.previous() == '-' || isAsciiLetter(in_.previous())))
                        fail(unsupportedGroup());
                    in_.rewind(in_.position() - 1);
                    if (!modifiers(opened)) return;  // (?i) at the start: no group
                    f.kind = Frame::NonCapture;
                    break;
            }
        } else {
            f.group = ++ast_.groupCount;
            open_.resize(f.group + 1, false);
            open_[f.group] = true;
        }
        frames_.push_back(f);
    }

    // The modifiers of `(?flags:` or `(?flags-flags:` (ECMAScript's syntax;
    // only `i` is known here), or `(?i)` when the pattern begins with it.
    // Returns whether a group opens; sets caseless_ for what follows.
    bool modifiers(std::size_t opened) {
        bool on = false, off = false, dash = false;
        while (!in_.atEnd() && in_.peek() != ':' && in_.peek() != ')') {
            const unsigned char c = in_.next();
            if (c == '-' && !dash) {
                dash = true;
            } else if (c == 'i') {
                bool& flag = dash ? off : on;
                if (flag || (dash && on)) fail(kModifierSyntax);  // twice, or both on and off
                flag = true;
            } else {
                fail(isAsciiLetter(c) ? kModifierKind : kModifierSyntax);
            }
        }
        if (in_.atEnd() || (!on && !off)) fail(kModifierSyntax);
        if (in_.next() == ')') {
            if (dash || opened != 0) fail(dash ? kModifierSyntax : kModifierPlace);
            caseless_ = true;
            return false;
        }
        caseless_ = on;
        return true;
    }

    // Why `(?` followed by the byte just read is refused: the forms users
    // bring from other pattern languages are named.
    const char* unsupportedGroup() const {
        const unsigned char c = in_.previous();
        if (c == '<') {
            const unsigned char d = in_.peek();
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
        caseless_ = f.outerCaseless;
        switch (f.kind) {
            case Frame::Capture: {
                const std::uint32_t g = wrap(NodeKind::Group, body);
                ast_.nodes[g].value = f.group;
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
        const bool greedy = !in_.accept('?');
        const std::uint32_t r = wrap(NodeKind::Repeat, terms_.back());
        Node& n = ast_.nodes[r];
        n.form = form;
        n.greedy = greedy;
        n.min = min;
        n.max = max;
        terms_.back() = r;
    }

    void countedRepeat() {
        Frame& f = frames_.back();
        if (!f.quantifiable) fail(terms_.size() == f.termBase ? kNothingToRepeat : kAssertionRepeat);
        if (in_.atEnd() || !isDigit(in_.peek())) fail(kBadBrace);
        const std::uint32_t min = in_.number();
        std::uint32_t max = min;
        if (in_.accept(',')) {
            const bool written = !in_.atEnd() && isDigit(in_.peek());
            max = written ? in_.number() : kUnbounded;
            if (written && max == kUnbounded) fail(kRepeatTooLarge);  // a written number that saturated
        }
        if (!in_.accept('}')) fail(kBadBrace);
        if (min > kMaxRepeatCount || (max != kUnbounded && max > kMaxRepeatCount)) fail(kRepeatTooLarge);
        if (max < min) fail(kBraceOrder);
        repeat(RepeatForm::Counted, min, max);
    }

    // ---- escapes

    void escapeOutsideBracket() {
        const Escape e = in_.escape(false);
        switch (e.kind) {
            case Escape::Char: atom(literal(e.ch)); break;
            case Escape::Class: {
                CodePointSet set = e.set;
                if (caseless_) unicode::addCaseEquivalents(set);
                atom(classNode(std::move(set)));
                break;
            }
            case Escape::WordBoundary:
                assertion(in_.unicode() ? NodeKind::UnicodeWordBoundary : NodeKind::WordBoundary);
                break;
            case Escape::NotWordBoundary:
                assertion(in_.unicode() ? NodeKind::NotUnicodeWordBoundary : NodeKind::NotWordBoundary);
                break;
            case Escape::Backref: {
                if (e.number > ast_.groupCount) fail(kBackrefMissing);
                if (open_[e.number]) fail(kBackrefOpen);
                Node n;
                n.kind = NodeKind::Backref;
                n.value = e.number;
                n.caseless = caseless_;
                ast_.hasBackrefs = true;
                atom(addNode(n));
                break;
            }
        }
    }

    Scanner in_;
    Ast ast_;
    std::vector<Frame> frames_;
    std::vector<std::uint32_t> terms_;
    std::vector<std::uint32_t> alts_;
    std::vector<bool> open_ = {false};
    // Under (?i): only ever in Unicode mode.
    bool caseless_ = false;
};

}  // namespace

Ast parse(std::string_view pattern, const SyntaxOptions& options) { return Parser(pattern, options).run(); }

}  // namespace rx
