#include "regex/backtrack.h"

#include <algorithm>
#include <cstring>

#include "regex/look.h"
#include "regex/syntax/utf8.h"
#include "regex/unicode/case_fold.h"
#include "regex/registry.h"
#include "regex/tuning.h"

namespace rx {

namespace {

enum class FrameKind : std::uint8_t { Resume, TryBody, RestoreBound, RestoreCount, Barrier, RunStart, RunEnd };

// The frames a way can go back to (a lookahead's barrier counts: its body
// may be cut off there).
bool isChoice(FrameKind k) {
    return k == FrameKind::Resume || k == FrameKind::TryBody || k == FrameKind::Barrier || k == FrameKind::RunEnd;
}

// A run's choice point is two frames: RunStart (where the run began) under
// RunEnd (where the way now leaves it), over the RestoreCount of its loop.
struct Frame {
    FrameKind kind;
    std::uint8_t count;  // RestoreCount
    std::uint32_t a;     // Resume/TryBody/Barrier/RunEnd: pc; RestoreBound: bound; RestoreCount: counter
    std::size_t b;       // Resume/TryBody/Barrier/RunStart/RunEnd: position; RestoreBound: value;
                         // RestoreCount: position
};

// Whether every way from `pc` reads a byte before it can end, and none
// reads first a byte of `loop`: then a loop over `loop` that stops before
// `pc` need never give a byte back. Looks at a few instructions only, so
// that a program of many loops costs no more than its size to prepare.
bool mustReadOutside(const Program& prog, std::uint32_t pc, const Inst& loop) {
    constexpr std::size_t kLookAt = tuning::kLoopLookAhead;
    std::vector<std::uint32_t> todo = {pc};
    std::vector<std::uint32_t> seen;
    while (!todo.empty()) {
        const std::uint32_t at = todo.back();
        todo.pop_back();
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        if (seen.size() == kLookAt) return false;
        seen.push_back(at);
        const Inst& in = prog.insts[at];
        if (in.consumes()) {
            for (unsigned b = 0; b < 256; ++b)
                if (prog.matches(in, static_cast<unsigned char>(b)) && prog.matches(loop, static_cast<unsigned char>(b)))
                    return false;
            continue;
        }
        std::uint32_t next[2];
        const int n = epsilonSuccessors(in, next);
        if (n == 0 || in.op == Op::Lookahead) return false;  // it ends, reads a backreference or looks ahead
        for (int i = 0; i < n; ++i) todo.push_back(next[i]);
    }
    return true;
}

}  // namespace

Backtracker::Backtracker(const Program& prog, Slots& slots)
    : prog_(prog),
      slot_(slots.take<Scratch>()),
      loops_(prog.insts.size(), Loop::Plain),
      member_(prog.sets.size() * 256),
      runs_(prog.sets.size()) {
    for (std::size_t i = 0; i < prog.sets.size(); ++i)
        for (unsigned b = 0; b < 256; ++b) member_[i * 256 + b] = prog.sets[i].contains(static_cast<unsigned char>(b));
    for (std::uint32_t pc = 1; pc < prog.insts.size(); ++pc) {
        const Inst& r = prog.insts[pc];
        if (r.op != Op::Repeat || !r.greedy) continue;
        const Inst& body = prog.insts[r.branch];
        if (!body.consumes() || body.next != pc) continue;
        loops_[pc] = mustReadOutside(prog, r.next, body) ? Loop::PossessiveRun : Loop::Run;
        if (body.op == Op::Set && !runs_[body.arg]) runs_[body.arg] = ByteRun::of(prog.sets[body.arg]);
    }
}

struct Backtracker::Scratch : rx::Scratch {
    explicit Scratch(const Program& p) : counts(p.counters) {}
    std::vector<Frame> stack;
    std::vector<std::size_t> barriers;  // indices of open Barrier frames
    // Group bounds: 2g where group g began, 2g+1 where it ended.
    std::vector<std::size_t> bounds;
    std::vector<std::size_t> snapshot;
    std::vector<std::size_t> result;  // the bounds of the match found
    std::vector<RepeatCount> counts;
};

namespace {

// One search call over one text.
class Attempt {
public:
    Attempt(const Program& prog, const std::vector<Backtracker::Loop>& loops, const std::uint8_t* member,
            const std::vector<std::unique_ptr<ByteRun>>& runs, std::string_view text, std::size_t end,
            Backtracker::Scratch& s)
        : prog_(prog),
          insts_(prog.insts.data()),
          loops_(loops.data()),
          member_(member),
          runs_(runs),
          text_(text),
          end_(end),
          s_(s) {}

