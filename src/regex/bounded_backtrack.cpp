/*
 * Finds the first match in the program's order of preference by a backtracking walk that marks
 * each pair of instruction and position in a bit set, so no pair is followed twice and the work is
 * bounded by instructions times span. find sizes the bits and runs attempt at each start place,
 * all starts sharing one bit set; an anchored search runs over windows growing fourfold until the
 * walk no longer reads past the window's end. attempt keeps pending ways and undo records of group
 * bounds on one job stack in Scratch. Character blocks entered at an Alt are read as one UTF-8
 * character tested through a CharStep built by the constructor.
 */
#include "regex/bounded_backtrack.h"

#include <algorithm>

#include "regex/look.h"
#include "regex/lookahead_table.h"
#include "regex/registry.h"
#include "regex/syntax/utf8.h"
#include "regex/tuning.h"

namespace rx {

namespace {

// One stack entry: either a way still to try from instruction `pc` at `pos`, or an undo record
// that puts `pos` back into bound `pc` when popped.
struct Job {
    std::uint32_t pc;      // to try, or the bound to restore
    bool restore;          // restores bound `pc` to `pos`
    std::size_t pos;
};

}  // namespace

// Reused across searches; find reassigns `visited` to each span's size and attempt reassigns
// `bounds` and clears `stack`.
struct BoundedBacktracker::Scratch : rx::Scratch {
    std::vector<std::uint64_t> visited;
    std::vector<Job> stack;
    std::vector<std::size_t> bounds;  // 2g where group g began, 2g+1 where it ended
    // Nothing here is of one text (every search sets what it reads), and
    // the storage, at most kMaxVisitedBits, serves the next text as it is.
    bool forgetText() override { return true; }
};

BoundedBacktracker::BoundedBacktracker(const Program& prog, Slots& slots)
    : prog_(prog), slot_(slots.take<Scratch>()), table_(slots.shared<LookaheadTable>(&prog)) {
    // charStepAt_ stays empty when no block qualifies, so attempt's test for a step costs one
    // emptiness check.
    for (const CharacterBlock& b : prog.characterBlocks) {
        // (A block entered at a byte instruction is a form's first byte,
        // as cheap to read as it is.)
        if (prog.insts[b.entry].op != Op::Alt) continue;
        if (charStepAt_.empty()) charStepAt_.assign(prog.insts.size(), -1);
        CharStep step;
        step.next = b.next;
        step.set = &prog.charSets[b.set];
        // Code points below 0x80 go into two 64-bit words: 'A' (65) sets bit 1 of word 1.
        for (char32_t c = 0; c < 0x80; ++c)
            if (step.set->contains(c)) step.ascii[c >> 6] |= std::uint64_t{1} << (c & 63);
        charStepAt_[b.entry] = static_cast<std::int32_t>(charSteps_.size());
        charSteps_.push_back(step);
    }
}

// A visited pair is treated as failed whatever bounds were set on the way there, which holds only
// where no instruction's outcome depends on those bounds or on loop counts.
bool BoundedBacktracker::supports(const Program& prog) {
    if (prog.hasBackrefs || prog.hasEmptyLoops) return false;
    for (const LookaheadBody& body : prog.facts.lookaheadBodies)
        if (body.setsGroups) return false;
    return true;
}

// Positions run from the span's start to its end inclusive, hence span + 1: 50 instructions over a
// span of 999 bytes need 50,000 bits.
bool BoundedBacktracker::fits(std::size_t span) const {
    return prog_.insts.size() * (span + 1) <= tuning::kMaxVisitedBits;
}

Outcome BoundedBacktracker::find(const Input& input, Cache& cache, Captures& captures) const {
    const std::size_t stop = input.stop();
    Scratch& s = cache.get(slot_, [] { return std::make_unique<Scratch>(); });
    if (!input.anchored) {
        if (!fits(stop - input.from)) {
            ++cache.counts().boundedTooLong;
            return Outcome::GaveUp;
        }
        // One bit per pair, rounded up to whole words: 50,000 bits take 782 words.
        s.visited.assign((prog_.insts.size() * (stop - input.from + 1) + 63) / 64, 0);
        // Every start shares the bits: a pair that failed from one start
        // fails from the next too.
        const StartPlaces& starts = prog_.facts.starts;
        bool blocked = false;
        for (std::size_t start = input.from; start <= stop; ++start) {
            // starts.next jumps to the next place a match may begin; after a failed attempt the
            // loop's increment moves one past it.
            if ((start = starts.next(input.text, start, stop)) == npos) break;
            if (attempt(input, start, stop, s, cache, captures, blocked)) return Outcome::Match;
        }
        return Outcome::NoMatch;
    }
    // Each window starts over with fresh bits; a walk that stayed inside its window settles the
    // answer, and one blocked at its edge retries in a window four times as long.
    for (std::size_t window = tuning::kFirstWindow;; window *= 4) {
        const std::size_t spanEnd = std::min(stop, input.from + window);
        if (!fits(spanEnd - input.from)) {
            ++cache.counts().boundedTooLong;
            return Outcome::GaveUp;
        }
        s.visited.assign((prog_.insts.size() * (spanEnd - input.from + 1) + 63) / 64, 0);
        bool blocked = false;
        const bool found = attempt(input, input.from, spanEnd, s, cache, captures, blocked);
        if (!blocked || spanEnd == stop) {
            // Records the window as the span read, an upper bound on the bytes the walk looked at.
            cache.noteRead(spanEnd - input.from);  // at most; the window it needed
            return found ? Outcome::Match : Outcome::NoMatch;
        }
    }
}

// Tries every way from `start` in the order of preference, each pair of
// instruction and position once. Positions run from input.from (the bits'
// origin) to spanEnd.
bool BoundedBacktracker::attempt(const Input& input, std::size_t start, std::size_t spanEnd, Scratch& s,
                                 Cache& cache, Captures& captures, bool& blocked) const {
    const std::string_view text = input.text;
    const std::size_t width = spanEnd - input.from + 1;
    // Only the groups captures can hold get bounds; without wanted groups just group 0's pair is
    // kept, and Accept fills group 0 from start and pos anyway.
    const std::size_t nbounds = captures.wantsGroups() ? 2 * std::min<std::size_t>(captures.size(), prog_.groups) : 2;
    const bool nonEmpty = input.nonEmptyAtStart && start == input.from;
    LookaheadTable* table = nullptr;
    s.bounds.assign(nbounds, npos);
    s.stack.clear();
    s.stack.push_back(Job{prog_.start, false, start});
    while (!s.stack.empty()) {
        const Job job = s.stack.back();
        s.stack.pop_back();
        if (job.restore) {
            s.bounds[job.pc] = job.pos;
            continue;
        }
        std::uint32_t pc = job.pc;
        std::size_t pos = job.pos;
        for (;;) {
            // Row `pc`, column pos - input.from: with width 11, pc 3 and pos four past the origin,
            // bit 37 of word 0.
            const std::size_t bit = static_cast<std::size_t>(pc) * width + (pos - input.from);
            std::uint64_t& word = s.visited[bit >> 6];
            const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
            // An earlier way already went on from this pair and found no match, so this one would
            // not either.
            if (word & mask) break;
            word |= mask;
            const Inst& in = prog_.insts[pc];
            bool alive = true;
            switch (in.op) {
                case Op::Byte:
                case Op::Set:
                    if (pos >= spanEnd) {
                        // Past the window: the answer is not to be trusted
                        // unless the window ends where the search must.
                        if (spanEnd < input.stop()) {
                            blocked = true;
                            return false;
                        }
                        alive = false;
                        break;
                    }
                    alive = prog_.matches(in, static_cast<unsigned char>(text[pos]));
                    ++pos;
                    break;
                case Op::Alt:
                    if (!charStepAt_.empty() && charStepAt_[pc] >= 0) {
                        const CharStep& step = charSteps_[static_cast<std::size_t>(charStepAt_[pc])];
                        char32_t c = 0;
                        int length = 0;
                        // ASCII is read directly; otherwise the decode stops at spanEnd, and a
                        // length of 0 (bad bytes or the window's end) falls through to walking the
                        // Alt byte by byte, where the Byte case can report the window blocked.
                        if (pos < spanEnd && static_cast<unsigned char>(text[pos]) < 0x80) {
                            c = static_cast<unsigned char>(text[pos]);
                            length = 1;
                        } else {
                            const utf8::Decoded d = utf8::decode(text.substr(0, spanEnd), pos);
                            c = d.c;
                            length = d.length;
                        }
                        if (length > 0) {
                            if (!step.contains(c)) {
                                alive = false;
                                break;
                            }
                            pos += static_cast<std::size_t>(length);
                            pc = step.next;
                            continue;
                        }
                    }
                    // The branch is preferred; the other way waits on the stack until everything
                    // the branch leads to fails.
                    s.stack.push_back(Job{in.next, false, pos});
                    pc = in.branch;
                    continue;
                case Op::Repeat:
                    // A greedy loop tries its body first and keeps the exit for later; a lazy one
                    // the reverse.
                    s.stack.push_back(Job{in.greedy ? in.next : in.branch, false, pos});
                    pc = in.greedy ? in.branch : in.next;
                    continue;
                case Op::SaveBegin:
                case Op::SaveEnd: {
                    const std::uint32_t b = 2 * in.arg + (in.op == Op::SaveEnd ? 1 : 0);
                    if (b < nbounds) {
                        // The undo record sits above every way pushed before it, so the old bound
                        // is back before any of those ways resumes.
                        s.stack.push_back(Job{b, true, s.bounds[b]});
                        s.bounds[b] = pos;
                    }
                    break;
                }
                case Op::TextBegin:
                case Op::TextEnd:
                case Op::WordBoundary:
                case Op::NotWordBoundary:
                case Op::UnicodeWordBoundary:
                case Op::NotUnicodeWordBoundary:
                    alive = holdsAt(in.op, text, pos);
                    break;
                case Op::Lookahead: {
                    bool body;
                    if (const ShortLookahead* look = shortLookahead(prog_.facts, in.arg)) {
                        body = shortBodyMatches(prog_.facts, *look, text, pos);
                    } else {
                        // The table is fetched once per attempt, and only when a lookahead too
                        // long for the short check is reached.
                        if (!table) table = &LookaheadTable::of(prog_, text, cache, table_);
                        body = table->bodyMatches(in.arg, pos);
                    }
                    alive = body != in.negative;
                    break;
                }
                case Op::Accept:
                    // When the caller forbids an empty match at the search's start, reaching
                    // Accept there just ends this way.
                    if (!(nonEmpty && pos == start)) {
                        captures.clear();
                        captures[0] = Span{start, pos};
                        // The bound 2g+1 < nbounds stops at the last group that has both bounds
                        // kept.
                        for (std::size_t g = 1; 2 * g + 1 < nbounds; ++g)
                            if (captures.wanted(g) && s.bounds[2 * g + 1] != npos)
                                captures[g] = Span{s.bounds[2 * g], s.bounds[2 * g + 1]};
                        return true;
                    }
                    alive = false;
                    break;
                case Op::LookEnd:
                case Op::Backref:
                    alive = false;  // never reached: bodies are not walked, backreferences not supported
                    break;
            }
            if (!alive) break;
            pc = in.next;
        }
    }
    return false;
}

const EngineEntry& boundedEngine() {
    static const EngineEntry entry{
        "bounded", Needs::Forward, [](const Programs& p) { return BoundedBacktracker::supports(p.forward); },
        [](const Programs& p, Slots& slots) -> std::unique_ptr<Engine> {
            return std::make_unique<BoundedBacktracker>(p.forward, slots);
        }};
    return entry;
}

}  // namespace rx
