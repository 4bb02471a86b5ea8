#include "regex/lazy_dfa.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "regex/dfa_accel.h"
#include "regex/epsilon.h"
#include "regex/look.h"
#include "regex/syntax/utf8.h"
#include "regex/syntax/utf8_class.h"
#include "regex/tuning.h"

namespace rx {

namespace {

// A transition's target: where the state's row starts in the table (its
// index times the row length) with flags, so the scan loop learns "a match
// ends here", "nothing can follow" and "most bytes lead back here" without
// another lookup. Or a mark (kPeek) that the target depends on the wide
// lookaheads' answers: the rest is where its targets, one per answer, start
// in the wide table.
constexpr std::uint32_t kUnknown = 0;
constexpr std::uint32_t kHit = 1u << 31;
constexpr std::uint32_t kDead = 1u << 30;
constexpr std::uint32_t kAccel = 1u << 29;
constexpr std::uint32_t kPeek = 1u << 28;
constexpr std::uint32_t kRow = kPeek - 1;
constexpr std::uint32_t kFlags = ~kRow;

// The key of the one TextUtf8 slot a pattern's automata share.
constexpr char kTextUtf8Tag = 0;

}  // namespace

// How much of a text is UTF-8 from its start, found once per text for both
// directions of a pattern, the first time a jump over whole characters asks.
// The jumps are short (a reverse scan jumps from each match back to its
// line's start), and checking each stretch by itself took 2 % of the
// Unicode mode's run on typografie; the whole text takes a millisecond a
// 20 MB. Inside the valid start [0, valid) a byte begins a form unless it is
// a continuation byte, so a stretch there is whole forms exactly when both
// its ends begin one.
struct LazyDfa::TextUtf8 : rx::Scratch {
    static constexpr std::size_t kUnknown = npos - 1;
    std::size_t valid = kUnknown;

