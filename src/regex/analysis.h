// What the engines need to know about a program beyond its instructions,
// found once by one pass at compile time (analyze()) and kept in
// Program::facts: no engine works any of it out again. Each of these
// questions is answered here and nowhere else:
//
//   starts                   where a match may begin (StartPlaces: its
//                            first bytes, ^ at offset 0, a leading \b or \B,
//                            a leading group and its backreference)
//   groupPlaces              where a group lies in every match, when the
//                            pattern's shape says so
//   matchesEmpty()           whether a pattern, or any part of it, can
//                            match the empty string (the syntax tree's
//                            rule; Program::matchesEmpty and the checker
//                            read it)
//   anchoredAtStart          every match starts at offset 0
//   atAnEdge                 every match begins at the text's start or ends
//                            at its end
//   anchoredAtTextEnd        (reversed programs) every match ends at the
//                            text's end
//   assertions               which of ^ $ \b \B occur, and whether \b \B
//                            are over bytes or characters (look.h decides
//                            them)
//   classes                  byte classes (byte_classes.h)
//   lookaheadBodies          each lookahead's body as a graph of its own,
//                            and whether it sets a group
//   shortLookaheads          which lookaheads are short: decided by the next
//                            few bytes and the one before (look.h decides
//                            them)
//   reach                    for the epsilon walk of programs with loops that
//                            can iterate emptily: what each part can reach
//   prefixes                 byte strings one of which begins every match
//                            (the prefilter's literals)
//   bytesAt                  the bytes a match can have at each of its first
//                            few offsets (the prefilter's byte sets)
//
// Every walk over the program's graph goes through Walker, below.
#ifndef RX_ANALYSIS_H
#define RX_ANALYSIS_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "regex/byte_classes.h"
#include "regex/inst.h"
#include "regex/syntax/ast.h"
#include "regex/syntax/byteset.h"
#include "regex/syntax/utf8.h"

namespace rx {

struct Program;
class Escapes;

// One lookahead's body, numbered densely from 0 ("local" numbers), as the
// lookahead table walks it backwards. A lookahead nested in the body is one
// member here; its own body is another entry.
struct LookaheadBody {
    std::uint32_t pc = 0;                 // the Lookahead instruction
    std::vector<std::uint32_t> members;   // local number -> instruction
    std::uint32_t start = 0;              // local number of the body's first instruction
    std::uint32_t end = 0;                // local number of its LookEnd
    std::vector<std::uint32_t> consumers; // local numbers of its byte instructions
    std::vector<std::uint32_t> consumerNext;  // for each consumer, the local number it leads to
    // Epsilon predecessors: those of local u are
    // predecessors[predecessorBegin[u] .. predecessorBegin[u + 1]).
    std::vector<std::uint32_t> predecessorBegin;
    std::vector<std::uint32_t> predecessors;
    std::vector<std::uint32_t> nested;    // lookahead indices of the lookaheads among members
    bool setsGroups = false;              // a group is set in it, nested bodies included
    std::vector<std::uint32_t> groups;    // the groups set in it, nested bodies included
};

// For the epsilon walk of a program whose loops can iterate emptily: events
// are the byte instructions (numbered densely) and one more for Accept and
// LookEnd; each strongly connected component of the epsilon graph knows the
// events reachable from it.
struct WalkReach {
    std::size_t words = 0;                // 64-bit words of an event set
    std::vector<std::uint32_t> event;     // per instruction
    std::vector<std::uint32_t> component; // per instruction
    std::vector<std::uint64_t> reach;     // per component, `words` words
};

// The wider form of a short lookahead's body: an automaton read from the
// position on, a byte a step, that decides within a bounded number of bytes.
// A state is the set of the body's instructions its ways have reached after
// so many bytes, not yet past the assertions there: those are passed on the
// next step, once the byte after them (or the text's end) is known, and a
// \b or \B sees the byte before them as part of the state (at the start,
// the byte before the position). Lookaheads nested in the body are short
// too and are asked of the text where a step meets them (`asks`), and so is
// a \b or \B over characters (Unicode mode), whose sides a byte before
// cannot tell.
struct WideBody {
    // An entry: where a state's row starts in `next`, with kAsks where the
    // state asks nested lookaheads; or kAccept, kReject.
    static constexpr std::uint32_t kReject = 0xFFFFFFFEu;
    static constexpr std::uint32_t kAccept = 0xFFFFFFFFu;
    static constexpr std::uint32_t kAsks = 1u << 31;
    ByteClasses classes;                // of the bytes the body tells apart (word bytes too, for \b)
    unsigned symbols = 1;               // classes.count() + 1: the last stands for the text's end
    std::vector<std::uint32_t> nested;  // the lookaheads it asks, by index
    bool charWord = false;              // it asks whether a \b over characters holds
    // next[row + answers * symbols + symbol]: the entry after reading a
    // symbol from the state whose row starts at `row`; bit k of `answers`
    // is whether nested[k]'s body matches there, and the bit after them
    // (where charWord) whether the characters on either side differ in
    // being word characters (0 where the state asks none). A row has
    // symbols << (nested.size() + charWord) entries.
    std::vector<std::uint32_t> next;
    // By what is before the position: the text's start, a byte that is no
    // word byte, a word byte.
    std::uint32_t start[3] = {};
    std::size_t states = 0;
    // By the class of the byte after the position: whether the body may
    // match there, whatever the byte before and the nested lookaheads say
    // (false: it does not). An automaton folds this into the kinds of its
    // positions and walks the body only where it may.
    std::vector<std::uint8_t> maybe;