    // Whether a match starts at `start`; its bounds are then in s.result.
    // Starts from fresh bounds and repeat counts; leaves the stack empty.
    // The way begins at `pc` (the start, or past a leading assertion
    // already seen to hold).
    bool from(std::size_t start, bool nonEmpty, std::uint32_t pc) {
        s_.bounds.assign(2 * prog_.groups, npos);
        std::fill(s_.counts.begin(), s_.counts.end(), RepeatCount{});
        choices_ = 0;
        pc_ = pc;
        pos_ = start;
        for (;;) {
            const Inst& in = insts_[pc_];
            if (in.op == Op::Accept && !(nonEmpty && pos_ == start)) {
                s_.bounds[0] = start;
                s_.bounds[1] = pos_;
                s_.result = s_.bounds;
                unwindTo(0);
                s_.barriers.clear();
                return true;
            }
            if (!step(in) && !backtrack()) return false;
        }
    }

private:
    // Follows one instruction; false when this way fails here.
    bool step(const Inst& in) {
        switch (in.op) {
            case Op::Byte:
                if (pos_ >= end_ || static_cast<unsigned char>(text_[pos_]) != in.arg) return false;
                ++pos_;
                pc_ = in.next;
                return true;
            case Op::Set:
                if (pos_ >= end_ || !member_[in.arg * 256 + static_cast<unsigned char>(text_[pos_])]) return false;
                ++pos_;
                pc_ = in.next;
                return true;
            case Op::Alt:
                // A branch that fails on its first instruction here leaves
                // no choice point: `(^| )` away from the text's start.
                if (failsAtOnce(insts_[in.branch])) {
                    pc_ = in.next;
                    return true;
                }
                pushChoice(Frame{FrameKind::Resume, 0, in.next, pos_});
                pc_ = in.branch;
                return true;
            case Op::Repeat:
                if (!in.greedy) {
                    pushChoice(Frame{FrameKind::TryBody, 0, prog_.pcOf(in), pos_});
                    pc_ = in.next;
                } else if (s_.counts[in.arg].mayEnter(pos_)) {
                    if (loops_[pc_] != Backtracker::Loop::Plain) return run(in, loops_[pc_]);
                    if (failsAtOnce(insts_[in.branch])) {
                        pc_ = in.next;
                        return true;
                    }
                    pushChoice(Frame{FrameKind::Resume, 0, in.next, pos_});
                    enter(in.arg, pos_);
                    pc_ = in.branch;
                } else {
                    pc_ = in.next;
                }
                return true;
            case Op::SaveBegin:
                setBound(2 * in.arg, pos_);
                pc_ = in.next;
                return true;
            case Op::SaveEnd:
                setBound(2 * in.arg + 1, pos_);
                pc_ = in.next;
                return true;
            case Op::TextBegin:
            case Op::TextEnd:
            case Op::WordBoundary:
            case Op::NotWordBoundary:
            case Op::UnicodeWordBoundary:
            case Op::NotUnicodeWordBoundary:
                pc_ = in.next;
                return holdsAt(in.op, text_, pos_);
            case Op::Backref:
                return backref(in);
            case Op::Lookahead: {
                // A short one that sets no group is answered by the next bytes.
                const ShortLookahead* look = shortLookahead(prog_.facts, in.arg);
                if (look && !prog_.facts.lookaheadBodies[in.arg].setsGroups) {
                    pc_ = in.next;
                    return shortBodyMatches(prog_.facts, *look, text_, pos_) != in.negative;
                }
                s_.barriers.push_back(s_.stack.size());
                pushChoice(Frame{FrameKind::Barrier, 0, prog_.pcOf(in), pos_});
                pc_ = in.branch;
                return true;
            }
            case Op::LookEnd:
                return endLookahead();
            case Op::Accept:
                return false;  // an empty match where none may be
        }
        return false;
    }

    // Whether the way that begins with `in` fails at pos_ before it has done
    // anything: a byte it does not read, or an assertion that fails here
    // (`(^| )` away from the text's start).
    bool failsAtOnce(const Inst& in) const {
        if (in.consumes()) return pos_ >= end_ || !prog_.matches(in, static_cast<unsigned char>(text_[pos_]));
        return in.isAssertion() && !holdsAt(in.op, text_, pos_);
    }

