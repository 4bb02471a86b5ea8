#include "regex/lookahead_table.h"

#include <algorithm>

#include "regex/look.h"

namespace rx {

namespace {

bool test(const std::vector<std::uint64_t>& set, std::uint32_t i) { return (set[i >> 6] >> (i & 63)) & 1; }
void put(std::vector<std::uint64_t>& set, std::uint32_t i) { set[i >> 6] |= std::uint64_t{1} << (i & 63); }

}  // namespace

LookaheadTable::LookaheadTable(const Program& prog, std::string_view text)
    : prog_(prog), text_(text), bits_(prog.lookaheads), ready_(prog.lookaheads, false) {}

void LookaheadTable::build(std::uint32_t look) {
    const LookaheadBody& body = prog_.facts.lookaheadBodies[look];
    for (std::uint32_t inner : body.nested)
        if (!ready_[inner] && prog_.facts.shortIndex[inner] < 0) build(inner);

    const std::size_t n = text_.size();
    const std::size_t words = (body.members.size() + 63) / 64;
    std::vector<std::uint64_t> here(words), after(words);
    std::vector<std::uint64_t>& out = bits_[look];
    out.assign((n + 1 + 63) / 64, 0);
    std::vector<std::uint32_t> work;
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
        const LookAround around = lookAt(text_, p);
        while (!work.empty()) {
            const std::uint32_t u = work.back();
            work.pop_back();
            for (std::uint32_t e = body.predecessorBegin[u]; e < body.predecessorBegin[u + 1]; ++e) {
                const std::uint32_t v = body.predecessors[e];
                if (test(here, v)) continue;
                const Inst& in = prog_.insts[body.members[v]];
                bool ok = true;
                if (in.isAssertion()) ok = holds(in.op, around);
                else if (in.op == Op::Lookahead) ok = bodyMatches(in.arg, p) != in.negative;
                if (!ok) continue;
                put(here, v);
                work.push_back(v);
            }
        }
        if (test(here, body.start)) out[p >> 6] |= std::uint64_t{1} << (p & 63);
        here.swap(after);
    }
    ready_[look] = true;
}

}  // namespace rx