    bool forgetText() override {
        valid = kUnknown;
        return true;
    }
    // utf8::firstInvalid(text.substr(from, to - from)).
    std::size_t firstInvalid(std::string_view text, std::size_t from, std::size_t to) {
        if (from >= to) return utf8::npos;
        if (valid == kUnknown) {
            const std::size_t bad = utf8::firstInvalid(text);
            valid = bad == utf8::npos ? text.size() : bad;
        }
        auto begins = [&](std::size_t at) {
            return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        };
        if (to <= valid && begins(from) && begins(to)) return utf8::npos;
        return utf8::firstInvalid(text.substr(from, to - from));
    }
};

LazyDfa::TextUtf8& LazyDfa::textUtf8Of(Cache& cache) const {
    return cache.get(textUtf8_, [] { return std::make_unique<TextUtf8>(); });
}

namespace {

// Where an accelerated state's jump from `from` lands: its next escape byte
// before `limit`; for a state of whole characters, no further than the bytes
// from `from` are UTF-8.
template <class Utf8>
std::size_t jumpForwards(const Escapes& escapes, bool chars, std::string_view text, std::size_t from,
                         std::size_t limit, Utf8&& utf8) {
    const std::size_t to = escapes.skip(reinterpret_cast<const unsigned char*>(text.data()), from, limit);
    if (!chars) return to;
    const std::size_t bad = utf8().firstInvalid(text, from, to);
    return bad == utf8::npos ? to : from + bad;
}

// The first offset in [from, end] from which the bytes up to `end` are
// UTF-8 and begin a character: where a jump back from `end` over whole
// characters may land. Each stretch is checked once.
template <class Utf8>
std::size_t utf8Since(std::string_view text, std::size_t from, std::size_t end, Utf8&& utf8) {
    for (;;) {
        const std::size_t bad = utf8().firstInvalid(text, from, end);
        if (bad == utf8::npos) return from;
        from += bad + 1;
        while (from < end && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    }
}

// State flags, part of a state's identity.
constexpr std::uint8_t kFlagHit = 1;
constexpr std::uint8_t kFlagRestart = 2;

class SparseSet {
public:
    void resize(std::size_t n) {
        sparse_.assign(n, 0);
        dense_.assign(n, 0);
        size_ = 0;
    }
    bool insert(std::uint32_t v) {
        const std::uint32_t i = sparse_[v];
        if (i < size_ && dense_[i] == v) return false;
        sparse_[v] = size_;
        dense_[size_++] = v;
        return true;
    }
    void clear() { size_ = 0; }

private:
    std::vector<std::uint32_t> sparse_, dense_;
    std::uint32_t size_ = 0;
};

// Whether a short lookahead holds where a walk meets it (`around`). Not
// asked where an assertion right after it fails anyway: read backwards
// from `\w+`, `\b(?!…)` asks only at the word's start, not at every byte.
// A wide one asked where its body may match marks the walk (`askedWide`):
// elsewhere the kind has answered (`\w+(?= že)` asks only before a space).
bool holdsLookahead(const Program& prog, std::uint32_t wideMask, const Inst& in, const LookAround& around,
                    bool& askedWide) {
    for (const Inst* after = &prog.insts[in.next]; after->isAssertion(); after = &prog.insts[after->next])
        if (!holds(after->op, around)) return false;
    const auto bit = std::uint32_t{1} << prog.facts.shortIndex[in.arg];
    if ((wideMask & around.peeks & bit) != 0) askedWide = true;
    return holdsShort(in, around, prog.facts);
}

}  // namespace

using tuning::kMaxCacheBytes;
using tuning::kMaxKinds;
using tuning::kMaxShortLookaheads;

bool LazyDfa::supports(const Program& prog) {
    if (prog.hasBackrefs) return false;
    if (prog.facts.shortLookaheads.size() != prog.lookaheads) return false;
    if (prog.lookaheads == 0) return true;  // at most three kinds
    if (prog.lookaheads > kMaxShortLookaheads) return false;
    Slots none;
    // The kinds are counted by finding them, two tables of byte pairs;
    // where their bound is low enough already, they are found once, when
    // the engine is made.
    const LazyDfa forward(prog, Direction::Forward, none, Weighing{});
    if (forward.wideLooks_.size() > tuning::kMaxWideLooks) return false;
    const LazyDfa reverse(prog, Direction::Reverse, none, Weighing{});
    if (forward.kindBound_ <= kMaxKinds && reverse.kindBound_ <= kMaxKinds) return true;
    return LazyDfa(prog, Direction::Forward, none).numKinds_ <= kMaxKinds &&
           LazyDfa(prog, Direction::Reverse, none).numKinds_ <= kMaxKinds;
}

LazyDfa::LazyDfa(const Program& prog, Direction direction, Slots& slots, Weighing)
    : prog_(prog),
      forward_(direction == Direction::Forward),
      slot_(slots.take<Scratch>()),
      textUtf8_(slots.shared<TextUtf8>(&kTextUtf8Tag)) {
    // The assertions outside lookahead bodies: those inside are the bodies'
    // to decide (look.h), and would only multiply the kinds.
    std::vector<bool> inBody(prog.insts.size(), false);
    for (const LookaheadBody& body : prog.facts.lookaheadBodies)
        for (std::uint32_t pc : body.members) inBody[pc] = true;
    AssertionSet& a = asked_;
    for (std::size_t pc = 1; pc < prog.insts.size(); ++pc) {
        if (inBody[pc]) continue;
        const Op op = prog.insts[pc].op;
        a.textBegin = a.textBegin || op == Op::TextBegin;
        a.textEnd = a.textEnd || op == Op::TextEnd;
        a.word = a.word || op == Op::WordBoundary || op == Op::NotWordBoundary;
        a.charWord = a.charWord || op == Op::UnicodeWordBoundary || op == Op::NotUnicodeWordBoundary;
    }
    needWord_ = a.word;
    needChars_ = a.charWord;
    // Forward, ^ only matters where a search starts, which the start state
    // knows; reverse, the same holds for $.
    needEdge_ = forward_ ? a.textEnd : a.textBegin;
    const std::vector<ShortLookahead>& shorts = prog.facts.shortLookaheads;
    numShort_ = static_cast<unsigned>(std::min<std::size_t>(shorts.size(), kMaxShortLookaheads));
    // Lookaheads nested in a body are that body's to ask (look.h).
    std::vector<bool> nested(prog.lookaheads, false);
    for (const LookaheadBody& body : prog.facts.lookaheadBodies)
        for (std::uint32_t k : body.nested) nested[k] = true;
    for (unsigned i = 0; i < numShort_; ++i) {
        if (nested[shorts[i].look]) continue;
        if (shorts[i].wide) {
            wideLooks_.push_back(i);
            wideMask_ |= 1u << i;
        } else {
            narrowMask_ |= 1u << i;
            width_ = std::max(width_, shorts[i].width);
        }
    }
    // The kinds hold the truth tables' answers and whether the wide bodies
    // may match, by the byte after a position.
    kindMask_ = narrowMask_ | wideMask_;
    if (wideMask_ != 0) width_ = std::max(width_, 1u);
    plainStarts_ = !a.any() && kindMask_ == 0;
    kindBound_ = (needEdge_ ? 2u : 1u) * (needWord_ ? 2u : 1u) * (needChars_ ? 4u : 1u) *
                 (1u << std::popcount(kindMask_));
}

LazyDfa::LazyDfa(const Program& prog, Direction direction, Slots& slots) : LazyDfa(prog, direction, slots, Weighing{}) {
    findKinds();
    if (needChars_) {
        // Each kind four ways: kind k with bits c is kind 4k + c.
        std::vector<Kind> byChars;
        for (const Kind& k : kinds_)
            for (unsigned chars = 0; chars < 4; ++chars) byChars.push_back(Kind{k.edge, k.word, k.peeks, chars});
        kinds_ = std::move(byChars);
    }
    numKinds_ = static_cast<unsigned>(kinds_.size());
    const ByteClasses& classes = prog.facts.classes;
    stride_ = static_cast<std::size_t>(classes.count()) * numKinds_;
    for (unsigned b = 0; b < 256; ++b)
        column_[b] = static_cast<std::uint16_t>(classes.of(static_cast<unsigned char>(b)) * numKinds_);
    // Reverse, with short lookaheads of width 1 and no \b or \B: away from
    // the text's start, a position's kind is told by the byte at it, the
    // byte the step reads, and its column can say both.
    if (!forward_ && !reverseKind1_.empty() && !needWord_ && !needChars_ && numKinds_ > 1) {
        byteKinds_ = true;
        for (unsigned b = 0; b < 256; ++b) reverseColumn_[b] = column_[b] + reverseKind1_[b];
    }
    if (forward_ && width_ < 2 && !needChars_ && numKinds_ > 1 &&
        std::all_of(kind1_, kind1_ + 256, [&](std::uint8_t k) { return k == kind1_[0]; }))
        kindInside_ = kind1_[0];
    maxStates_ = std::clamp<std::size_t>(tuning::kStateTableBytes / (stride_ * sizeof(std::uint32_t) + 64),
                                         tuning::kMinStates, tuning::kMaxStates);
}

// Every kind a position can have, numbered; and the tables that give a
// forward position's kind from the one or two bytes after it.
void LazyDfa::findKinds() {
    const std::vector<ShortLookahead>& shorts = prog_.facts.shortLookaheads;
    kindBySig_.assign(std::size_t{4} << numShort_, -1);
    auto number = [&](bool edge, bool word, std::uint32_t peeks) {
        std::int16_t& k = kindBySig_[((edge * 2u + word) << numShort_) | peeks];
        if (k < 0) {
            k = static_cast<std::int16_t>(kinds_.size());
            kinds_.push_back(Kind{edge, word, peeks});
        }
        return static_cast<std::uint8_t>(std::min<int>(k, 255));
    };
    std::vector<unsigned> peeked;
    for (unsigned i = 0; i < numShort_; ++i)
        if ((kindMask_ >> i) & 1) peeked.push_back(i);
    auto peeks = [&](int b1, int b2) {
        std::uint32_t bits = 0;
        for (unsigned i : peeked)
            if (shorts[i].wide ? shorts[i].wide->mayMatch(b1) : shorts[i].bodyMatches(b1, b2)) bits |= 1u << i;
        return bits;
    };
    // Byte values 0..255, and 256 for the end of the text.
    auto byte = [](unsigned v) { return v == 256 ? -1 : static_cast<int>(v); };
    // What the peeks can tell of a first byte: its class in each truth
    // table, or whether each wide body may start with it. Two first bytes
    // alike in this (and in being word bytes) have the same peeks whatever
    // the second byte, so the pairs are walked for one of them only (a
    // compile walked 257 x 257 pairs for each table before).
    auto rowOf = [&](unsigned b1) {
        std::vector<std::uint16_t> key{static_cast<std::uint16_t>(needWord_ && b1 < 256 &&
                                                                  isWordByte(static_cast<unsigned char>(b1)))};
        for (unsigned i : peeked) {
            const ShortLookahead& s = shorts[i];
            key.push_back(static_cast<std::uint16_t>(
                s.wide ? s.wide->mayMatch(byte(b1))
                       : b1 == 256 ? s.classes.count() : s.classes.of(static_cast<unsigned char>(b1))));
        }
        return key;
    };
    std::vector<std::vector<std::uint16_t>> rows;  // the rows walked, by their first bytes' key
    std::vector<unsigned> rowFirst;                // and the first byte that walked each
    // The first byte with the same row as b1 walked before it, or b1.
    auto sameRowAs = [&](unsigned b1) {
        std::vector<std::uint16_t> key = rowOf(b1);
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == key) return rowFirst[r];
        rows.push_back(std::move(key));
        rowFirst.push_back(b1);
        return b1;
    };
    if (kindMask_ == 0) {
        // No lookahead peeks: at most three kinds, numbered in the order
        // the loops below would find them (byte 0 is no word byte). A
        // compile makes two of these tables; the general loops cost as much
        // as the rest of a short pattern's compile.
        if (forward_) {
            const std::uint8_t other = number(false, false, 0);
            const std::uint8_t word = needWord_ ? number(false, true, 0) : other;
            for (unsigned b = 0; b < 256; ++b)
                kind1_[b] = isWordByte(static_cast<unsigned char>(b)) ? word : other;
            kind1_[256] = number(needEdge_, false, 0);
        } else {
            number(needEdge_, false, 0);
            number(false, false, 0);
            if (needWord_) number(false, true, 0);
        }
        return;
    }
    if (forward_) {
        if (width_ < 2) {
            for (unsigned b1 = 0; b1 <= 256; ++b1) {
                const bool word = needWord_ && b1 < 256 && isWordByte(static_cast<unsigned char>(b1));
                kind1_[b1] = number(needEdge_ && b1 == 256, word, peeks(byte(b1), -1));
            }
        } else {
            kind2_.assign(257 * 257, 0);
            for (unsigned b1 = 0; b1 <= 256; ++b1) {
                // The end of the text is a row of its own (the edge).
                const unsigned like = b1 == 256 ? b1 : sameRowAs(b1);
                if (like != b1) {
                    std::copy_n(kind2_.begin() + like * 257, 257, kind2_.begin() + b1 * 257);
                    continue;
                }
                const bool word = needWord_ && b1 < 256 && isWordByte(static_cast<unsigned char>(b1));
                for (unsigned b2 = 0; b2 <= 256; ++b2)
                    kind2_[b1 * 257 + b2] = number(needEdge_ && b1 == 256, word, peeks(byte(b1), b1 == 256 ? -1 : byte(b2)));
            }
        }
        return;
    }
    // Reverse: the byte before the position (none at the start, a word
    // byte or another), and the peeks of what comes after it.
    std::vector<std::uint32_t> seen;
    for (unsigned b1 = 0; b1 <= 256; ++b1) {
        if (b1 < 256 && width_ >= 2 && sameRowAs(b1) != b1) continue;  // its peeks are another's
        for (unsigned b2 = 0; b2 <= (width_ < 2 || b1 == 256 ? 0u : 256u); ++b2) {
            const std::uint32_t p = peeks(byte(b1), width_ < 2 || b1 == 256 ? -1 : byte(b2));
            if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
            seen.push_back(p);
            number(needEdge_, false, p);
            number(false, false, p);
            if (needWord_) number(false, true, p);
        }
    }
    if (width_ < 2) {
        reverseKind1_.resize(2 * 256);
        for (unsigned word = 0; word < 2; ++word)
            for (unsigned b = 0; b < 256; ++b)
                reverseKind1_[word * 256 + b] = number(false, needWord_ && word, peeks(static_cast<int>(b), -1));
    }
}

unsigned LazyDfa::forwardKindAt(std::string_view text, std::size_t pos) const {
    const std::size_t n = text.size();
    const unsigned b1 = pos < n ? static_cast<unsigned char>(text[pos]) : 256;
    if (width_ < 2) return withChars(kind1_[b1], text, pos);
    const unsigned b2 = pos + 1 < n ? static_cast<unsigned char>(text[pos + 1]) : 256;
    return withChars(kind2_[b1 * 257 + b2], text, pos);
}

unsigned LazyDfa::reverseKindAt(std::string_view text, std::size_t pos) const {
    const bool word = needWord_ && pos > 0 && isWordByte(static_cast<unsigned char>(text[pos - 1]));
    std::uint32_t peeks = 0;
    if (kindMask_ != 0) peeks = kindPeeksAt(prog_.facts, text, pos, kindMask_);
    return withChars(kindOf(needEdge_ && pos == 0, word, peeks), text, pos);
}

unsigned LazyDfa::wideAnswersAt(std::string_view text, std::size_t pos) const {
    unsigned answers = 0;
    for (std::size_t j = 0; j < wideLooks_.size(); ++j)
        if (shortBodyMatches(prog_.facts, prog_.facts.shortLookaheads[wideLooks_[j]], text, pos)) answers |= 1u << j;
    return answers;
}

std::uint32_t LazyDfa::widePeeks(unsigned answers) const {
    std::uint32_t peeks = 0;
    for (std::size_t j = 0; j < wideLooks_.size(); ++j)
        if ((answers >> j) & 1) peeks |= 1u << wideLooks_[j];
    return peeks;
}

struct LazyDfa::Scratch : rx::Scratch {
    const LazyDfa& dfa;
    const Program& prog;

