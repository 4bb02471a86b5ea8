#include "regex/bounded_backtrack.h"

#include <algorithm>

#include "regex/error.h"
#include "regex/look.h"
#include "regex/lookahead_table.h"

namespace rx {

namespace {

// The most bits one search may use: 256 KiB of them.
constexpr std::size_t kMaxVisitedBits = std::size_t{1} << 21;

struct Job {
    std::uint32_t pc;      // to try, or the bound to restore
    bool restore;          // restores bound `pc` to `pos`
    std::size_t pos;
};

}  // namespace

struct BoundedBacktracker::Scratch : rx::Scratch {
    std::vector<std::uint64_t> visited;
    std::vector<Job> stack;
    std::vector<std::size_t> bounds;  // 2g where group g began, 2g+1 where it ended
};

bool BoundedBacktracker::supports(const Program& prog) {
    if (prog.hasBackrefs || prog.hasEmptyLoops) return false;
    for (const LookaheadBody& body : prog.facts.lookaheadBodies)
        if (body.setsGroups) return false;
    return true;
}

bool BoundedBacktracker::fits(std::size_t span) const {
    return prog_.insts.size() * (span + 1) <= kMaxVisitedBits;
}

bool BoundedBacktracker::search(const Input& input, Cache& cache, Captures& captures) const {
    const std::size_t n = input.text.size();
    if (!fits(n - input.from)) throw EngineRefused("the span is too long for the bounded backtracker");
    Scratch& s = cache.get<Scratch>(this, [] { return std::make_unique<Scratch>(); });
    s.visited.assign((prog_.insts.size() * (n - input.from + 1) + 63) / 64, 0);
    // Every start shares the bits: a pair that failed from one start fails
    // from the next too.
    const std::size_t last = input.anchored ? input.from : (prog_.facts.anchoredAtStart ? std::min<std::size_t>(input.from, 0) : n);
    bool blocked = false;
    for (std::size_t start = input.from; start <= last && start <= n; ++start)
        if (attempt(input, start, npos, n, s, cache, captures, blocked)) return true;
    return false;
}

std::optional<bool> BoundedBacktracker::searchAnchored(const Input& input, Cache& cache, Captures& captures) const {
    const std::size_t n = input.text.size();
    Scratch& s = cache.get<Scratch>(this, [] { return std::make_unique<Scratch>(); });
    // Most matches are short: a small window first, four times as large
    // each time a way runs into its edge.
    for (std::size_t window = 64;; window *= 4) {
        const std::size_t spanEnd = std::min(n, input.from + window);
        if (!fits(spanEnd - input.from)) return std::nullopt;
        s.visited.assign((prog_.insts.size() * (spanEnd - input.from + 1) + 63) / 64, 0);
        bool blocked = false;
        const bool found = attempt(input, input.from, npos, spanEnd, s, cache, captures, blocked);
        if (!blocked) return found;
        if (spanEnd == n) return found;
    }
}

std::optional<bool> BoundedBacktracker::searchEndingAt(const Input& input, std::size_t end, Cache& cache,
                                                       Captures& captures) const {
    if (!fits(end - input.from)) return std::nullopt;
    Scratch& s = cache.get<Scratch>(this, [] { return std::make_unique<Scratch>(); });
    s.visited.assign((prog_.insts.size() * (end - input.from + 1) + 63) / 64, 0);
    bool blocked = false;  // a match that ends at `end` reads nothing beyond it
    return attempt(input, input.from, end, end, s, cache, captures, blocked);
}

// Tries every way from `start` in the order of preference, each pair of
// instruction and position once. Positions run from input.from (the bits'
// origin) to spanEnd; a match must end at `end` when that is given.
bool BoundedBacktracker::attempt(const Input& input, std::size_t start, std::size_t end, std::size_t spanEnd,
                                 Scratch& s, Cache& cache, Captures& captures, bool& blocked) const {
    const std::string_view text = input.text;
    const std::size_t width = spanEnd - input.from + 1;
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
            const std::size_t bit = static_cast<std::size_t>(pc) * width + (pos - input.from);
            std::uint64_t& word = s.visited[bit >> 6];
            const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
            if (word & mask) break;
            word |= mask;
            const Inst& in = prog_.insts[pc];
            bool alive = true;
            switch (in.op) {
                case Op::Byte:
                case Op::Set:
                    if (pos >= spanEnd) {
                        // Past the window: the answer is not to be trusted
                        // unless the window ends where the text does, or a
                        // match must end there.
                        if (spanEnd < text.size() && end == npos) {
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
                    s.stack.push_back(Job{in.next, false, pos});
                    pc = in.branch;
                    continue;
                case Op::Repeat:
                    s.stack.push_back(Job{in.greedy ? in.next : in.branch, false, pos});
                    pc = in.greedy ? in.branch : in.next;
                    continue;
                case Op::SaveBegin:
                case Op::SaveEnd: {
                    const std::uint32_t b = 2 * in.arg + (in.op == Op::SaveEnd ? 1 : 0);
                    if (b < nbounds) {
                        s.stack.push_back(Job{b, true, s.bounds[b]});
                        s.bounds[b] = pos;
                    }
                    break;
                }
                case Op::TextBegin:
                case Op::TextEnd:
                case Op::WordBoundary:
                case Op::NotWordBoundary:
                    alive = holdsAt(in.op, text, pos);
                    break;
                case Op::Lookahead: {
                    const int shortIndex = prog_.facts.shortIndex[in.arg];
                    bool body;
                    if (shortIndex >= 0) {
                        body = shortBodyMatches(prog_.facts.shortLookaheads[shortIndex], text, pos);
                    } else {
                        if (!table) table = &LookaheadTable::of(prog_, text, cache);
                        body = table->bodyMatches(in.arg, pos);
                    }
                    alive = body != in.negative;
                    break;
                }
                case Op::Accept:
                    if ((end == npos || pos == end) && !(nonEmpty && pos == start)) {
                        captures.clear();
                        captures[0] = Span{start, pos};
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

}  // namespace rx
