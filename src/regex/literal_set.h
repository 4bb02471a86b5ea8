// A set of byte strings in an order of preference, searched the way an
// alternation of them is: `(?:s0|s1|...)`, perhaps with ^ \b \B before it
// and $ \b \B after it. The match is the leftmost one (earliest start), and
// among those starting there the string listed first: not the longest
// (`(?:a|ab)` on "ab" gives "a"). With assertions at the end that is still
// so: `\b(?:a|ab)\b` on "ab" gives "ab", "a" being refused by the \b after
// it.
//
// The strings make a trie, run as an Aho-Corasick automaton over byte
// classes whose states are trie nodes. What makes it answer leftmost-first:
//   - A match of a string whose end assertion can only be judged with the
//     next byte is "pending" in the state that reached it, and is confirmed
//     (or not) by the byte that leaves that state; every string ending at
//     one place ends with the same byte, so one byte confirms them all.
//   - Once a match at start p is confirmed, only starts up to p stay alive:
//     the failure links of a node lead past no confirmed match (a link that
//     would is cut: the automaton dies there and the match stands), and at p
//     itself only strings listed before the confirmed one may go on.
//   Both are facts of the bytes a node spells, so each node is one state
//   and a transition is a function of (node, byte class). The first nodes in
//   breadth-first order get a dense row of transitions (most of a search
//   stays near the root); deeper ones keep their children and follow their
//   failure links at search time.
//   - The empty string, when listed, is kept outside the automaton: it
//     matches wherever the assertions hold, so a search first finds the
//     earliest such place q, lets the automaton look for a match starting
//     before q, and otherwise decides at q alone (the strings listed before
//     the empty one, walked in the trie from q, or else the empty match).
//
//   - Few strings whose first bytes are rare in text (the prefilter's
//     judgement, prefilter.h) are looked for by those bytes whenever the
//     automaton stands at a root, and the automaton runs from each place
//     found; a search that keeps finding places close by stops asking.
//
// Building takes time and memory linear in the total length of the strings
// (a transition row for each of at most kDenseBudget / row-size nodes). A
// search reads each byte once, and after a match the bytes it looked at
// past the match's end (the longest string at most), which the next search
// reads again; where the empty string is listed, also up to the longest
// string past the first place the empty string matches. Assertions are
// decided by look.h.
#ifndef RX_LITERAL_SET_H
#define RX_LITERAL_SET_H

#include <cstddef>
#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/byte_classes.h"
#include "regex/look.h"
#include "regex/matcher.h"
#include "regex/program.h"
#include "regex/programs.h"

namespace rx {

class Prefilter;

// Assertions that hold together at one place: TextBegin, TextEnd,
// WordBoundary, NotWordBoundary, and their forms over characters
// (UnicodeWordBoundary, NotUnicodeWordBoundary), which a LookAround asks
// only where it was made with the characters read (lookAt(..., true)).
class Assertions {
public:
    Assertions() = default;
    Assertions(std::initializer_list<Op> ops) {
        for (Op op : ops) add(op);
    }
    void add(Op op) { bits_ |= bit(op); }
    bool has(Op op) const { return (bits_ & bit(op)) != 0; }
    bool empty() const { return bits_ == 0; }
    Assertions operator|(Assertions o) const {
        Assertions r;
        r.bits_ = bits_ | o.bits_;
        return r;
    }
    bool operator==(const Assertions&) const = default;
    bool holdAt(const LookAround& a) const {
        for (Op op : kOps)
            if (has(op) && !holds(op, a)) return false;
        return true;
    }
    // Where they may hold together in a text of `size` bytes, as look.h
    // places each (onlyPlace): kAnywhere where none of them is pinned to
    // one place, kNowhere where two are pinned to different ones.
    static constexpr std::size_t kAnywhere = static_cast<std::size_t>(-1);
    static constexpr std::size_t kNowhere = kAnywhere - 1;
    std::size_t onlyPlace(std::size_t size) const {
        std::size_t place = kAnywhere;
        for (Op op : kOps) {
            const std::size_t p = has(op) ? rx::onlyPlace(op, size) : kAnywhere;
            if (p == kAnywhere) continue;
            if (place != kAnywhere && place != p) return kNowhere;
            place = p;
        }
        return place;
    }

private:
    static constexpr Op kOps[] = {Op::TextBegin,    Op::TextEnd,
                                  Op::WordBoundary, Op::NotWordBoundary,
                                  Op::UnicodeWordBoundary, Op::NotUnicodeWordBoundary};
    static std::uint8_t bit(Op op) {
        switch (op) {
            case Op::TextBegin: return 1;
            case Op::TextEnd: return 2;
            case Op::WordBoundary: return 4;
            case Op::NotWordBoundary: return 8;
            case Op::UnicodeWordBoundary: return 16;
            case Op::NotUnicodeWordBoundary: return 32;
            default: return 0;
        }
    }
    std::uint8_t bits_ = 0;
};

struct LiteralMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint32_t string = 0;  // its index in the list
    bool operator==(const LiteralMatch&) const = default;
};