    struct State {
        State(std::uint8_t f, std::vector<std::uint32_t> p) : flags(f), pcs(std::move(p)) {}
        std::uint8_t flags;
        std::vector<std::uint32_t> pcs;
        // Acceleration: a state where a match may still start that most
        // bytes lead back to is left only on its escape bytes.
        enum class Accel : std::uint8_t { Unchecked, No, Yes } accel = Accel::Unchecked;
        std::shared_ptr<const Escapes> escapes;
        // Whole characters lead back (`[^\n]*` in Unicode mode): the
        // escapes are ASCII bytes and, of the characters that do not, the
        // byte the scan reads first; a jump also stops where the bytes stop
        // being UTF-8.
        bool chars = false;
    };
    struct AccelRow {
        std::uint32_t row;
        const Escapes* escapes;
        bool chars;
    };
    std::size_t accelChecks = 0;  // since the cache was last cleared
    // Acceleration waits until the texts this cache has served come to
    // kAccelMinText bytes (one long text, or many short ones in a row):
    // states built before then are checked at that moment.
    std::size_t earlierTexts = 0;  // bytes of the texts before this one
    std::size_t textBytes = 0;     // of this one
    bool shortText = false;        // still under kAccelMinText
    bool accelWaiting = false;     // a state was left unchecked meanwhile
    // The accelerated states' rows and escapes (at most one per check), so
    // that the scan finds them without dividing a row by the stride.
    std::vector<AccelRow> accelRows;
    // How the jumps have gone since the cache was cleared: where they are
    // short (an escape byte every few bytes, as spaces are in prose), a
    // jump costs more than the steps it saves, and acceleration stops.
    std::size_t jumps = 0;
    std::size_t jumped = 0;  // bytes
    std::vector<State> states;
    // The states by their flags and instructions: the set holds state
    // numbers and hashes and compares the states themselves, so that a
    // state's instructions are kept once and a lookup copies nothing (a
    // state of a long list of words holds thousands). kProbe stands for the
    // state looked up (probeFlags, *probePcs).
    static constexpr std::uint32_t kProbe = 0xFFFFFFFFu;
    std::uint8_t probeFlags = 0;
    const std::vector<std::uint32_t>* probePcs = nullptr;
    static std::size_t hashOf(std::uint8_t flags, const std::vector<std::uint32_t>& pcs) {
        const std::string_view bytes(reinterpret_cast<const char*>(pcs.data()), pcs.size() * sizeof(std::uint32_t));
        return std::hash<std::string_view>{}(bytes) ^ (std::size_t{flags} * 0x9E3779B97F4A7C15ull);
    }
    struct StateHash {
        const Scratch* s;
        std::size_t operator()(std::uint32_t id) const {
            return id == kProbe ? hashOf(s->probeFlags, *s->probePcs) : hashOf(s->states[id].flags, s->states[id].pcs);
        }
    };
    struct SameState {
        const Scratch* s;
        bool operator()(std::uint32_t a, std::uint32_t b) const {
            const std::uint8_t fa = a == kProbe ? s->probeFlags : s->states[a].flags;
            const std::uint8_t fb = b == kProbe ? s->probeFlags : s->states[b].flags;
            const std::vector<std::uint32_t>& pa = a == kProbe ? *s->probePcs : s->states[a].pcs;
            const std::vector<std::uint32_t>& pb = b == kProbe ? *s->probePcs : s->states[b].pcs;
            return fa == fb && pa == pb;
        }
    };
    std::unordered_set<std::uint32_t, StateHash, SameState> index{64, StateHash{this}, SameState{this}};
    std::vector<std::uint32_t> trans;
    std::vector<std::uint32_t> starts;  // by start key; kUnknown until built
    // The targets of marked transitions and starts (kPeek), a block of one
    // per answer of the wide lookaheads each.
    std::vector<std::uint32_t> wideTrans;
    // Whether the last walk asked a wide lookahead: then what it made
    // depends on their answers, and is kept by answer.
    bool askedWide = false;
    std::size_t bytesUsed = 0;          // by states, their keys and rows, roughly
    std::size_t generation = 0;         // of state numbers: changes when the cache is cleared
    // A scan's tail: from `begin` on, the states it went through after its
    // last match had ended, until it died or the text ended at `end`. Each
    // segment is (first position, state row) and lasts to the next one.
    struct Tail {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::vector<std::pair<std::size_t, std::uint32_t>> segments;
        std::size_t generation = 0;
        bool valid = false;
    };
    Tail memo;    // of an earlier scan of this text
    Tail record;  // of the scan going on
    std::size_t lastClearAt = 0;        // bytes scanned when the cache was last cleared
    std::size_t scanned = 0;
    bool thrashing = false;
    Counts* counts = nullptr;           // of the text's cache, set by each scan

    EpsilonWalk walk;
    SparseSet seen;
    std::vector<std::uint32_t> out;
    std::vector<std::uint32_t> todo;
    std::vector<std::uint64_t> marks;   // a bit per instruction, all clear between uses

    explicit Scratch(const LazyDfa& d) : dfa(d), prog(d.prog_), walk(d.prog_) {
        seen.resize(prog.insts.size());
        marks.assign(prog.insts.size() / 64 + 1, 0);
        starts.assign(std::max<std::size_t>(16 * d.numKinds_, std::size_t{64} << d.numShort_), kUnknown);
        clearCache();
    }

    std::size_t stride() const { return dfa.stride_; }

    // The states, their rows and starts hold for any text; the tails, what
    // was scanned and whether the cache thrashed are this text's.
    bool forgetText() override {
        memo = Tail{};
        record = Tail{};
        lastClearAt = 0;
        scanned = 0;
        earlierTexts += textBytes;
        textBytes = 0;
        thrashing = false;
        counts = nullptr;
        jumps = 0;
        jumped = 0;
        answeredAt = npos;  // the wide lookaheads' answers were of that text
        charBitsFrom = charBitsTo = charBitsSpan = 0;
        return true;
    }

