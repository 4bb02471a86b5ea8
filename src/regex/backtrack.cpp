#include "regex/backtrack.h"

namespace rx {

namespace {

enum class FrameKind : std::uint8_t { Resume, TryBody, RestoreCap, RestoreRep, Barrier };

struct Frame {
    FrameKind kind;
    std::uint8_t count;  // RestoreRep
    std::uint32_t a;     // Resume/TryBody/Barrier: pc; RestoreCap: slot; RestoreRep: repeat slot
    std::size_t b;       // Resume/TryBody/Barrier: position; RestoreCap: value; RestoreRep: position
};

struct Rep {
    std::size_t pos = 0;
    std::uint32_t count = 0;
};

}  // namespace

struct Backtracker::Impl {
    const Program& prog;
    std::string_view text;
    std::vector<Frame> stack;
    std::vector<std::size_t> barriers;  // indices of open Barrier frames
    std::vector<std::size_t> caps;
    std::vector<std::size_t> snapshot;
    std::vector<Rep> reps;

    explicit Impl(const Program& p) : prog(p), reps(p.repeats) {}

    static bool canEnter(const Rep& r, std::size_t pos) { return r.count == 0 || r.pos != pos || r.count < 2; }
    static void enter(Rep& r, std::size_t pos) {
        if (r.count == 0 || r.pos != pos) {
            r.pos = pos;
            r.count = 1;
        } else {
            ++r.count;
        }
    }

    bool wordAt(std::size_t pos) const {
        const bool left = pos > 0 && classes::isWord(static_cast<unsigned char>(text[pos - 1]));
        const bool right = pos < text.size() && classes::isWord(static_cast<unsigned char>(text[pos]));
        return left != right;
    }

    void setCap(std::uint32_t slot, std::size_t value) {
        stack.push_back(Frame{FrameKind::RestoreCap, 0, slot, caps[slot]});
        caps[slot] = value;
    }

    void pushRep(const Inst& r, std::size_t pos) {
        Rep& rep = reps[r.arg];
        stack.push_back(Frame{FrameKind::RestoreRep, static_cast<std::uint8_t>(rep.count), r.arg, rep.pos});
        enter(rep, pos);
    }

    // Pops down to (not including) `depth`, undoing as it goes.
    void unwindTo(std::size_t depth) {
        while (stack.size() > depth) {
            const Frame f = stack.back();
            stack.pop_back();
            if (f.kind == FrameKind::RestoreCap) caps[f.a] = f.b;
            else if (f.kind == FrameKind::RestoreRep) reps[f.a] = Rep{f.b, f.count};
        }
    }