    // A greedy loop over one byte instruction, entered at pos_: reads the
    // whole run and leaves it at its end.
    bool run(const Inst& r, Backtracker::Loop loop) {
        const Inst& body = insts_[r.branch];
        const std::size_t begin = pos_;
        std::size_t end = begin;
        if (body.op == Op::Set) {
            const unsigned char* t = reinterpret_cast<const unsigned char*>(text_.data());
            if (const ByteRun* vectors = runs_[body.arg].get()) {
                end = vectors->end(t, end, end_);
            } else {
                const std::uint8_t* row = member_ + body.arg * 256;
                while (end < end_ && row[t[end]]) ++end;
            }
        } else {
            while (end < end_ && prog_.matches(body, static_cast<unsigned char>(text_[end]))) ++end;
        }
        pc_ = r.next;
        if (end == begin) return true;  // entered and failed at once: the count is as it was
        // (A run that gives nothing back, with no choice point open, needs
        // no undo record: a failure ends the attempt, and the next one
        // starts from fresh counts. A run that may give bytes back finds
        // its record under its own frames.)
        const RepeatCount before = s_.counts[r.arg];
        if (loop == Backtracker::Loop::Run || choices_ != 0)
            s_.stack.push_back(Frame{FrameKind::RestoreCount, before.savedCount(), r.arg, before.savedPos()});
        if (loop == Backtracker::Loop::Run) {
            s_.stack.push_back(Frame{FrameKind::RunStart, 0, 0, begin});
            pushChoice(Frame{FrameKind::RunEnd, 0, prog_.pcOf(r), end});
        }
        leaveRun(r.arg, end);
        return true;
    }

    // The count a loop over one byte has when the way leaves it at `at`,
    // having last entered its body one byte before.
    void leaveRun(std::uint32_t counter, std::size_t at) {
        s_.counts[counter] = RepeatCount::leftRunAt(at);
        pos_ = at;
    }

    bool backref(const Inst& in) {
        const std::size_t b = s_.bounds[2 * in.arg];
        const std::size_t e = s_.bounds[2 * in.arg + 1];
        if (e == npos) return false;  // a group that took no part matches nothing
        if (in.caseless) return caselessBackref(in, b, e);
        const std::size_t len = e - b;
        if (len > end_ - pos_) return false;
        // Most groups referred back to are a few bytes: no call for those.
        const char* x = text_.data() + b;
        const char* y = text_.data() + pos_;
        if (len <= 8) {
            for (std::size_t i = 0; i < len; ++i)
                if (x[i] != y[i]) return false;
        } else if (std::memcmp(x, y, len) != 0) {
            return false;
        }
        pos_ += len;
        pc_ = in.next;
        return true;
    }

    // Under (?i) in the Unicode mode: character by character, equal where
    // they fold alike (the text here may take other bytes than the group's:
    // `K` and the Kelvin sign).
    bool caselessBackref(const Inst& in, std::size_t b, std::size_t e) {
        std::size_t at = pos_;
        while (b < e) {
            const utf8::Decoded x = utf8::decode(text_, b);
            const utf8::Decoded y = utf8::decode(text_.substr(0, end_), at);
            if (x.length == 0 || y.length == 0) return false;
            if (unicode::foldClass(x.c) != unicode::foldClass(y.c)) return false;
            b += static_cast<std::size_t>(x.length);
            at += static_cast<std::size_t>(y.length);
        }
        pos_ = at;
        pc_ = in.next;
        return true;
    }

    // The body of the innermost open lookahead has matched.
    bool endLookahead() {
        const std::size_t at = s_.barriers.back();
        s_.barriers.pop_back();
        const Frame barrier = s_.stack[at];
        const Inst& look = insts_[barrier.a];
        if (look.negative) {  // its body matched, so it fails
            unwindTo(at);
            return false;
        }
        // Keep the groups the body set, as undo records below the cut.
        s_.snapshot = s_.bounds;
        unwindTo(at);
        for (std::uint32_t i = 2; i < s_.bounds.size(); ++i)
            if (s_.snapshot[i] != s_.bounds[i]) setBound(i, s_.snapshot[i]);
        pos_ = barrier.b;
        pc_ = look.next;
        return true;
    }