    // The character bits (wordCharacterBits()) of positions [charBitsFrom,
    // charBitsTo) of this text, read ahead for the forward scan where \b
    // over characters is asked at every byte.
    std::vector<std::uint8_t> charBits;
    std::size_t charBitsFrom = 0;
    std::size_t charBitsTo = 0;
    std::size_t charBitsSpan = 0;
    // Makes the window hold `pos` (below `limit`), read anew from there
    // where it does not, or where it ends close after it and the text goes
    // on; returns where it ends. A scan that goes on past the window gets
    // one twice as wide, up to the most; one that begins elsewhere (after
    // a prefilter's jump, where it may read a few bytes only) the least.
    std::size_t charBitsAt(std::string_view text, std::size_t pos, std::size_t limit) {
        if (pos < charBitsFrom || pos >= charBitsTo || (charBitsTo - pos < 16 && charBitsTo < limit)) {
            const bool goesOn = charBitsTo > 0 && pos >= charBitsFrom && pos <= charBitsTo + 16;
            charBitsSpan = goesOn ? std::min(charBitsSpan * 2, tuning::kCharBitsWindow) : tuning::kCharBitsFirstWindow;
            charBits.resize(tuning::kCharBitsWindow);
            charBitsFrom = pos;
            charBitsTo = std::min(limit, pos + charBitsSpan);
            wordCharacterBitsOf(text, charBitsFrom, charBitsTo, charBits.data());
        }
        return charBitsTo;
    }


    // Where a transition's or a start's target goes for these answers of
    // the wide lookaheads: the entry itself where the walk that made it
    // asked none, else the answer's place in the entry's block (made on
    // first use; the entry is marked).
    std::uint32_t& targetOf(std::uint32_t& entry, unsigned answers, bool asked) {
        if (!asked) return entry;
        if (entry == kUnknown) {
            entry = kPeek | static_cast<std::uint32_t>(wideTrans.size());
            wideTrans.resize(wideTrans.size() + (std::size_t{1} << dfa.wideLooks_.size()), kUnknown);
        }
        return wideTrans[(entry & kRow) + answers];
    }
    // An entry's target for the answers at `pos`: itself, or from its block.
    std::uint32_t resolve(std::uint32_t entry, std::string_view text, std::size_t pos) {
        if (!(entry & kPeek)) return entry;
        return wideTrans[(entry & kRow) + answersAt(text, pos)];
    }
    // The wide lookaheads' answers at `pos`, kept for where they were last
    // asked: a search that fails anchored at a place asks again there
    // (forgotten when the cache turns to another text).
    std::size_t answeredAt = npos;
    unsigned answered = 0;
    unsigned answersAt(std::string_view text, std::size_t pos) {
        if (pos != answeredAt) {
            answered = dfa.wideAnswersAt(text, pos);
            answeredAt = pos;
        }
        return answered;
    }

    void clearCache() {
        states.clear();
        index.clear();
        trans.clear();
        wideTrans.clear();
        std::fill(starts.begin(), starts.end(), kUnknown);
        // Index 0 stays unused so that kUnknown never names a state.
        states.push_back(State{0, {}});
        bytesUsed = 0;
        ++generation;
        accelChecks = 0;
        accelRows.clear();
        jumps = 0;
        jumped = 0;
        trans.assign(stride(), kUnknown);
    }

    // Interns a state; may clear the cache to make room (`cleared` says so).
    std::uint32_t intern(std::uint8_t flags, const std::vector<std::uint32_t>& pcs, bool& cleared) {
        probeFlags = flags;
        probePcs = &pcs;
        auto it = index.find(kProbe);
        std::uint32_t id;
        if (it != index.end()) {
            id = *it;
        } else {
            const std::size_t cost = stateCost(pcs.size());
            if (states.size() >= dfa.maxStates_ || bytesUsed + cost > kMaxCacheBytes) {
                if (scanned - lastClearAt < dfa.maxStates_ * tuning::kThrashBytesPerState) {
                    thrashing = true;
                    ++counts->dfaGaveUp;
                }
                lastClearAt = scanned;
                clearCache();
                ++counts->dfaCacheCleared;
                cleared = true;
            }
            id = static_cast<std::uint32_t>(states.size());
            bytesUsed += cost;
            states.push_back(State{flags, pcs});
            ++counts->dfaStatesBuilt;
            trans.resize(trans.size() + stride(), kUnknown);
            index.insert(id);
        }
        std::uint32_t tagged = static_cast<std::uint32_t>(id * stride());
        if (flags & kFlagHit) tagged |= kHit;
        if (pcs.empty() && !(flags & kFlagRestart)) tagged |= kDead;
        if (states[id].accel == State::Accel::Yes) tagged |= kAccel;
        return tagged;
    }

    // What a state of `threads` instructions takes: its list, its entry in
    // the index and its row. States of patterns with many threads at once
    // (large counted repeats) are large, so the cache is bounded in bytes
    // as well as in states.
    std::size_t stateCost(std::size_t threads) const {
        return threads * sizeof(std::uint32_t) + stride() * sizeof(std::uint32_t) + 128;
    }

    const State& stateOf(std::uint32_t tagged) const { return states[(tagged & kRow) / stride()]; }

    AccelRow accelOf(std::uint32_t tagged) const {
        for (const AccelRow& a : accelRows)
            if (a.row == (tagged & kRow)) return a;
        const State& st = stateOf(tagged);
        return AccelRow{tagged & kRow, st.escapes.get(), st.chars};
    }

    // The target from `row` on class `cls`, where every kind a byte inside
    // the text can have gives the same one and no wide lookahead is asked;
    // kUnknown otherwise.
    std::uint32_t sameForEveryKind(std::uint32_t row, unsigned cls) {
        std::uint32_t same = kUnknown;
        for (unsigned kind = 0; kind < dfa.numKinds_; ++kind) {
            if (dfa.kinds_[kind].edge) continue;
            std::uint32_t t = trans[row + cls * dfa.numKinds_ + kind];
            if (t == kUnknown) {
                t = dfa.forward_ ? forwardStep(row, cls, kind, 0) : reverseStep(row, cls, kind, 0);
                if (askedWide) return kUnknown;
            }
            if (t & kPeek) return kUnknown;
            t &= ~kAccel;
            if (same != kUnknown && t != same) return kUnknown;
            same = t;
        }
        return same;
    }

