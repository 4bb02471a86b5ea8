/*
 * Builds the tables that let the epsilon walk skip ways with nothing new to find, but only for
 * programs with loops that can iterate emptily. Each byte-consuming instruction gets its own event
 * number, and every Accept and LookEnd share one target event. Tarjan's algorithm then groups
 * instructions joined by epsilon edges into strongly connected components. Each component gets a
 * bitset of the events reachable from it when no Repeat is barred.
 */
#include "regex/epsilon.h"

namespace rx {

EpsilonWalk::EpsilonWalk(const Program& prog)
    : prog_(prog), reps_(prog.repeats), levels_(prog.lookaheadDepth + 1) {
    pruning_ = prog.hasEmptyLoops;
    // Without empty loops the walk stamps instructions instead, so event_, component_ and reach_
    // stay empty.
    if (!pruning_) return;
    const std::size_t n = prog.insts.size();
    event_.assign(n, 0);
    std::uint32_t events = 0;
    // Events are numbered densely in instruction order from 0, and pc 0 is skipped here and in the
    // traversal below.
    for (std::size_t pc = 1; pc < n; ++pc)
        if (prog.insts[pc].consumes()) event_[pc] = events++;
    // One bit stands for every target: a target refused once is refused everywhere in the step.
    const std::uint32_t target = events++;
    for (std::size_t pc = 1; pc < n; ++pc) {
        const Op op = prog.insts[pc].op;
        if (op == Op::Accept || op == Op::LookEnd) event_[pc] = target;
    }
    // For example, 100 byte instructions plus the target make 101 events, which need 2 words.
    words_ = (events + 63) / 64;

    // Tarjan's strongly connected components, with an explicit stack. A
    // component is finished only after every component it reaches, so its
    // reach can be summed up at once.
    constexpr std::uint32_t unvisited = 0xFFFFFFFFu;
    std::vector<std::uint32_t> order(n, unvisited), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::uint32_t> members;
    // A frame of the explicit stack: edge is the index of the next epsilon successor of v still to
    // try.
    struct Call {
        std::uint32_t v;
        int edge;
    };
    std::vector<Call> calls;
    component_.assign(n, 0);
    std::uint32_t counter = 0;
    std::uint32_t components = 0;
    for (std::uint32_t root = 1; root < n; ++root) {
        if (order[root] != unvisited) continue;
        calls.push_back({root, 0});
        order[root] = low[root] = counter++;
        members.push_back(root);
        onStack[root] = true;
        while (!calls.empty()) {
            Call& call = calls.back();
            const std::uint32_t v = call.v;
            std::uint32_t next[2];
            // There are at most two successors, and they are fetched again each time this frame is
            // resumed.
            const int count = epsilonSuccessors(prog.insts[v], next);
            if (call.edge < count) {
                const std::uint32_t w = next[call.edge++];
                if (order[w] == unvisited) {
                    order[w] = low[w] = counter++;
                    members.push_back(w);
                    onStack[w] = true;
                    calls.push_back({w, 0});
                } else if (onStack[w]) {
                    // An edge back to a vertex still on the stack lowers v's low link to that
                    // vertex's discovery index.
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            calls.pop_back();
            // When a child is done, its low link flows up to the vertex that called it.
            if (!calls.empty()) low[calls.back().v] = std::min(low[calls.back().v], low[v]);
            if (low[v] != order[v]) continue;
            // v roots a component: its members sit on top of the stack.
            const std::uint32_t c = components++;
            // The resize can reallocate, so r is taken only after it; earlier components' bits are
            // carried over.
            reach_.resize(static_cast<std::size_t>(components) * words_, 0);
            std::uint64_t* r = reach_.data() + static_cast<std::size_t>(c) * words_;
            std::size_t first = members.size();
            do {
                --first;
                onStack[members[first]] = false;
                component_[members[first]] = c;
            } while (members[first] != v);
            for (std::size_t i = first; i < members.size(); ++i) {
                const std::uint32_t u = members[i];
                const Inst& in = prog.insts[u];
                // A member that is itself a byte instruction or target contributes its own event.
                if (in.consumes() || in.op == Op::Accept || in.op == Op::LookEnd)
                    r[event_[u] >> 6] |= std::uint64_t{1} << (event_[u] & 63);
                std::uint32_t succ[2];
                const int k = epsilonSuccessors(in, succ);
                for (int e = 0; e < k; ++e) {
                    const std::uint32_t cw = component_[succ[e]];
                    // Members of one component reach each other, so all of them share one bitset
                    // and inner edges add nothing.
                    if (cw == c) continue;
                    const std::uint64_t* rw = reach_.data() + static_cast<std::size_t>(cw) * words_;
                    // Tarjan finishes cw before c, so its bitset is already complete when it is
                    // merged in.
                    for (std::size_t w = 0; w < words_; ++w) r[w] |= rw[w];
                }
            }
            // Drops the component just finished from the vertex stack.
            members.resize(first);
        }
    }
}

}  // namespace rx