    // One attempt from `start`. Leaves stack empty and reps as they were.
    bool attempt(std::size_t start, bool nonEmpty) {
        const std::size_t n = text.size();
        std::uint32_t pc = prog.start;
        std::size_t pos = start;
        for (;;) {
            const Inst& in = prog.insts[pc];
            bool alive = true;
            switch (in.op) {
                case Op::Byte:
                case Op::Set:
                    if (pos < n && prog.matches(in, static_cast<unsigned char>(text[pos]))) {
                        ++pos;
                        pc = in.next;
                    } else {
                        alive = false;
                    }
                    break;
                case Op::Alt:
                    stack.push_back(Frame{FrameKind::Resume, 0, in.next, pos});
                    pc = in.x;
                    break;
                case Op::Repeat:
                    if (!in.flag) {
                        stack.push_back(Frame{FrameKind::TryBody, 0, pc, pos});
                        pc = in.next;
                    } else if (canEnter(reps[in.arg], pos)) {
                        stack.push_back(Frame{FrameKind::Resume, 0, in.next, pos});
                        pushRep(in, pos);
                        pc = in.x;
                    } else {
                        pc = in.next;
                    }
                    break;
                case Op::SaveBegin:
                    setCap(2 * in.arg, pos);
                    pc = in.next;
                    break;
                case Op::SaveEnd:
                    setCap(2 * in.arg + 1, pos);
                    pc = in.next;
                    break;
                case Op::LineBegin:
                    alive = pos == 0;
                    pc = in.next;
                    break;
                case Op::LineEnd:
                    alive = pos == n;
                    pc = in.next;
                    break;
                case Op::WordBoundary:
                    alive = wordAt(pos);
                    pc = in.next;
                    break;
                case Op::NotWordBoundary:
                    alive = !wordAt(pos);
                    pc = in.next;
                    break;
                case Op::Backref: {
                    const std::size_t b = caps[2 * in.arg];
                    const std::size_t e = caps[2 * in.arg + 1];
                    if (e == npos) {
                        alive = false;  // a group that took no part matches nothing
                        break;
                    }
                    const std::size_t len = e - b;
                    if (len > n - pos || text.compare(pos, len, text.substr(b, len)) != 0) {
                        alive = false;
                        break;
                    }
                    pos += len;
                    pc = in.next;
                    break;
                }
                case Op::Lookahead:
                    barriers.push_back(stack.size());
                    stack.push_back(Frame{FrameKind::Barrier, 0, pc, pos});
                    pc = in.x;
                    break;
                case Op::LookEnd: {
                    const std::size_t at = barriers.back();
                    barriers.pop_back();
                    const Frame barrier = stack[at];
                    const Inst& look = prog.insts[barrier.a];
                    if (look.flag) {  // negative: its body matched, so it fails
                        unwindTo(at);
                        alive = false;
                        break;
                    }
                    snapshot = caps;
                    unwindTo(at);
                    for (std::uint32_t s = 2; s < caps.size(); ++s)
                        if (snapshot[s] != caps[s]) setCap(s, snapshot[s]);
                    pos = barrier.b;
                    pc = look.next;
                    break;
                }
                case Op::Accept:
                    if (nonEmpty && pos == start) {
                        alive = false;
                        break;
                    }
                    caps[0] = start;
                    caps[1] = pos;
                    return true;
            }
            if (alive) continue;
            // Backtrack to the latest choice point.
            bool resumed = false;
            while (!resumed && !stack.empty()) {
                const Frame f = stack.back();
                stack.pop_back();
                switch (f.kind) {
                    case FrameKind::Resume:
                        pc = f.a;
                        pos = f.b;
                        resumed = true;
                        break;
                    case FrameKind::TryBody: {
                        const Inst& r = prog.insts[f.a];
                        if (canEnter(reps[r.arg], f.b)) {
                            pushRep(r, f.b);
                            pc = r.x;
                            pos = f.b;
                            resumed = true;
                        }
                        break;
                    }
                    case FrameKind::RestoreCap:
                        caps[f.a] = f.b;
                        break;
                    case FrameKind::RestoreRep:
                        reps[f.a] = Rep{f.b, f.count};
                        break;
                    case FrameKind::Barrier: {
                        barriers.pop_back();
                        const Inst& look = prog.insts[f.a];
                        if (look.flag) {  // negative and its body failed: it holds
                            pc = look.next;
                            pos = f.b;
                            resumed = true;
                        }
                        break;
                    }
                }
            }
            if (!resumed) return false;
        }
    }
};

Backtracker::Backtracker(const Program& prog) : impl_(std::make_unique<Impl>(prog)) {}
Backtracker::~Backtracker() = default;

bool Backtracker::search(std::string_view text, std::size_t from, bool anchored, bool nonEmpty,
                         std::vector<Span>& groups) {
    Impl& s = *impl_;
    s.text = text;
    // A pattern that begins with ^ everywhere can only match at offset 0.
    const std::size_t last = anchored ? from : (s.prog.anchoredAtStart ? 0 : text.size());
    for (std::size_t start = from; start <= last; ++start) {
        s.caps.assign(2 * s.prog.groups, npos);
        if (!s.attempt(start, nonEmpty)) continue;
        groups.assign(s.prog.groups, Span{});
        for (std::uint32_t g = 0; g < s.prog.groups; ++g)
            if (s.caps[2 * g + 1] != npos) groups[g] = Span{s.caps[2 * g], s.caps[2 * g + 1]};
        s.unwindTo(0);  // puts the repeat counters back for the next search
        s.barriers.clear();
        return true;
    }
    return false;
}

}  // namespace rx