    // Whether each UTF-8 character of two to four bytes (utf8_class.h)
    // leads from the state at `tagged` back to it through states with no
    // flag, read in the scan's direction; for those that do not, the byte
    // read first is added to `escapes`. False where that takes more new
    // states than it may build: the cache must not be cleared under the
    // scan.
    bool charsLeadBack(std::uint32_t tagged, ByteSet& escapes) {
        constexpr std::size_t kMostNewStates = 64;
        const std::size_t limit = states.size() + kMostNewStates;
        if (limit + stride() >= dfa.maxStates_ ||
            bytesUsed + (kMostNewStates + stride()) * stateCost(prog.insts.size()) > kMaxCacheBytes)
            return false;
        const std::uint32_t row = tagged & kRow;
        const ByteClasses& classes = prog.facts.classes;
        // The classes of a range's bytes; the forms have a dozen ranges.
        // (Copies: a loop over one range may ask for another.)
        std::vector<std::pair<utf8::ByteRange, std::vector<unsigned>>> known;
        auto classesIn = [&](utf8::ByteRange range) -> std::vector<unsigned> {
            for (const auto& [r, cs] : known)
                if (r == range) return cs;
            std::vector<unsigned> out;
            for (unsigned b = range.lo; b <= range.hi; ++b) {
                const unsigned c = classes.of(static_cast<unsigned char>(b));
                if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
            }
            known.emplace_back(range, out);
            return out;
        };
        bool roomy = true;
        // One step from `from` on `cls`: the target, or kUnknown where it is
        // flagged (on the last byte: where it is not this state).
        auto step = [&](std::uint32_t from, unsigned cls, bool last) -> std::uint32_t {
            if (states.size() >= limit) {
                roomy = false;
                return kUnknown;
            }
            const std::uint32_t next = sameForEveryKind(from & kRow, cls);
            if (next == kUnknown) return kUnknown;
            if (last) return (next & kRow) == row && !(next & (kDead | kPeek)) ? next : kUnknown;
            return (next & kFlags) == 0 ? next : kUnknown;
        };
        // Every step from each of `here` on each class of `range`, into `here`.
        std::vector<std::uint32_t> there;
        auto advance = [&](std::vector<std::uint32_t>& here, utf8::ByteRange range, bool last) {
            there.clear();
            for (const std::uint32_t t : here) {
                for (const unsigned c : classesIn(range)) {
                    const std::uint32_t next = step(t, c, last);
                    if (next == kUnknown) return false;
                    if (std::find(there.begin(), there.end(), next) == there.end()) there.push_back(next);
                }
            }
            here.swap(there);
            return true;
        };
        std::vector<std::uint32_t> here;
        for (const utf8::Sequence& seq : utf8::multiByteForms()) {
            const int n = seq.length;
            // The byte read first (the lead forwards, the last continuation
            // byte backwards), a class at a time: a class some character
            // fails through is escaped there. A jump stops before that
            // byte, and the scan reads the character a byte at a time.
            const utf8::ByteRange opening = seq.bytes[dfa.forward_ ? 0 : n - 1];
            for (const unsigned c : classesIn(opening)) {
                const std::uint32_t first = step(tagged, c, false);
                here.assign(1, first);
                bool ok = first != kUnknown;
                for (int k = 1; ok && k < n; ++k)
                    ok = advance(here, seq.bytes[dfa.forward_ ? k : n - 1 - k], k == n - 1);
                if (!roomy) return false;
                if (ok) continue;
                for (unsigned b = opening.lo; b <= opening.hi; ++b)
                    if (classes.of(static_cast<unsigned char>(b)) == c) escapes.add(static_cast<unsigned char>(b));
                // (Escapes::of would refuse so many: the state stays as it is.)
                if (escapes.count() > 128) return false;
            }
        }
        return true;
    }

    // Decides once whether a state can be accelerated: forward, only states
    // where a match may still start; backward, any live one (`.*` read back
    // from a match's end); and only the first few of them (the idle state,
    // where most of a long scan is spent, comes early). Fills in the state's
    // whole row to see which bytes leave it.
    void checkAccel(std::uint32_t tagged) {
        const std::uint32_t row = tagged & kRow;
        State& st = states[row / stride()];
        if (st.accel != State::Accel::Unchecked) return;
        if (shortText) {
            accelWaiting = true;
            return;
        }
        st.accel = State::Accel::No;
        if (dfa.forward_ ? !(st.flags & kFlagRestart) : st.pcs.empty()) return;
        if (accelChecks >= tuning::kAccelChecks) return;
        // Filling the row must not clear the cache under our feet.
        if (states.size() + stride() >= dfa.maxStates_) return;
        ++accelChecks;
        const ByteClasses& classes = prog.facts.classes;
        const unsigned kinds = dfa.numKinds_;
        bool classLeaves[256] = {};
        for (unsigned cls = 0; cls < classes.count(); ++cls) {
            for (unsigned kind = 0; kind < kinds; ++kind) {
                if (dfa.kinds_[kind].edge) continue;  // the edge is read byte by byte
                std::uint32_t t = trans[row + cls * kinds + kind];
                if (t == kUnknown) {
                    t = dfa.forward_ ? forwardStep(row, cls, kind, 0) : reverseStep(row, cls, kind, 0);
                    if (askedWide) t = kPeek;
                }
                // (Where the wide lookaheads decide, the byte is taken to leave.)
                if ((t & kPeek) || (t & kRow) != row) classLeaves[cls] = true;
            }
        }
        ByteSet leaves;
        bool continuationsLeave = true;
        for (unsigned b = 0; b < 256; ++b) {
            const bool leaving = classLeaves[classes.of(static_cast<unsigned char>(b))];
            if (leaving) leaves.add(static_cast<unsigned char>(b));
            if (b >= 0x80 && b < 0xC0) continuationsLeave = continuationsLeave && leaving;
        }
        // Where every continuation byte leaves it (a state of whole
        // characters, which text other than ASCII would make jump a few
        // bytes at a time), the whole characters may still lead back.
        bool chars = false;
        if (continuationsLeave) {
            ByteSet charEscapes;
            for (unsigned b = 0; b < 0x80; ++b)
                if (leaves.contains(static_cast<unsigned char>(b))) charEscapes.add(static_cast<unsigned char>(b));
            if (charsLeadBack(tagged, charEscapes)) {
                leaves = charEscapes;
                chars = true;
                if (counts) ++counts->characterJumps;
            }
        }
        std::shared_ptr<const Escapes> escapes = Escapes::of(leaves);
        if (!escapes) return;
        State& again = states[row / stride()];
        again.accel = State::Accel::Yes;
        again.escapes = std::move(escapes);
        again.chars = chars;
        accelRows.push_back(AccelRow{row, again.escapes.get(), chars});
        // Every way into this state now says so.
        for (std::vector<std::uint32_t>* targets : {&trans, &starts, &wideTrans})
            for (std::uint32_t& t : *targets)
                if (t != kUnknown && !(t & kPeek) && (t & kRow) == row) t |= kAccel;
    }

    // The text a search reads: once the texts served reach kAccelMinText,
    // the states left unchecked before are checked, oldest first.
    void takeText(std::size_t size) {
        textBytes = size;
        shortText = earlierTexts + size < tuning::kAccelMinText;
        if (shortText || !accelWaiting) return;
        accelWaiting = false;
        const std::size_t built = states.size();
        for (std::size_t i = 1; i < built && i < states.size(); ++i)
            checkAccel(static_cast<std::uint32_t>(i * stride()));
    }

    // Counts a jump of `length` bytes; every so many, stops accelerating
    // if they were short on average (the states keep their escapes, but no
    // way into them says so any more, and they are not checked again).
    void countJump(std::size_t length) {
        jumped += length;
        if (++jumps % tuning::kAccelJudgeEvery != 0) return;
        if (jumped >= tuning::kAccelJudgeEvery * tuning::kAccelMinJump) {
            jumped = 0;
            return;
        }
        ++counts->accelerationStopped;
        for (const AccelRow& a : accelRows) states[a.row / stride()].accel = State::Accel::No;
        for (std::vector<std::uint32_t>* targets : {&trans, &starts, &wideTrans})
            for (std::uint32_t& t : *targets) t &= ~kAccel;
        accelRows.clear();
    }

    // A target read before its state was found accelerable gains the flag.
    std::uint32_t retag(std::uint32_t tagged) const {
        if (stateOf(tagged).accel == State::Accel::Yes) tagged |= kAccel;
        return tagged;
    }

    // ---- forward: ordered lists built by the shared epsilon walk

    struct Collector {
        const LookAround& around;
        const Program& prog;
        SparseSet& seen;
        std::vector<std::uint32_t>& out;
        bool rejectAccept;
        std::uint32_t wideMask;
        bool& askedWide;
        void onByte(std::uint32_t pc) {
            if (seen.insert(pc)) out.push_back(pc);
        }
        bool holds(const Inst& in, std::size_t) {
            if (in.op != Op::Lookahead) return rx::holds(in.op, around);
            return holdsLookahead(prog, wideMask, in, around, askedWide);
        }
        bool onTarget(const Inst& in, std::size_t) { return in.op == Op::Accept && !rejectAccept; }
        void onSave(const Inst&, std::size_t, EpsilonWalk&) {}
        void restoreBound(std::uint32_t, std::size_t) {}
    };

