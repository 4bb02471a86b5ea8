#include "regex/dfa.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "regex/epsilon.h"
#include "regex/matcher.h"

namespace rx {

namespace {

// A transition's target: where the state's row starts in the table (its
// index times the row length) with flags, so the scan loop learns "a match
// ends here", "nothing can follow" and "most bytes lead back here" without
// another lookup.
constexpr std::uint32_t kUnknown = 0;
constexpr std::uint32_t kHit = 1u << 31;
constexpr std::uint32_t kDead = 1u << 30;
constexpr std::uint32_t kAccel = 1u << 29;
constexpr std::uint32_t kRow = kAccel - 1;
constexpr std::uint32_t kFlags = ~kRow;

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

// What the assertions see at one position.
struct Context {
    bool atStart;   // offset 0
    bool atEnd;     // end of the text
    bool leftWord;  // the byte before is a word byte
    bool rightWord; // the byte after is a word byte
};

bool holdsAt(const Inst& in, const Context& c) {
    switch (in.op) {
        case Op::LineBegin: return c.atStart;
        case Op::LineEnd: return c.atEnd;
        case Op::WordBoundary: return c.leftWord != c.rightWord;
        case Op::NotWordBoundary: return c.leftWord == c.rightWord;
        default: return false;
    }
}

}  // namespace

struct LazyDfa::Impl {
    const Program& prog;
    const bool forward;
    std::uint8_t classOf[256];
    std::uint16_t column[256];  // classOf[b] * numKinds: where byte b's entries start in a row
    std::uint8_t kindOf[256];   // the kind of byte b as the byte after a position
    unsigned char representative[256];
    unsigned numClasses = 0;
    bool hasStart = false;  // the program has ^
    bool hasEnd = false;    // the program has $
    bool needWord = false;  // \b or \B: kinds are other byte, word byte, edge
    bool needEdge = false;  // only the edge matters: kinds are byte, edge
    unsigned numKinds = 1;
    std::size_t stride = 0;

    struct State {
        State(std::uint8_t f, std::vector<std::uint32_t> p) : flags(f), pcs(std::move(p)) {}
        std::uint8_t flags;
        std::vector<std::uint32_t> pcs;
        // Acceleration: a state where a match may still start that most
        // bytes lead back to is left only on these bytes (memchr finds them).
        enum class Accel : std::uint8_t { Unchecked, No, Yes } accel = Accel::Unchecked;
        std::uint8_t escapeCount = 0;  // up to 3 for memchr; 0 with `escapeTable` for more
        unsigned char escapes[3] = {};
        std::shared_ptr<const std::array<bool, 256>> escapeTable;
    };
    std::size_t accelChecks = 0;  // since the cache was last cleared
    std::vector<State> states;
    std::unordered_map<std::string, std::uint32_t> index;
    std::vector<std::uint32_t> trans;
    std::vector<std::uint32_t> starts;  // by start key; kUnknown until built
    std::size_t maxStates = 0;
    std::size_t lastClearAt = 0;  // bytes scanned when the cache was last cleared
    std::size_t scanned = 0;
    bool thrashing = false;

    EpsilonWalk walk;
    SparseSet seen;
    std::vector<std::uint32_t> out;
    std::vector<std::uint32_t> todo;
    std::string key;

    Impl(const Program& p, Direction d) : prog(p), forward(d == Direction::Forward), walk(p) {
        for (std::size_t i = 1; i < p.insts.size(); ++i) {
            const Op op = p.insts[i].op;
            needWord = needWord || op == Op::WordBoundary || op == Op::NotWordBoundary;
            hasStart = hasStart || op == Op::LineBegin;
            hasEnd = hasEnd || op == Op::LineEnd;
        }
        // Forward, ^ only matters where a search starts, which the start
        // state knows; reverse, the same holds for $.
        needEdge = forward ? hasEnd : hasStart;
        numKinds = needWord ? 3 : (needEdge ? 2 : 1);
        buildClasses();
        stride = static_cast<std::size_t>(numClasses) * numKinds;
        for (unsigned b = 0; b < 256; ++b) {
            column[b] = static_cast<std::uint16_t>(classOf[b] * numKinds);
            kindOf[b] = needWord && classes::isWord(static_cast<unsigned char>(b)) ? 1 : 0;
        }
        maxStates = std::clamp<std::size_t>((std::size_t{8} << 20) / (stride * sizeof(std::uint32_t) + 64), 64, 20000);
        seen.resize(p.insts.size());
        starts.assign(64, kUnknown);
        clearCache();
    }