    bool mayMatch(int b) const {  // a byte, or -1 past the end (where it may)
        return b < 0 || maybe[classes.of(static_cast<unsigned char>(b))];
    }
};

// A lookahead whose body is decided by the next few bytes and the one
// before: whether it holds at a position is a function of them, and an
// automaton can decide it as it decides \b, from the bytes around a
// position. Two forms, decided in look.h:
//   - a truth table over the next two bytes' classes, for a body that reads
//     at most two bytes and holds nothing but bytes and choices (the fast
//     form, which a lazy DFA folds into the kinds of its positions);
//   - the wider form (WideBody), for a body that reads at most
//     tuning::kMaxWideBytes bytes and may hold ^ $ \b \B and short
//     lookaheads: decided by the byte before the position and at most
//     kMaxWideBytes + 1 bytes after it, nested lookaheads' included.
struct ShortLookahead {
    std::uint32_t look = 0;  // its lookahead index
    // Bytes after the position its decision may read: 0, 1 or 2 for the
    // truth table, up to kMaxWideBytes + 1 for the wider form.
    unsigned width = 0;
    ByteClasses classes;     // of the bytes its body tells apart (the truth table)
    // Whether the body matches before bytes of classes c1, c2:
    // matches[c1 * (n + 1) + c2] with n = classes.count(); class n stands
    // for the end of the text. (Bytes, not bits: a lazy DFA reads it for
    // every pair of bytes when it is made.)
    std::vector<std::uint8_t> matches;
    // The wider form, where the truth table will not do (`matches` is then
    // empty).
    std::shared_ptr<const WideBody> wide;

    bool bodyMatches(int b1, int b2) const {  // a byte, or -1 past the end; the truth table only
        const unsigned n = classes.count();
        const unsigned c1 = b1 < 0 ? n : classes.of(static_cast<unsigned char>(b1));
        const unsigned c2 = b2 < 0 ? n : classes.of(static_cast<unsigned char>(b2));
        return matches[c1 * (n + 1) + c2];
    }
};

struct AssertionSet {
    bool textBegin = false;  // ^
    bool textEnd = false;    // $
    bool word = false;       // \b or \B
    bool charWord = false;   // \b or \B over characters (Unicode mode)
    bool any() const { return textBegin || textEnd || word || charWord; }
};

// Where a group lies in every match, when the pattern's shape alone says
// so: each bound a fixed number of bytes from the match's start or back
// from its end (`(\s+)` is the whole match, `()x` empty at its start,
// `\b(a)b` one byte at its start). Found: an engine must find it (it may
// lie elsewhere in different matches, or be set in a lookahead). Never: no
// way through the pattern sets it (`(a){0}`).
//
// A bound counted from the start may first pass whole characters of
// classes of code points (`(\S) -` in the Unicode mode: the group is the
// match's first character), then bytes: the characters' lengths are read
// from their lead bytes in the matched text, which holds them in valid
// UTF-8 forms.
struct GroupPlace {
    enum class Kind : std::uint8_t { Found, Never, Fixed };
    Kind kind = Kind::Found;
    bool beginFromEnd = false;
    bool endFromEnd = false;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t beginChars = 0;  // characters before `begin`'s bytes (from the start only)
    std::uint32_t endChars = 0;

