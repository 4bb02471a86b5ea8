/*
 * Answers whether a lookahead's body matches at a text position in one of two ways: by running the
 * body forwards from that position as a set of instructions, or, once the on-demand work passes
 * the budget, by one backwards pass that records a bit for every position. bodyMatches picks
 * between them. runForwards inverts the body's predecessor lists into successor lists on first use
 * and dedupes set members with generation marks, so the marks never need clearing. build walks
 * from the text's end, carrying the set that reaches the end from the next position. passes is
 * shared by both ways, and takeText resets the per-text answers but keeps the derived graph.
 */
#include "regex/lookahead_table.h"

#include <algorithm>

#include "regex/look.h"
#include "regex/tuning.h"

namespace rx {

namespace {

// Bit i lives in word i/64 at bit i%64: i = 70 is bit 6 of word 1. The caller sizes the set to
// cover i.
bool test(const std::vector<std::uint64_t>& set, std::uint32_t i) { return (set[i >> 6] >> (i & 63)) & 1; }
void put(std::vector<std::uint64_t>& set, std::uint32_t i) { set[i >> 6] |= std::uint64_t{1} << (i & 63); }

}  // namespace

// With no budget given, the budget grows with the text's length plus a fixed slack, so even an
// empty text allows some on-demand work before a table is built.
LookaheadTable::LookaheadTable(const Program& prog, std::string_view text, std::size_t budget, Counts* counts)
    : prog_(prog),
      text_(text),
      givenBudget_(budget),
      budget_(budget != npos ? budget : tuning::kLookaheadPasses * text.size() + tuning::kLookaheadSlack),
      counts_(counts),
      looks_(prog.lookaheads) {}

// Only answers, spending and the budget are reset. The successor lists, consumerOf, mark and
// generation depend on the body alone and survive; the marks stay valid because generation keeps
// advancing.
void LookaheadTable::takeText(std::string_view text) {
    forgotten_ = false;
    text_ = text;
    budget_ = givenBudget_ != npos ? givenBudget_ : tuning::kLookaheadPasses * text.size() + tuning::kLookaheadSlack;
    for (PerLook& l : looks_) {
        l.built = false;
        l.bits.clear();
        l.spent = 0;
        l.lastPos = npos;
        l.lastAnswer = false;
    }
}

// A nested lookahead recurses into bodyMatches; comparing with `negative` makes a negative
// lookahead pass exactly when its body fails.
bool LookaheadTable::passes(const Inst& in, const LookAround& around, std::size_t pos) {
    if (in.isAssertion()) return holds(in.op, around);
    if (in.op == Op::Lookahead) return bodyMatches(in.arg, pos) != in.negative;
    return true;
}

bool LookaheadTable::runForwards(std::uint32_t look, std::size_t pos) {
    const LookaheadBody& body = prog_.facts.lookaheadBodies[look];
    PerLook& l = looks_[look];
    const std::size_t size = body.members.size();
    // Builds the successor lists by counting into successorBegin[p+1], prefix-summing, then
    // filling. With three members where 1 and 2 each list 0 as a predecessor, the counts are
    // [0,2,0,0], the sums [0,2,2,2], and the successors of 0 are 1 and 2.
    if (l.mark.empty()) {
        l.mark.assign(size, 0);
        l.successorBegin.assign(size + 1, 0);
        for (std::uint32_t u = 0; u < size; ++u)
            for (std::uint32_t e = body.predecessorBegin[u]; e < body.predecessorBegin[u + 1]; ++e)
                ++l.successorBegin[body.predecessors[e] + 1];
        for (std::uint32_t u = 0; u < size; ++u) l.successorBegin[u + 1] += l.successorBegin[u];
        l.successors.assign(l.successorBegin[size], 0);
        // fill starts as each member's first slot and moves forward as edges are placed.
        std::vector<std::uint32_t> fill(l.successorBegin.begin(), l.successorBegin.end() - 1);
        for (std::uint32_t u = 0; u < size; ++u)
            for (std::uint32_t e = body.predecessorBegin[u]; e < body.predecessorBegin[u + 1]; ++e)
                l.successors[fill[body.predecessors[e]]++] = u;
        l.consumerOf.assign(size, -1);
        for (std::size_t c = 0; c < body.consumers.size(); ++c)
            l.consumerOf[body.consumers[c]] = static_cast<std::int32_t>(c);
    }

    // l.current holds the members reached at `at`, closed under the epsilon
    // moves that hold there; true as soon as the end is among them.
    const auto close = [&](std::size_t at) {
        const LookAround around = lookAt(text_, at, prog_.facts.assertions.charWord);
        std::vector<std::uint32_t>& work = l.work;
        work.assign(l.current.begin(), l.current.end());
        while (!work.empty()) {
            const std::uint32_t u = work.back();
            work.pop_back();
            // Reaching the end stops at once, even with work left, since any one way suffices.
            if (u == body.end) return true;
            if (!passes(prog_.insts[body.members[u]], around, at)) continue;
            for (std::uint32_t e = l.successorBegin[u]; e < l.successorBegin[u + 1]; ++e) {
                const std::uint32_t v = l.successors[e];
                // A mark equal to the current generation means the member is already in this
                // step's set.
                if (l.mark[v] == l.generation) continue;
                l.mark[v] = l.generation;
                l.current.push_back(v);
                work.push_back(v);
            }
        }
        return false;
    };
    const auto newGeneration = [&] {
        // On wrap-around, all marks are zeroed and counting restarts at 1, so no stale mark can
        // equal a live generation; 0 is never live, which matches the freshly zeroed marks.
        if (++l.generation == 0) {
            std::fill(l.mark.begin(), l.mark.end(), 0);
            l.generation = 1;
        }
    };

    // One unit per question here and one per byte read below; bodyMatches compares the total with
    // budget_.
    ++l.spent;
    newGeneration();
    l.current.assign(1, body.start);
    l.mark[body.start] = l.generation;
    if (close(pos)) return true;
    // Stops at the text's end or when the set empties; either way, no end was reached.
    for (std::size_t at = pos; at < text_.size() && !l.current.empty(); ++at) {
        ++l.spent;
        const unsigned char b = static_cast<unsigned char>(text_[at]);
        newGeneration();
        l.following.clear();
        for (std::uint32_t u : l.current) {
            const std::int32_t c = l.consumerOf[u];
            // Only consumers whose instruction accepts byte b advance, each to its consumerNext.
            if (c < 0 || !prog_.matches(prog_.insts[body.members[u]], b)) continue;
            const std::uint32_t v = body.consumerNext[c];
            if (l.mark[v] == l.generation) continue;
            l.mark[v] = l.generation;
            l.following.push_back(v);
        }
        l.current.swap(l.following);
        // The closure after a byte is taken with the context at the next position.
        if (close(at + 1)) return true;
    }
    return false;
}

// Walks p from n down to 0. Before the swap, `after` holds the members that reach the end from
// p+1. `here` gets the end, the consumers that accept text[p] and lead into `after`, and then
// every predecessor whose epsilon move is open at p. At p = n there is no byte, so only the end's
// closure counts.
void LookaheadTable::build(std::uint32_t look) {
    if (counts_) ++counts_->lookaheadPasses;
    const LookaheadBody& body = prog_.facts.lookaheadBodies[look];
    const std::size_t n = text_.size();
    const std::size_t words = (body.members.size() + 63) / 64;
    std::vector<std::uint64_t> here(words), after(words);
    // Holds n+1 bits, since position n (an empty rest) can match too: n = 63 needs one word, n =
    // 64 needs two.
    std::vector<std::uint64_t> out((n + 1 + 63) / 64, 0);
    std::vector<std::uint32_t> work;
    // Unsigned countdown: the body runs for p = n through 0 and then stops.
    for (std::size_t p = n + 1; p-- > 0;) {
        std::fill(here.begin(), here.end(), 0);
        put(here, body.end);
        work.assign(1, body.end);
        if (p < n) {
            const unsigned char b = static_cast<unsigned char>(text_[p]);
            for (std::size_t c = 0; c < body.consumers.size(); ++c) {
                const std::uint32_t u = body.consumers[c];
                if (prog_.matches(prog_.insts[body.members[u]], b) && test(after, body.consumerNext[c])) {
                    put(here, u);
                    work.push_back(u);
                }
            }
        }
        const LookAround around = lookAt(text_, p, prog_.facts.assertions.charWord);
        while (!work.empty()) {
            const std::uint32_t u = work.back();
            work.pop_back();
            for (std::uint32_t e = body.predecessorBegin[u]; e < body.predecessorBegin[u + 1]; ++e) {
                const std::uint32_t v = body.predecessors[e];
                if (test(here, v)) continue;
                if (!passes(prog_.insts[body.members[v]], around, p)) continue;
                put(here, v);
                work.push_back(v);
            }
        }
        // The body matches at p exactly when its start can reach the end from there.
        if (test(here, body.start)) out[p >> 6] |= std::uint64_t{1} << (p & 63);
        here.swap(after);
    }
    PerLook& l = looks_[look];
    l.bits = std::move(out);
    l.built = true;
}

}  // namespace rx