    void buildClasses() {
        bool boundary[257] = {};
        boundary[0] = true;
        auto splitSet = [&](const ByteSet& s) {
            for (unsigned b = 1; b < 256; ++b)
                if (s.contains(static_cast<unsigned char>(b)) != s.contains(static_cast<unsigned char>(b - 1)))
                    boundary[b] = true;
        };
        for (const ByteSet& s : prog.sets) splitSet(s);
        for (std::size_t i = 1; i < prog.insts.size(); ++i) {
            if (prog.insts[i].op == Op::Byte) {
                boundary[prog.insts[i].arg] = true;
                boundary[prog.insts[i].arg + 1] = true;
            }
        }
        if (needWord) splitSet(classes::word());
        int cls = -1;
        for (unsigned b = 0; b < 256; ++b) {
            if (boundary[b]) {
                ++cls;
                representative[cls] = static_cast<unsigned char>(b);
            }
            classOf[b] = static_cast<std::uint8_t>(cls);
        }
        numClasses = static_cast<unsigned>(cls + 1);
    }

    void clearCache() {
        states.clear();
        index.clear();
        trans.clear();
        std::fill(starts.begin(), starts.end(), kUnknown);
        // Index 0 stays unused so that kUnknown never names a state.
        states.push_back(State{0, {}});
        accelChecks = 0;
        trans.assign(stride, kUnknown);
    }

    // Interns a state; may clear the cache to make room (`cleared` says so).
    std::uint32_t intern(std::uint8_t flags, const std::vector<std::uint32_t>& pcs, bool& cleared) {
        key.assign(1, static_cast<char>(flags));
        key.append(reinterpret_cast<const char*>(pcs.data()), pcs.size() * sizeof(std::uint32_t));
        auto it = index.find(key);
        std::uint32_t id;
        if (it != index.end()) {
            id = it->second;
        } else {
            if (states.size() >= maxStates) {
                if (scanned - lastClearAt < maxStates * 8) thrashing = true;
                lastClearAt = scanned;
                clearCache();
                cleared = true;
            }
            id = static_cast<std::uint32_t>(states.size());
            states.push_back(State{flags, pcs});
            trans.resize(trans.size() + stride, kUnknown);
            index.emplace(key, id);
        }
        std::uint32_t tagged = static_cast<std::uint32_t>(id * stride);
        if (flags & kFlagHit) tagged |= kHit;
        if (pcs.empty() && !(flags & kFlagRestart)) tagged |= kDead;
        if (states[id].accel == State::Accel::Yes) tagged |= kAccel;
        return tagged;
    }

    // Decides once whether a state can be accelerated: only forward states
    // where a match may still start, and only the first few of them (the
    // idle state, where most of a long scan is spent, comes early). Fills in
    // the state's whole row to see which bytes leave it.
    void checkAccel(std::uint32_t tagged) {
        const std::uint32_t row = tagged & kRow;
        State& st = states[row / stride];
        if (st.accel != State::Accel::Unchecked) return;
        st.accel = State::Accel::No;
        if (!forward || !(st.flags & kFlagRestart) || accelChecks >= 8) return;
        // Filling the row must not clear the cache under our feet.
        if (states.size() + stride >= maxStates) return;
        ++accelChecks;
        const unsigned quietKinds = numKinds > 1 ? numKinds - 1 : 1;  // the edge is read byte by byte
        bool leaves[256] = {};
        for (unsigned cls = 0; cls < numClasses; ++cls) {
            for (unsigned kind = 0; kind < quietKinds; ++kind) {
                std::uint32_t t = trans[row + cls * numKinds + kind];
                if (t == kUnknown) t = forwardStep(row, cls, kind);
                if ((t & kRow) != row) leaves[cls] = true;
            }
        }
        unsigned count = 0;
        unsigned char escapes[3];
        auto table = std::make_shared<std::array<bool, 256>>();
        for (unsigned b = 0; b < 256; ++b) {
            if (!leaves[classOf[b]]) continue;
            (*table)[b] = true;
            if (count < 3) escapes[count] = static_cast<unsigned char>(b);
            ++count;
        }
        // Worth it while a good share of bytes stays here.
        if (count == 0 || count > 128) return;
        State& again = states[row / stride];
        again.accel = State::Accel::Yes;
        if (count <= 3) {
            again.escapeCount = static_cast<std::uint8_t>(count);
            std::copy(escapes, escapes + count, again.escapes);
        } else {
            again.escapeTable = std::move(table);
        }
        // Every way into this state now says so.
        for (std::uint32_t& t : trans)
            if (t != kUnknown && (t & kRow) == row) t |= kAccel;
        for (std::uint32_t& t : starts)
            if (t != kUnknown && (t & kRow) == row) t |= kAccel;
    }