    // What the assertions the program has can see at `pos`; the rest is left
    // false, so that starts the program cannot tell apart share one state.
    // (The wide lookaheads' answers are asked apart, where a walk needs them.)
    LookAround aroundStart(std::string_view text, std::size_t pos) const {
        const AssertionSet& a = dfa.asked_;
        LookAround around = lookAt(text, pos, a.charWord);
        around.atStart = around.atStart && a.textBegin;
        around.atEnd = around.atEnd && a.textEnd;
        around.leftWord = around.leftWord && a.word;
        around.rightWord = around.rightWord && a.word;
        if (dfa.kindMask_ != 0) around.peeks = kindPeeksAt(prog.facts, text, pos, dfa.kindMask_);
        return around;
    }

    std::uint32_t forwardStart(std::string_view text, std::size_t from, bool anchored, bool nonEmpty) {
        // Where nothing around a position matters, every position starts
        // alike: the common case, and searches come by the million where
        // matches are empty.
        const bool plain = dfa.plainStarts_;
        if (plain && starts[anchored * 2u + nonEmpty] != kUnknown) return starts[anchored * 2u + nonEmpty];
        LookAround around = plain ? LookAround{} : aroundStart(text, from);
        const unsigned kind = plain ? 0 : dfa.forwardKindAt(text, from);
        const unsigned key = ((around.atStart * 2u + around.leftWord) * dfa.numKinds_ + kind) * 4u + anchored * 2u + nonEmpty;
        if (const std::uint32_t known = resolve(starts[key], text, from); known != kUnknown) return known;
        const unsigned answers = answersAt(text, from);
        around.answers = dfa.widePeeks(answers);
        out.clear();
        seen.clear();
        askedWide = false;
        Collector c{around, prog, seen, out, nonEmpty, dfa.wideMask_, askedWide};
        walk.beginStep();
        const bool hit = walk.run(prog.start, 0, c);
        std::uint8_t flags = hit ? kFlagHit : 0;
        if (!anchored && !prog.facts.starts.onlyAtZero() && !hit) flags |= kFlagRestart;
        bool cleared = false;
        const std::uint32_t id = intern(flags, out, cleared);
        targetOf(starts[key], answers, askedWide) = id;
        checkAccel(id);  // may flag the target, or clear the cache
        const std::uint32_t tagged = resolve(starts[key], text, from);
        return tagged == kUnknown ? id : tagged;
    }

    // What the assertions see after consuming a byte of class `cls`, where
    // what comes after it (in the direction of reading) is of kind `kind`.
    LookAround aroundAfter(unsigned cls, unsigned kind, bool reverse) const {
        const LazyDfa::Kind& k = dfa.kinds_[kind];
        return aroundAfterByte(prog.facts.classes.representative(cls), k.edge, k.word, k.peeks, reverse, k.chars);
    }

    // The target from the state at `row` on a byte of class `cls` followed
    // by a position of kind `kind` where the wide lookaheads answer
    // `answers`; kept in the table unless making it cleared the cache.
    std::uint32_t forwardStep(std::uint32_t row, unsigned cls, unsigned kind, unsigned answers) {
        // (Read before the new state is interned, which may move the states.)
        const std::vector<std::uint32_t>& pcs = states[row / stride()].pcs;
        const std::uint8_t sourceFlags = states[row / stride()].flags;
        const unsigned char b = prog.facts.classes.representative(cls);
        LookAround around = aroundAfter(cls, kind, false);
        around.answers = dfa.widePeeks(answers);
        out.clear();
        seen.clear();
        askedWide = false;
        Collector c{around, prog, seen, out, false, dfa.wideMask_, askedWide};
        walk.beginStep();
        bool hit = false;
        for (std::uint32_t pc : pcs) {
            const Inst& in = prog.insts[pc];
            if (prog.matches(in, b) && walk.run(in.next, 0, c)) {
                hit = true;
                break;  // what ranks below the match is dropped
            }
        }
        bool restart = (sourceFlags & kFlagRestart) != 0;
        if (!hit && restart && walk.run(prog.start, 0, c)) hit = true;
        restart = restart && !hit;
        const std::uint8_t flags = static_cast<std::uint8_t>((hit ? kFlagHit : 0) | (restart ? kFlagRestart : 0));
        bool cleared = false;
        const std::uint32_t id = intern(flags, out, cleared);
        if (!cleared) targetOf(trans[row + cls * dfa.numKinds_ + kind], answers, askedWide) = id;
        return id;
    }

    // ---- reverse: sets, any way will do

    // `out` in order, as a state's key wants it: sorted where it is short,
    // read off a bitmap of the program where it is long (a state of a long
    // list of words holds thousands of instructions, and is made again for
    // every class of byte a step reads).
    void putInOrder() {
        if (out.size() < 32 || out.size() * 16 < marks.size()) {
            std::sort(out.begin(), out.end());
            return;
        }
        for (const std::uint32_t pc : out) marks[pc >> 6] |= std::uint64_t{1} << (pc & 63);
        out.clear();
        for (std::size_t w = 0; w < marks.size(); ++w)
            for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
                out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))));
        std::fill(marks.begin(), marks.end(), 0);
    }

    // Adds everything reachable from `pc` without consuming; true when the
    // reversed pattern's end (the match's start) is among it.
    bool reach(std::uint32_t pc, const LookAround& around) {
        bool hit = false;
        todo.assign(1, pc);
        while (!todo.empty()) {
            const std::uint32_t q = todo.back();
            todo.pop_back();
            if (!seen.insert(q)) continue;
            const Inst& in = prog.insts[q];
            if (in.consumes()) {
                out.push_back(q);
            } else if (in.op == Op::Accept) {
                hit = true;
            } else if (in.op == Op::Lookahead ? holdsLookahead(prog, dfa.wideMask_, in, around, askedWide)
                                               : (!in.isAssertion() || holds(in.op, around))) {
                std::uint32_t next[2];
                const int count = epsilonSuccessors(in, next);
                todo.insert(todo.end(), next, next + count);
            }
        }
        return hit;
    }

    std::uint32_t reverseStart(std::string_view text, std::size_t end) {
        LookAround around = aroundStart(text, end);
        const unsigned key = ((((((around.atStart * 2u + around.atEnd) * 2u + around.leftWord) * 2u + around.rightWord) *
                                   2u +
                               around.leftCharWord) *
                                  2u +
                              around.rightCharWord)
                             << dfa.numShort_) |
                            around.peeks;
        if (const std::uint32_t known = resolve(starts[key], text, end); known != kUnknown) return known;
        const unsigned answers = answersAt(text, end);
        around.answers = dfa.widePeeks(answers);
        out.clear();
        seen.clear();
        askedWide = false;
        const bool hit = reach(prog.start, around);
        putInOrder();
        bool cleared = false;
        const std::uint32_t id = intern(hit ? kFlagHit : 0, out, cleared);
        targetOf(starts[key], answers, askedWide) = id;
        checkAccel(id);  // may flag the target, or clear the cache
        const std::uint32_t tagged = resolve(starts[key], text, end);
        return tagged == kUnknown ? id : tagged;
    }

    std::uint32_t reverseStep(std::uint32_t row, unsigned cls, unsigned kind, unsigned answers) {
        // (Read before the new state is interned, which may move the states.)
        const std::vector<std::uint32_t>& pcs = states[row / stride()].pcs;
        const unsigned char b = prog.facts.classes.representative(cls);
        LookAround around = aroundAfter(cls, kind, true);
        around.answers = dfa.widePeeks(answers);
        out.clear();
        seen.clear();
        askedWide = false;
        bool hit = false;
        for (std::uint32_t pc : pcs) {
            const Inst& in = prog.insts[pc];
            if (prog.matches(in, b) && reach(in.next, around)) hit = true;
        }
        putInOrder();
        bool cleared = false;
        const std::uint32_t id = intern(hit ? kFlagHit : 0, out, cleared);
        if (!cleared) targetOf(trans[row + cls * dfa.numKinds_ + kind], answers, askedWide) = id;
        return id;
    }
};