class LiteralSet {
public:
    // The most bytes the strings may have in all (a node per byte at most,
    // and a node's number must fit in 24 bits).
    static constexpr std::size_t kMaxBytes = (std::size_t{1} << 24) - 3;
    // Bytes given to dense rows by default.
    static constexpr std::size_t kDenseBudget = std::size_t{256} << 10;

    // `strings` in order of preference (empty ones and repeats allowed).
    // `before` holds at the start of every match (TextBegin, WordBoundary,
    // NotWordBoundary), `after` at its end (TextEnd, WordBoundary,
    // NotWordBoundary); an empty match must satisfy both. Throws
    // std::invalid_argument for another assertion on either side, and
    // std::length_error for more than kMaxBytes bytes in all. At most
    // `denseBudget` bytes go to dense rows (the roots have theirs anyway).
    explicit LiteralSet(std::vector<std::string> strings, Assertions before = {}, Assertions after = {},
                        std::size_t denseBudget = kDenseBudget);
    ~LiteralSet();
    LiteralSet(LiteralSet&&) noexcept;
    LiteralSet& operator=(LiteralSet&&) noexcept;

    // The first match that `input` allows that ends at or before `end` (the
    // text's end when npos); the assertions still see the bytes beyond it.
    std::optional<LiteralMatch> find(const Input& input, std::size_t end = npos) const;

    // The first listed string that stands at `at`, ends by `stop`, and
    // where the set's assertions and `endHolds(its end)` hold (a check the
    // set cannot make itself: \b over characters).
    std::optional<LiteralMatch> firstAt(std::string_view text, std::size_t at, std::size_t stop,
                                        const std::function<bool(std::size_t)>& endHolds) const {
        return walk(text, at, stop, kNone, &endHolds);
    }