    bool known() const { return kind != Kind::Found; }
    // The group's span in `match` of `text` (unset for Never).
    std::size_t beginIn(std::string_view text, std::size_t matchBegin, std::size_t matchEnd) const {
        return beginFromEnd ? matchEnd - begin : afterChars(text, matchBegin, beginChars) + begin;
    }
    std::size_t endIn(std::string_view text, std::size_t matchBegin, std::size_t matchEnd) const {
        return endFromEnd ? matchEnd - end : afterChars(text, matchBegin, endChars) + end;
    }
    bool operator==(const GroupPlace&) const = default;

private:
    static std::size_t afterChars(std::string_view text, std::size_t at, std::uint32_t chars) {
        for (; chars > 0; --chars) at += static_cast<std::size_t>(utf8::formLength(static_cast<unsigned char>(text[at])));
        return at;
    }
};

// Where a match may begin: the one decision every engine and the strategy
// read. A place is ruled out by its byte (no match begins with it, and none
// can be empty there), by a leading assertion that fails there (`\b` in
// `\b\w+`), by its offset (every match begins at 0, or every match is a
// string of fixed length that ends at the text's end: `() $`), or, for a
// pattern that begins with a one-byte group and its backreference
// (`([a-z])\1`), by the byte after it differing.
class StartPlaces {
public:
    StartPlaces();
    ~StartPlaces();
    StartPlaces(const StartPlaces&);
    StartPlaces& operator=(const StartPlaces&);

    // Whether a match may begin at `at` (0 <= at <= text.size()).
    bool mayBeginAt(std::string_view text, std::size_t at) const {
        if (byByte_) return at < text.size() ? (table_[static_cast<unsigned char>(text[at])] & 1) != 0 : anyByte_;
        return mayBeginAtSlowly(text, at);
    }
    // The first offset in [from, last] where one may, or npos. Inside the
    // text, sixteen places at a time where it can (the escape jump to a
    // first byte, or the word bits of a leading \b or \B).
    std::size_t next(std::string_view text, std::size_t from, std::size_t last) const;

    // Every place is possible as far as bytes go (a match may be empty).
    bool anyByte() const { return anyByte_; }
    bool onlyAtZero() const { return onlyAtZero_; }
    // There is at most one place in any text (offset 0, or a fixed number
    // of bytes before the end): no search is needed to find it.
    bool pinned() const { return onlyAtZero_ || pinnedToEnd_ != static_cast<std::size_t>(-1); }
    // The assertion every match begins with, or Op::Accept for none: an
    // engine that checks it through mayBeginAt() or next() may skip it.
    Op leading() const { return leading_; }
    // The bytes a match that does not begin with ^ at offset 0 begins with.
    const ByteSet& firstBytes() const { return first_; }

private:
    friend void findStartPlaces(const Program& prog, struct Facts& f);
    bool mayBeginAtSlowly(std::string_view text, std::size_t at) const;
    friend Facts analyze(const Program& prog);
    std::size_t nextEqualPair(std::string_view text, std::size_t from, std::size_t last) const;