bool LazyDfa::findEnd(const Input& input, Cache& cache, std::size_t& end, std::size_t* read) const {
    Scratch& d = cache.get(slot_, [&] { return std::make_unique<Scratch>(*this); });
    if (d.thrashing) return false;
    d.counts = &cache.counts();
    auto textUtf8 = [&]() -> TextUtf8& { return textUtf8Of(cache); };
    const std::string_view text = input.text;
    d.takeText(text.size());
    const std::size_t from = input.from;
    // Bytes are read up to `n`, the search's end; the kinds of positions
    // look at the text beyond it, as assertions do.
    const std::size_t textEnd = text.size();
    const std::size_t n = input.stop();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t base = d.scanned;
    std::uint32_t s = d.forwardStart(text, from, input.anchored, input.nonEmptyAtStart);
    std::size_t last = (s & kHit) ? from : npos;
    std::size_t p = from;
    // Entries are looked up by the consumed byte and, where assertions care,
    // by the kind of what follows it; most programs need no kind at all.
    // The last bytes, whose kinds see the text's end, are read one at a time.
    const std::size_t ahead = numKinds_ == 1 ? 0 : std::max(1u, width_);
    const std::size_t quietLimit = std::min(n, textEnd >= ahead ? textEnd - ahead : 0);
    // The table is read through a pointer kept in a register; making a
    // state may move the table, and then the pointer is taken again.
    const std::uint32_t* trans = d.trans.data();
    // (The wide lookaheads, where a transition is marked, are asked at the
    // position after the byte.)
    auto step = [&](unsigned kind) -> bool {
        std::uint32_t t = trans[(s & kRow) + column_[bytes[p]] + kind];
        if (t & kPeek) t = d.resolve(t, text, p + 1);
        if (t == kUnknown) {
            d.scanned = base + (p - from);
            t = d.forwardStep(s & kRow, prog_.facts.classes.of(bytes[p]), kind, d.answersAt(text, p + 1));
            if (d.thrashing) return false;
            d.checkAccel(t);
            t = d.retag(t);
            trans = d.trans.data();
        }
        s = t;
        return true;
    };
    // After entering an accelerated state at p, jump to the next byte that
    // leaves it (the loop's ++p lands there).
    auto accelerate = [&]() {
        if (p + 1 >= quietLimit || d.accelRows.empty()) return;
        const std::size_t from = p + 1;
        const Scratch::AccelRow accel = d.accelOf(s);
        p = jumpForwards(*accel.escapes, accel.chars, text, from, quietLimit, textUtf8) - 1;
        d.countJump(p + 1 - from);
    };
    bool dead = (s & kDead) != 0;
    // Once a match has ended, the scan goes on only while a thread that ranks
    // above it may still end a longer one. When that goes on for a while
    // (tailCheck), the tail loop takes over: it records the states it goes
    // through, and stops as soon as it is in the state an earlier scan of
    // this text was in at the same position after its last match: from
    // there the same states follow, and no match. So a search that starts
    // where the last match ended does not read again to where the last one
    // gave up (`a*b|a` on a long run of `a`: each search would otherwise
    // read to the text's end).
    using tuning::kTailSlack;
    std::size_t tailCheck = static_cast<std::size_t>(-1);
    // One loop per way of finding a kind, so that the common one stays tight.
    // The inner loop runs while transitions are known and lead to states
    // with no flag: such a target is its own row offset, in [1, kRow], so one
    // unsigned compare sends the unknown (0) and the flagged ones out, and
    // the tail check becomes the loop's limit. A flagged state's row is its
    // offset with the flags masked off; its flags were seen to when it was
    // entered, so the loop may leave from it too.
    auto scan = [&](auto kindAfter, std::size_t stopAt) -> bool {
        while (p < stopAt) {
            std::size_t limit = tailCheck < stopAt ? tailCheck + 1 : stopAt;
            // The byte's column is found apart from the state, so that the
            // chain from one state to the next is one load.
            const std::uint32_t* table = trans;
            std::size_t cur = s & kRow;
            std::uint32_t t = kUnknown;
            const std::size_t entered = p;
            while (p < limit) {
                const std::uint32_t* column = table + column_[bytes[p]] + kindAfter(p);
#if defined(__GNUC__)
                // (Else the compiler adds the state in first, and the chain
                // is an add and a load.)
                asm("" : "+r"(column));
#endif
                t = column[cur];
                if (t - 1 >= kRow) [[unlikely]] {
                    // A known state whose one flag is a match's end stays
                    // in the loop (`\w+`: one a byte), the limit moved
                    // with the tail check.
                    if ((t & kFlags) != kHit) break;
                    last = p + 1;
                    tailCheck = p + 1 + kTailSlack;
                    limit = tailCheck < stopAt ? tailCheck + 1 : stopAt;
                    cur = t & kRow;
                    ++p;
                    continue;
                }
                cur = t;
                ++p;
            }
            if (p != entered) s = static_cast<std::uint32_t>(cur);
            if (p >= limit) return true;
            // A known target with flags (a match ends, the state is dead or
            // accelerated) is taken as it is: a word of `\w+` is a run of
            // them, one a byte. The unknown and the marked ones need step.
            if (t != kUnknown && !(t & kPeek)) {
                s = t;
            } else if (!step(kindAfter(p))) {
                return false;
            }
            if (s & kFlags) {
                if (s & kHit) {
                    last = p + 1;
                    tailCheck = p + 1 + kTailSlack;
                }
                if (s & kDead) {
                    dead = true;
                    return true;
                }
                if (s & kAccel) accelerate();
            }
            if (p++ >= tailCheck) return true;
        }
        return true;
    };
    // \b over characters: the bits come from the window read ahead, and the
    // scan goes window by window (an accelerated jump may land past one).
    auto byWindows = [&](auto scanTo) -> bool {
        for (;;) {
            if (p >= quietLimit) return true;
            const std::size_t stopAt = std::min(quietLimit, d.charBitsAt(text, p + 1, quietLimit + 1) - 1);
            if (!scanTo(stopAt)) return false;
            // (A scan that stops before its window's end has died or
            // passed its tail check.)
            if (dead || stopAt >= quietLimit || p > tailCheck) return true;
        }
    };
    auto fast = [&]() -> bool {
        if (numKinds_ == 1) return scan([](std::size_t) { return 0u; }, quietLimit);
        if (kindInside_ >= 0) {
            const unsigned kind = static_cast<unsigned>(kindInside_);
            return scan([kind](std::size_t) { return kind; }, quietLimit);
        }
        if (needChars_) {
            return byWindows([&](std::size_t stopAt) {
                const std::uint8_t* bits = d.charBits.data();
                const std::size_t first = d.charBitsFrom;
                if (width_ < 2)
                    return scan(
                        [&](std::size_t at) -> unsigned { return kind1_[bytes[at + 1]] * 4u + bits[at + 1 - first]; },
                        stopAt);
                return scan([&](std::size_t at) -> unsigned {
                    return kind2_[bytes[at + 1] * 257u + bytes[at + 2]] * 4u + bits[at + 1 - first];
                }, stopAt);
            });
        }
        if (width_ < 2) return scan([&](std::size_t at) -> unsigned { return kind1_[bytes[at + 1]]; }, quietLimit);
        return scan([&](std::size_t at) -> unsigned { return kind2_[bytes[at + 1] * 257u + bytes[at + 2]]; },
                    quietLimit);
    };
    // Returns 1 when the tail ended (dead, or known to die), 0 when a new
    // match ended and the fast loop should go on, -1 when the cache thrashed.
    auto tail = [&]() -> int {
        Scratch::Tail& memo = d.memo;
        const bool usable = memo.valid && memo.generation == d.generation;
        std::size_t seg = 0;
        if (usable && p >= memo.begin) {
            const auto it = std::upper_bound(memo.segments.begin(), memo.segments.end(), std::make_pair(p, ~0u));
            seg = static_cast<std::size_t>(it - memo.segments.begin());
            seg = seg > 0 ? seg - 1 : 0;
        }
        Scratch::Tail& rec = d.record;
        rec.valid = true;
        rec.begin = p;
        rec.segments.assign(1, {p, s & kRow});
        for (; p < n; ++p) {
            // (State numbers are only comparable while the cache has not
            // been cleared since.)
            if (usable && p >= memo.begin && p < memo.end && memo.generation == d.generation) {
                while (seg + 1 < memo.segments.size() && memo.segments[seg + 1].first <= p) ++seg;
                if (memo.segments[seg].second == (s & kRow)) {
                    // Dies where the earlier scan died, with no match on
                    // the way; counted as read that far.
                    dead = true;
                    ++d.counts->tailStops;
                    p = std::min(memo.end, n) - 1;
                    return 1;
                }
            }
            if (!step(forwardKindAt(text, p + 1))) return -1;
            if (s & kHit) {
                last = p + 1;
                tailCheck = p + 1 + kTailSlack;
                rec.valid = false;
                ++p;
                return 0;
            }
            if (s & kDead) {
                dead = true;
                break;
            }
            if ((s & kRow) != rec.segments.back().second) {
                if (rec.segments.size() >= (std::size_t{1} << 16)) rec.valid = false;
                if (rec.valid) rec.segments.push_back({p + 1, s & kRow});
            }
        }
        // Died at p (or ran to the text's end): the record is a tail to
        // remember. One cut short by the search's end says nothing.
        if (!dead && n < textEnd) rec.valid = false;
        if (rec.valid && d.generation == rec.generation) {
            rec.end = p < n ? p + 1 : n;
            std::swap(d.memo, rec);
        }
        return 1;
    };
    if (!dead) {
        d.record.generation = d.generation;
        if ((s & kAccel) && p < quietLimit) {
            const Scratch::AccelRow accel = d.accelOf(s);
            p = jumpForwards(*accel.escapes, accel.chars, text, p, quietLimit, textUtf8);
        }
        for (;;) {
            if (!fast()) return false;
            if (dead || p >= n || p < tailCheck) break;
            const int t = tail();
            if (t < 0) return false;
            if (t > 0) break;
        }
        // The last bytes, whose kinds see the text's end; the loops leave p
        // on the byte that led to the dead state.
        for (; !dead && p < n; ++p) {
            if (!step(numKinds_ == 1 ? 0 : forwardKindAt(text, p + 1))) return false;
            if (s & kHit) last = p + 1;
            if (s & kDead) {
                dead = true;
                break;
            }
        }
    }
    if (p < n) ++p;  // the byte that led to the dead state was read
    d.scanned = base + (p - from);
    if (read) *read = p - from;
    end = last;
    return true;
}