    // A target read before its state was found accelerable gains the flag.
    std::uint32_t retag(std::uint32_t tagged) const {
        if (states[(tagged & kRow) / stride].accel == State::Accel::Yes) tagged |= kAccel;
        return tagged;
    }

    // The first offset in [p, limit) holding one of the state's escape
    // bytes, or `limit`.
    std::size_t skip(std::uint32_t tagged, const unsigned char* bytes, std::size_t p, std::size_t limit) const {
        const State& st = states[(tagged & kRow) / stride];
        if (st.escapeTable) {
            const std::array<bool, 256>& leaves = *st.escapeTable;
            while (p < limit && !leaves[bytes[p]]) ++p;
            return p;
        }
        constexpr std::size_t window = 4096;
        while (p < limit) {
            const std::size_t stop = std::min(limit, p + window);
            const unsigned char* best = nullptr;
            for (unsigned i = 0; i < st.escapeCount; ++i) {
                const std::size_t span = static_cast<std::size_t>((best ? best : bytes + stop) - (bytes + p));
                const void* hit = std::memchr(bytes + p, st.escapes[i], span);
                if (hit) best = static_cast<const unsigned char*>(hit);
            }
            if (best) return static_cast<std::size_t>(best - bytes);
            p = stop;
        }
        return limit;
    }

    // ---- forward: ordered lists built by the shared epsilon walk

    struct Collector {
        const Context& ctx;
        SparseSet& seen;
        std::vector<std::uint32_t>& out;
        bool rejectAccept;
        void onByte(std::uint32_t pc) {
            if (seen.insert(pc)) out.push_back(pc);
        }
        bool holds(const Inst& in, std::size_t) { return holdsAt(in, ctx); }
        bool onTarget(const Inst& in, std::size_t) { return in.op == Op::Accept && !rejectAccept; }
        void onSave(const Inst&, std::size_t, EpsilonWalk&) {}
        void restoreSlot(std::uint32_t, std::size_t) {}
    };

    // What the assertions the program has can see at `pos`; the rest is left
    // false, so that starts the program cannot tell apart share one state.
    Context contextAt(std::string_view text, std::size_t pos) const {
        Context c{hasStart && pos == 0, hasEnd && pos == text.size(), false, false};
        if (needWord) {
            c.leftWord = pos > 0 && classes::isWord(static_cast<unsigned char>(text[pos - 1]));
            c.rightWord = pos < text.size() && classes::isWord(static_cast<unsigned char>(text[pos]));
        }
        return c;
    }

    std::uint32_t forwardStart(std::string_view text, std::size_t from, bool anchored, bool nonEmpty) {
        const Context ctx = contextAt(text, from);
        const unsigned slot = ((ctx.atStart * 2u + ctx.leftWord) * 3u + (ctx.atEnd ? 2u : ctx.rightWord)) * 4u +
                              anchored * 2u + nonEmpty;
        if (starts[slot] != kUnknown) return starts[slot];
        out.clear();
        seen.clear();
        Collector c{ctx, seen, out, nonEmpty};
        const bool hit = walk.run(prog.start, 0, c);
        std::uint8_t flags = hit ? kFlagHit : 0;
        if (!anchored && !prog.anchoredAtStart && !hit) flags |= kFlagRestart;
        bool cleared = false;
        const std::uint32_t id = intern(flags, out, cleared);
        starts[slot] = id;
        checkAccel(id);  // may flag starts[slot]
        return starts[slot] == kUnknown ? id : starts[slot];
    }