    ByteSet first_;
    bool anyByte_ = true;
    bool alsoAtZero_ = false;
    bool onlyAtZero_ = false;
    bool byByte_ = false;  // its byte alone tells whether a place is one (table_)
    std::size_t pinnedToEnd_ = static_cast<std::size_t>(-1);  // bytes before the end, where pinned there
    bool firstIsWord_ = false;  // the first bytes are the word bytes (`\b\w+`)
    Op leading_ = Op::Accept;
    // Per byte: 1 a match can begin with it, 2 a word byte.
    std::uint8_t table_[256] = {};
    // A leading one-byte group referred back to at once: the bytes it reads.
    bool pair_ = false;
    ByteSet pairBytes_;
    std::shared_ptr<const Escapes> escapes_;  // the jump to a first byte, where nothing leads
};

struct Facts {
    StartPlaces starts;
    // By group number (0 too): where each group lies.
    std::vector<GroupPlace> groupPlaces;
    // No group but 0 needs an engine to find it.
    bool allPlacesKnown = false;
    // Every way from the start meets ^ before anything that consumes.
    bool anchoredAtStart = false;
    // Every way from the start meets $ before anything that consumes: in a
    // reversed program, every match of the pattern ends at the text's end.
    bool anchoredAtTextEnd = false;
    // Every way that can match meets ^ before it consumes anything, or $
    // after it has consumed its last byte (`()(?:^ | $)`): a match begins
    // at the text's start or ends at its end.
    bool atAnEdge = false;
    AssertionSet assertions;
    ByteClasses classes;
    std::vector<LookaheadBody> lookaheadBodies;  // by lookahead index
    // The lookaheads that are short (see ShortLookahead), and for each
    // lookahead index its place among them or -1.
    std::vector<ShortLookahead> shortLookaheads;
    std::vector<int> shortIndex;
    WalkReach reach;                             // only with empty loops
    // Every match begins with one of these byte strings (none is a prefix
    // of another); empty when no short set says so (a match may be empty,
    // or begin with too many different bytes).
    std::vector<std::string> prefixes;
    // bytesAt[d]: every byte a match that does not begin with ^ can have at
    // offset d; every such match is longer than bytesAt.size() - 1 bytes.
    // beginsWithCaret: some match begins with ^ (and so only at offset 0).
    std::vector<ByteSet> bytesAt;
    bool beginsWithCaret = false;
};

Facts analyze(const Program& prog);

// Whether each node of the tree can match the empty string (assertions,
// lookaheads and backreferences can; a byte cannot), by node index: the
// one rule for matching empty, read by the compiler (loops that can
// iterate emptily), by Program::matchesEmpty and by the checker.
std::vector<bool> matchesEmpty(const Ast& ast);

// What Walker::run() does after visiting an instruction.
enum class Walk : std::uint8_t {
    Stop,     // nothing further from here
    Epsilon,  // on to its epsilon successors (epsilonSuccessors())
    Next,     // on to its `next` (a byte instruction's: a byte further)
    Both,     // on to both: everything it leads to but a lookahead's body
    Quit,     // end the whole walk; run() returns false
};

// The one walk over a program's graph: every instruction reachable from the
// roots, each once, depth first with a stack of its own; the visitor says
// where each leads on. Reusable: each run() starts with nothing visited.
class Walker {
public:
    explicit Walker(const Program& prog);

    template <class Visit>
    bool run(const std::uint32_t* roots, std::size_t count, Visit visit) {
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
        todo_.assign(roots, roots + count);
        while (!todo_.empty()) {
            const std::uint32_t pc = todo_.back();
            todo_.pop_back();
            if (mark_[pc] == stamp_) continue;
            mark_[pc] = stamp_;
            const Walk w = visit(pc);
            if (w == Walk::Quit) return false;
            if (w == Walk::Stop) continue;
            follow(pc, w);
        }
        return true;
    }
    template <class Visit>
    bool run(std::uint32_t root, Visit visit) {
        return run(&root, 1, visit);
    }
    // From inside a visit: go on to `pc` as well (a way the visitor knows
    // of, such as an edge walked backwards).
    void push(std::uint32_t pc) { todo_.push_back(pc); }
    // Whether the last run() visited `pc`.
    bool visited(std::uint32_t pc) const { return mark_[pc] == stamp_; }

private:
    void follow(std::uint32_t pc, Walk w);

    const Program& prog_;
    std::vector<std::uint32_t> mark_;
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> todo_;
};

}  // namespace rx

#endif