    // Pops to the latest choice point and takes it; false when none is left.
    bool backtrack() {
        while (!s_.stack.empty()) {
            const Frame f = s_.stack.back();
            s_.stack.pop_back();
            if (isChoice(f.kind)) --choices_;
            switch (f.kind) {
                case FrameKind::Resume:
                    pc_ = f.a;
                    pos_ = f.b;
                    return true;
                case FrameKind::TryBody: {
                    const Inst& r = insts_[f.a];
                    if (s_.counts[r.arg].mayEnter(f.b)) {
                        enter(r.arg, f.b);
                        pc_ = r.branch;
                        pos_ = f.b;
                        return true;
                    }
                    break;
                }
                case FrameKind::RestoreBound:
                    s_.bounds[f.a] = f.b;
                    break;
                case FrameKind::RestoreCount:
                    s_.counts[f.a] = RepeatCount::restored(f.b, f.count);
                    break;
                case FrameKind::RunEnd: {
                    // Leave the run one byte earlier; at its start, the
                    // loop was entered and failed, as if never entered.
                    const Inst& r = insts_[f.a];
                    const std::size_t begin = s_.stack.back().b;
                    const std::size_t at = f.b - 1;
                    pc_ = r.next;
                    if (at == begin) {
                        s_.stack.pop_back();  // RunStart
                        const Frame count = s_.stack.back();
                        s_.stack.pop_back();
                        s_.counts[count.a] = RepeatCount::restored(count.b, count.count);
                        pos_ = at;
                        return true;
                    }
                    pushChoice(Frame{FrameKind::RunEnd, 0, f.a, at});
                    leaveRun(r.arg, at);
                    return true;
                }
                case FrameKind::RunStart:
                    break;  // never reached: RunEnd takes it away with itself
                case FrameKind::Barrier: {
                    s_.barriers.pop_back();
                    const Inst& look = insts_[f.a];
                    if (look.negative) {  // its body failed: it holds
                        pc_ = look.next;
                        pos_ = f.b;
                        return true;
                    }
                    break;
                }
            }
        }
        return false;
    }

    // With no choice point open, a failure ends the attempt, and the next
    // one starts from fresh bounds: nothing to undo, so no record.
    void setBound(std::uint32_t bound, std::size_t value) {
        if (choices_ != 0) s_.stack.push_back(Frame{FrameKind::RestoreBound, 0, bound, s_.bounds[bound]});
        s_.bounds[bound] = value;
    }

    void pushChoice(const Frame& f) {
        s_.stack.push_back(f);
        ++choices_;
    }

    void enter(std::uint32_t counter, std::size_t pos) {
        RepeatCount& r = s_.counts[counter];
        s_.stack.push_back(Frame{FrameKind::RestoreCount, r.savedCount(), counter, r.savedPos()});
        r.enter(pos);
    }

    // Pops down to (not including) `depth`, undoing as it goes.
    void unwindTo(std::size_t depth) {
        while (s_.stack.size() > depth) {
            const Frame f = s_.stack.back();
            s_.stack.pop_back();
            if (isChoice(f.kind)) --choices_;
            if (f.kind == FrameKind::RestoreBound) s_.bounds[f.a] = f.b;
            else if (f.kind == FrameKind::RestoreCount) s_.counts[f.a] = RepeatCount::restored(f.b, f.count);
        }
    }

    const Program& prog_;
    // The program's instructions and loop kinds by plain pointer: read at
    // every step, they are not fetched through two references each time.
    const Inst* insts_;
    const Backtracker::Loop* loops_;
    const std::uint8_t* member_;
    const std::vector<std::unique_ptr<ByteRun>>& runs_;
    std::string_view text_;
    std::size_t end_;  // no byte at or past it is read
    Backtracker::Scratch& s_;
    std::uint32_t pc_ = 0;
    std::size_t pos_ = 0;
    std::size_t choices_ = 0;  // choice frames on the stack
};

}  // namespace

Outcome Backtracker::find(const Input& input, Cache& cache, Captures& captures) const {
    Scratch& s = cache.get(slot_, [&] { return std::make_unique<Scratch>(prog_); });
    const std::string_view text = input.text;
    const std::size_t stop = input.stop();
    Attempt attempt(prog_, loops_, member_.data(), runs_, text, stop, s);
    const StartPlaces& starts = prog_.facts.starts;
    const std::size_t last = input.anchored ? input.from : stop;
    // A leading assertion is checked where the places are found.
    const std::uint32_t firstPc = starts.leading() != Op::Accept ? prog_.insts[prog_.start].next : prog_.start;
    for (std::size_t start = input.from; start <= last; ++start) {
        if ((start = starts.next(text, start, last)) == npos) break;
        if (!attempt.from(start, input.nonEmptyAtStart && start == input.from, firstPc)) continue;
        captures.clear();
        for (std::size_t g = 0; g < captures.size() && g < prog_.groups; ++g)
            if (captures.wanted(g) && s.result[2 * g + 1] != npos) captures[g] = Span{s.result[2 * g], s.result[2 * g + 1]};
        return Outcome::Match;
    }
    return Outcome::NoMatch;
}

const EngineEntry& backtrackerEngine() {
    static const EngineEntry entry{
        "backtracker", Needs::Forward, [](const Programs& p) { return Backtracker::supports(p.forward); },
        [](const Programs& p, Slots& slots) -> std::unique_ptr<Engine> {
            return std::make_unique<Backtracker>(p.forward, slots);
        }};
    return entry;
}

}  // namespace rx
