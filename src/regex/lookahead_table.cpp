#include "regex/lookahead_table.h"

#include <algorithm>

namespace rx {

namespace {

bool test(const std::vector<std::uint64_t>& set, std::uint32_t i) { return (set[i >> 6] >> (i & 63)) & 1; }
void put(std::vector<std::uint64_t>& set, std::uint32_t i) { set[i >> 6] |= std::uint64_t{1} << (i & 63); }

}  // namespace

LookaheadTable::LookaheadTable(const Program& prog)
    : prog_(prog), bits_(prog.lookaheads), ready_(prog.lookaheads, false) {}

void LookaheadTable::reset() { std::fill(ready_.begin(), ready_.end(), false); }

bool LookaheadTable::bodyMatches(std::string_view text, std::uint32_t pc, std::size_t pos) {
    const std::uint32_t slot = prog_.insts[pc].arg;
    if (!ready_[slot]) build(text, pc);
    return (bits_[slot][pos >> 6] >> (pos & 63)) & 1;
}

void LookaheadTable::build(std::string_view text, std::uint32_t lookPc) {
    const Inst& look = prog_.insts[lookPc];
    // The body's instructions, numbered densely; a nested lookahead is one
    // instruction here (its body has a table of its own).
    std::vector<std::uint32_t> members;
    std::vector<std::int32_t> index(prog_.insts.size(), -1);
    std::vector<std::uint32_t> todo = {look.x};
    while (!todo.empty()) {
        const std::uint32_t q = todo.back();
        todo.pop_back();
        if (index[q] >= 0) continue;
        index[q] = static_cast<std::int32_t>(members.size());
        members.push_back(q);
        const Inst& in = prog_.insts[q];
        if (in.op == Op::Alt || in.op == Op::Repeat) todo.push_back(in.x);
        if (in.op != Op::LookEnd) todo.push_back(in.next);
    }
    const std::size_t count = members.size();
    std::vector<std::vector<std::uint32_t>> predecessors(count);  // over epsilon moves
    std::vector<std::uint32_t> consumers;
    std::uint32_t end = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Inst& in = prog_.insts[members[i]];
        if (in.consumes()) {
            consumers.push_back(i);
        } else if (in.op == Op::LookEnd) {
            end = i;
        } else {
            std::uint32_t next[2];
            const int count = epsilonSuccessors(in, next);
            for (int e = 0; e < count; ++e) predecessors[static_cast<std::size_t>(index[next[e]])].push_back(i);
            if (in.op == Op::Lookahead && !ready_[in.arg]) build(text, members[i]);
        }
    }

    const std::size_t n = text.size();
    const std::size_t words = (count + 63) / 64;
    std::vector<std::uint64_t> here(words), after(words);
    std::vector<std::uint64_t>& out = bits_[look.arg];
    out.assign((n + 1 + 63) / 64, 0);
    std::vector<std::uint32_t> work;
    const std::uint32_t start = static_cast<std::uint32_t>(index[look.x]);
    auto wordAt = [&](std::size_t p) {
        const bool left = p > 0 && classes::isWord(static_cast<unsigned char>(text[p - 1]));
        const bool right = p < n && classes::isWord(static_cast<unsigned char>(text[p]));
        return left != right;
    };
    for (std::size_t p = n + 1; p-- > 0;) {
        std::fill(here.begin(), here.end(), 0);
        put(here, end);
        work.assign(1, end);
        if (p < n) {
            const unsigned char b = static_cast<unsigned char>(text[p]);
            for (std::uint32_t i : consumers) {
                const Inst& in = prog_.insts[members[i]];
                if (prog_.matches(in, b) && test(after, static_cast<std::uint32_t>(index[in.next]))) {
                    put(here, i);
                    work.push_back(i);
                }
            }
        }
        while (!work.empty()) {
            const std::uint32_t u = work.back();
            work.pop_back();
            for (std::uint32_t v : predecessors[u]) {
                if (test(here, v)) continue;
                const Inst& in = prog_.insts[members[v]];
                bool holds = true;
                switch (in.op) {
                    case Op::LineBegin: holds = p == 0; break;
                    case Op::LineEnd: holds = p == n; break;
                    case Op::WordBoundary: holds = wordAt(p); break;
                    case Op::NotWordBoundary: holds = !wordAt(p); break;
                    case Op::Lookahead: holds = (((bits_[in.arg][p >> 6] >> (p & 63)) & 1) != 0) != in.flag; break;
                    default: break;
                }
                if (!holds) continue;
                put(here, v);
                work.push_back(v);
            }
        }
        if (test(here, start)) out[p >> 6] |= std::uint64_t{1} << (p & 63);
        here.swap(after);
    }
    ready_[look.arg] = true;
}

}  // namespace rx