    std::size_t size() const { return strings_.size(); }
    const std::string& string(std::size_t i) const { return strings_[i]; }
    // Bytes held by the automaton (the strings' own copies not counted).
    std::size_t memoryUsage() const;
    // Nodes of the trie and how many of them have a dense row (for tests
    // and benchmarks).
    std::size_t nodeCount() const { return hot_.size(); }
    std::size_t denseCount() const { return denseCount_; }
    // Whether a search skips to where a string begins before it runs the
    // automaton (few strings whose first bytes are rare in text).
    bool usesPrefilter() const { return prefilter_ != nullptr; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // What a step of the automaton reads, kept small: a word's nodes are
    // numbered one after another (depth first), so that following one
    // down reads consecutive records.
    struct Hot {
        std::uint32_t fail = kNone;   // longest live proper suffix (a root: none alive)
        std::uint32_t row = kNone;    // dense nodes: the row's first entry
        std::uint32_t firstEdge = 0;  // children (live or not), by class, in edges_
        std::uint16_t edgeCount = 0;
        std::uint8_t nextClass = 0;   // with kNextOnly: the class of the one live child, node + 1
        std::uint8_t flags = 0;
        // With kPending: the earliest-starting string that ends here, and
        // its length.
        std::uint32_t outString = kNone;
        std::uint32_t outLength = 0;
    };
    static constexpr std::uint8_t kOwn = 1;       // spells a string
    static constexpr std::uint8_t kPending = 2;   // a string ends here
    static constexpr std::uint8_t kLastWord = 4;  // the last byte is a word byte (a root: the one before)
    static constexpr std::uint8_t kNextOnly = 8;  // one live child, numbered next
    static constexpr std::uint8_t kLive = 16;     // the automaton may enter it (see the .cpp)
    // What a walk from a given start reads.
    struct Cold {
        std::uint32_t depth = 0;
        std::uint32_t own = kNone;     // the first string spelt exactly here
        std::uint32_t subMin = kNone;  // the first string through here
    };
    struct Best;

    void build(std::size_t denseBudget);
    // The child reached by `cls` (live or not), or kNone.
    std::uint32_t childOf(std::uint32_t node, unsigned cls) const;
    // The automaton's transition, the dead state as kNone; from the dense
    // rows where a node has one and `useTable`.
    std::uint32_t step(std::uint32_t node, unsigned cls, bool useTable) const;
    std::uint32_t decode(std::uint32_t entry) const;
    std::uint32_t rootAfter(std::string_view text, std::size_t pos) const;

    std::optional<LiteralMatch> search(std::string_view text, std::size_t from, std::size_t stop,
                                       std::size_t startLimit) const;
    std::optional<LiteralMatch> walk(std::string_view text, std::size_t at, std::size_t stop, std::uint32_t cap,
                                     const std::function<bool(std::size_t)>* endHolds = nullptr) const;
    bool emptyMatchesAt(std::string_view text, std::size_t pos) const;
    std::size_t nextEmptyPlace(std::string_view text, std::size_t pos, std::size_t stop) const;

    std::vector<std::string> strings_;
    Assertions before_;
    Assertions after_;
    std::uint32_t empty_ = kNone;  // the first empty string
    std::size_t longest_ = 0;
    ByteClasses classes_;
    unsigned stride_ = 1;
    // Node 0 and 1: the roots, after a non-word byte (or at the text's
    // start) and after a word byte. Then the trie's nodes depth first,
    // those the automaton never enters (only walked from a given start)
    // among them.
    std::vector<Hot> hot_;
    std::vector<Cold> cold_;
    // A child as node << 8 | class: one load finds both.
    std::vector<std::uint32_t> edges_;
    // Dense rows, for the nodes nearest the root (every node shallower
    // than any without a row has one). An entry is a row's first entry for
    // a target that has a row, sparseBase_ + node for another, and
    // kDeadEntry. Rows below fastLimit_ are states that need nothing but
    // the next lookup (no pending match, not a root watched by the
    // prefilter).
    std::unique_ptr<std::uint32_t[]> table_;
    std::vector<std::uint32_t> nodeOfSlot_;
    std::uint32_t denseCount_ = 0;
    std::uint32_t fastLimit_ = 0;
    std::uint32_t sparseBase_ = 0;
    std::uint64_t slotMagic_ = 0;  // ceil(2^40 / stride_): dividing by a multiply
    // Whether the end assertions hold after a node's last byte, by
    // [last byte is a word byte][next: 0 non-word byte, 1 word byte, 2 the
    // text's end]; whether the start assertions let a string begin after a
    // root, by [root][first byte is a word byte].
    bool endHolds_[2][3] = {};
    bool rootGate_[2][2] = {};
    bool classWord_[256] = {};  // by class: its bytes are word bytes
    std::unique_ptr<Prefilter> prefilter_;  // where some string begins, for few strings
};

// The literal automaton as an engine, for a pattern that is a list of
// strings (Programs::alternation): it finds the match; groups lie where the
// analysis places them, and where it cannot place them all, the engine
// gives group 0 only (givesGroups() false) and the plan's exact engines
// find the rest on the match's span.
class LiteralSetEngine final : public Engine {
public:
    LiteralSetEngine(const Program& prog, const LiteralAlternation& found);

    static bool supports(const Programs& programs) { return programs.alternation.has_value(); }

    const LiteralSet& set() const { return set_; }

    std::size_t groupCount() const override { return prog_.groups; }
    bool givesGroups() const override { return prog_.facts.allPlacesKnown; }
    Outcome find(const Input& input, Cache& cache, Captures& captures) const override;

private:
    // Where the tail's run from `at` ends, by `stop`.
    std::size_t tailEnd(std::string_view text, std::size_t at, std::size_t stop) const;
    // What the set cannot check itself, for a string from `begin` to
    // `end`: \b or \B over characters at either end, and the tail, which
    // may have to be non-empty or have \b after it. matchEnd() is where the
    // match ends (after the tail's run), npos where the checks fail.
    bool startHolds(std::string_view text, std::size_t begin) const;
    std::size_t matchEnd(std::string_view text, std::size_t end, std::size_t stop) const;
    std::optional<LiteralMatch> findChecked(const Input& input) const;

    const Program& prog_;
    LiteralSet set_;
    // \b and \B over characters at the start and the end of every string,
    // which the automaton's word bytes cannot tell.
    Assertions charBefore_;
    Assertions charAfter_;
    bool hasTail_ = false;
    std::array<bool, 256> tail_{};  // the tail's bytes
    std::uint32_t tailMin_ = 0;
    Op tailBoundary_ = Op::Accept;  // the \b after the tail
    bool checked_ = false;          // anything of the above but a plain tail
};

}  // namespace rx

#endif