    std::uint32_t forwardStep(std::uint32_t row, unsigned cls, unsigned kind) {
        const std::uint32_t from = static_cast<std::uint32_t>(row / stride);
        const State& source = states[from];
        const std::vector<std::uint32_t> pcs = source.pcs;  // interning may move the states
        const std::uint8_t sourceFlags = source.flags;
        const unsigned char b = representative[cls];
        const Context ctx{false, needEdge && kind == numKinds - 1, classes::isWord(b), needWord && kind == 1};
        out.clear();
        seen.clear();
        Collector c{ctx, seen, out, false};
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
        std::uint8_t flags = static_cast<std::uint8_t>((hit ? kFlagHit : 0) | (restart ? kFlagRestart : 0));
        bool cleared = false;
        const std::uint32_t id = intern(flags, out, cleared);
        if (!cleared) trans[row + cls * numKinds + kind] = id;
        return id;
    }

    // ---- reverse: sets, any way will do

    // Adds everything reachable from `pc` without consuming; true when the
    // reversed pattern's end (the match's start) is among it.
    bool reach(std::uint32_t pc, const Context& ctx) {
        bool hit = false;
        todo.assign(1, pc);
        while (!todo.empty()) {
            const std::uint32_t q = todo.back();
            todo.pop_back();
            if (!seen.insert(q)) continue;
            const Inst& in = prog.insts[q];
            switch (in.op) {
                case Op::Byte:
                case Op::Set:
                    out.push_back(q);
                    break;
                case Op::Alt:
                case Op::Repeat:
                    todo.push_back(in.next);
                    todo.push_back(in.x);
                    break;
                case Op::SaveBegin:
                case Op::SaveEnd:
                    todo.push_back(in.next);
                    break;
                case Op::Accept:
                    hit = true;
                    break;
                default:
                    if (holdsAt(in, ctx)) todo.push_back(in.next);
                    break;
            }
        }
        return hit;
    }

    std::uint32_t reverseStart(std::string_view text, std::size_t end) {
        const Context ctx = contextAt(text, end);
        const unsigned slot = (ctx.atStart * 2u + ctx.atEnd) * 4u + ctx.leftWord * 2u + ctx.rightWord;
        if (starts[slot] != kUnknown) return starts[slot];
        out.clear();
        seen.clear();
        const bool hit = reach(prog.start, ctx);
        std::sort(out.begin(), out.end());
        bool cleared = false;
        const std::uint32_t id = intern(hit ? kFlagHit : 0, out, cleared);
        starts[slot] = id;
        return id;
    }