template <class OnHit, class OnHits>
bool LazyDfa::scanBack(std::string_view text, std::size_t end, std::size_t low, Cache& cache, OnHit onHit,
                       OnHits onHits) const {
    Scratch& d = cache.get(slot_, [&] { return std::make_unique<Scratch>(*this); });
    if (d.thrashing) return false;
    d.counts = &cache.counts();
    auto textUtf8 = [&]() -> TextUtf8& { return textUtf8Of(cache); };
    d.takeText(text.size());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t base = d.scanned;
    std::uint32_t s = d.reverseStart(text, end);
    if (s & kHit) onHit(end);
    std::size_t q = end;
    auto step = [&](unsigned kind) -> bool {
        std::uint32_t t = d.trans[(s & kRow) + column_[bytes[q - 1]] + kind];
        if (t & kPeek) t = d.resolve(t, text, q - 1);
        if (t == kUnknown) {
            d.scanned = base + (end - q);
            t = d.reverseStep(s & kRow, prog_.facts.classes.of(bytes[q - 1]), kind, d.answersAt(text, q - 1));
            if (d.thrashing) return false;
            d.checkAccel(t);
            t = d.retag(t);
        }
        s = t;
        return true;
    };
    if (!(s & kDead)) {
        // Going back, what follows the byte read next is the byte before it
        // (or the text's start) and, for short lookaheads, the bytes after.
        const bool plain = numKinds_ == 1;
        const bool byLeftByte = !plain && kindMask_ == 0;
        const bool byTable = !plain && !reverseKind1_.empty();
        // Where no byte's kind depends on its neighbours, away from the
        // text's start the kind is one and the same: an inner loop then
        // runs over known transitions to states with no flag, as the
        // forward scan's does.
        const bool sameKind = plain || (byLeftByte && !needWord_ && !needChars_);
        const unsigned kindInside = plain ? 0 : kindOf(false, false, 0);
        const std::size_t insideStop = std::max<std::size_t>(low, 1);
        // Over known transitions to states with no flag, one load a byte;
        // columnOf(b) is where byte b's entries start in a row, its kind
        // added.
        auto inner = [&](auto columnOf) {
            const std::uint32_t* trans = d.trans.data();
            std::size_t cur = s;
            while (q > insideStop) {
                const std::uint32_t* column = trans + columnOf(bytes[q - 1]);
#if defined(__GNUC__)
                asm("" : "+r"(column));  // (one load from state to state, as forward)
#endif
                const std::uint32_t t = column[cur];
                if (t - 1 >= kRow) break;
                cur = t;
                --q;
            }
            s = static_cast<std::uint32_t>(cur);
        };
        for (; q > low; --q) {
            if ((byteKinds_ || sameKind) && !(s & kFlags)) {
                if (byteKinds_) {
                    inner([&](unsigned char b) { return reverseColumn_[b]; });
                } else {
                    inner([&](unsigned char b) { return column_[b] + kindInside; });
                }
                if (q <= low) break;
            }
            unsigned kind = 0;
            if (byLeftByte) {
                kind = withChars(kindOf(needEdge_ && q == 1, needWord_ && q > 1 && isWordByte(bytes[q - 2]), 0), text, q - 1);
            } else if (byTable && q > 1) {
                kind = withChars(reverseKind1_[isWordByte(bytes[q - 2]) * 256u + bytes[q - 1]], text, q - 1);
            } else if (!plain) {
                kind = reverseKindAt(text, q - 1);
            }
            if (!step(kind)) return false;
            if (s & (kHit | kDead)) {
                if (s & kHit) onHit(q - 1);
                if (s & kDead) break;
            }
            if ((s & kAccel) && q - 1 > insideStop && !d.accelRows.empty()) {
                // Entered a state most bytes lead back to, at q - 1: on
                // back to the byte before the last escape byte above
                // insideStop (the loop's --q lands there). A hit state
                // stays one all the way, and the leftmost place counts.
                const std::size_t at = q - 1;
                const Scratch::AccelRow accel = d.accelOf(s);
                const std::size_t escape = accel.escapes->skipBack(bytes, insideStop, at);
                std::size_t to = escape == npos ? insideStop : escape + 1;
                // Back over whole characters only.
                if (accel.chars) to = utf8Since(text, to, at, textUtf8);
                d.countJump(at - to);
                if (s & kHit) onHits(to, at, accel.chars);
                q = to + 1;
            }
        }
    }
    d.scanned = base + (end - q);
    return true;
}

bool LazyDfa::findStart(std::string_view text, std::size_t end, std::size_t low, Cache& cache,
                        std::size_t& start) const {
    // Offsets come in falling order: the last one told is the leftmost.
    start = npos;
    return scanBack(
        text, end, low, cache, [&](std::size_t q) { start = q; },
        [&](std::size_t from, std::size_t, bool) { start = from; });
}

bool LazyDfa::markStarts(std::string_view text, std::size_t low, Cache& cache,
                         std::vector<std::uint64_t>& starts) const {
    const std::size_t n = text.size();
    starts.assign((n - low) / 64 + 1, 0);
    auto mark = [&](std::size_t q) { starts[(q - low) >> 6] |= std::uint64_t{1} << ((q - low) & 63); };
    return scanBack(text, n, low, cache, mark, [&](std::size_t from, std::size_t to, bool chars) {
        // Over whole characters, only where one begins.
        for (std::size_t q = from; q <= to; ++q)
            if (!chars || (static_cast<unsigned char>(text[q]) & 0xC0) != 0x80) mark(q);
    });
}

}  // namespace rx