    std::uint32_t reverseStep(std::uint32_t row, unsigned cls, unsigned kind) {
        const std::uint32_t from = static_cast<std::uint32_t>(row / stride);
        const std::vector<std::uint32_t> pcs = states[from].pcs;
        const unsigned char b = representative[cls];
        const bool edge = needEdge && kind == numKinds - 1;
        const Context ctx{edge, false, needWord && kind == 1, classes::isWord(b)};
        out.clear();
        seen.clear();
        bool hit = false;
        for (std::uint32_t pc : pcs) {
            const Inst& in = prog.insts[pc];
            if (prog.matches(in, b) && reach(in.next, ctx)) hit = true;
        }
        std::sort(out.begin(), out.end());
        bool cleared = false;
        const std::uint32_t id = intern(hit ? kFlagHit : 0, out, cleared);
        if (!cleared) trans[row + cls * numKinds + kind] = id;
        return id;
    }
};

LazyDfa::LazyDfa(const Program& prog, Direction direction) : impl_(std::make_unique<Impl>(prog, direction)) {}
LazyDfa::~LazyDfa() = default;

bool LazyDfa::findEnd(std::string_view text, std::size_t from, bool anchored, bool nonEmpty, std::size_t& end) {
    Impl& d = *impl_;
    if (d.thrashing) return false;
    const std::size_t n = text.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t base = d.scanned;
    std::uint32_t s = d.forwardStart(text, from, anchored, nonEmpty);
    std::size_t last = (s & kHit) ? from : npos;
    std::size_t p = from;
    // Entries are looked up by the consumed byte and, where assertions care,
    // by the kind of the byte after it; most programs need no kind at all.
    // The last byte is read one at a time where the edge of the text matters.
    const std::size_t quietLimit = d.numKinds > 1 && n > 0 ? n - 1 : n;
    auto step = [&](unsigned kind) -> bool {
        const std::uint32_t entry = (s & kRow) + d.column[bytes[p]] + kind;
        std::uint32_t t = d.trans[entry];
        if (t == kUnknown) {
            d.scanned = base + (p - from);
            t = d.forwardStep(s & kRow, d.classOf[bytes[p]], kind);
            if (d.thrashing) return false;
            d.checkAccel(t);
            t = d.retag(t);
        }
        s = t;
        return true;
    };
    // After entering an accelerated state at p, jump to the next byte that
    // leaves it (the loop's ++p lands there).
    auto accelerate = [&]() {
        if (p + 1 < quietLimit) p = d.skip(s, bytes, p + 1, quietLimit) - 1;
    };
    if (!(s & kDead)) {
        if ((s & kAccel) && p < quietLimit) p = d.skip(s, bytes, p, quietLimit);
        if (d.numKinds == 1) {
            for (; p < n; ++p) {
                if (!step(0)) return false;
                if (s & kFlags) {
                    if (s & kHit) last = p + 1;
                    if (s & kDead) break;
                    if (s & kAccel) accelerate();
                }
            }
        } else {
            // Every byte but the last is followed by another byte; the last
            // by the edge of the text.
            bool dead = false;
            for (; p + 1 < n; ++p) {
                if (!step(d.kindOf[bytes[p + 1]])) return false;
                if (s & kFlags) {
                    if (s & kHit) last = p + 1;
                    if (s & kDead) {
                        dead = true;
                        break;
                    }
                    if (s & kAccel) accelerate();
                }
            }
            if (!dead && p + 1 == n) {
                if (!step(d.numKinds - 1)) return false;
                if (s & kHit) last = n;
                if (!(s & kDead)) ++p;
            }
        }
    }
    if (p < n) ++p;  // the byte that led to the dead state was read
    d.scanned = base + (p - from);
    end = last;
    return true;
}

bool LazyDfa::findStart(std::string_view text, std::size_t end, std::size_t low, std::size_t& start) {
    Impl& d = *impl_;
    if (d.thrashing) return false;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t base = d.scanned;
    std::uint32_t s = d.reverseStart(text, end);
    std::size_t best = (s & kHit) ? end : npos;
    std::size_t q = end;
    auto step = [&](unsigned kind) -> bool {
        std::uint32_t t = d.trans[(s & kRow) + d.column[bytes[q - 1]] + kind];
        if (t == kUnknown) {
            d.scanned = base + (end - q);
            t = d.reverseStep(s & kRow, d.classOf[bytes[q - 1]], kind);
            if (d.thrashing) return false;
        }
        s = t;
        return true;
    };
    if (!(s & kDead)) {
        if (d.numKinds == 1) {
            for (; q > low; --q) {
                if (!step(0)) return false;
                if (s & (kHit | kDead)) {
                    if (s & kHit) best = q - 1;
                    if (s & kDead) break;
                }
            }
        } else {
            // Going back, the byte read next is followed by the one before
            // it, except at offset 0, where the edge of the text is.
            bool dead = false;
            for (; q > low && q > 1; --q) {
                if (!step(d.kindOf[bytes[q - 2]])) return false;
                if (s & (kHit | kDead)) {
                    if (s & kHit) best = q - 1;
                    if (s & kDead) {
                        dead = true;
                        break;
                    }
                }
            }
            if (!dead && q == 1 && low == 0) {
                if (!step(d.numKinds - 1)) return false;
                if (s & kHit) best = 0;
                if (!(s & kDead)) q = 0;
            }
        }
    }
    d.scanned = base + (end - q);
    start = best;
    return true;
}

}  // namespace rx
