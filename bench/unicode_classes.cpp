// The size of big classes in Unicode mode and what they cost to build: for
// each class, its code-point ranges, the UTF-8 byte-range sequences, the
// states and edges of its automaton forwards and backwards, the
// instructions one copy takes in a program, and the time to build the
// automaton (afresh, without the process-wide cache) and to compile the
// pattern (with it).
//
//   ./build-bench/bench/unicode_classes
#include <chrono>
#include <cstdio>
#include <string>

#include "regex/compiler.h"
#include "regex/syntax/parser.h"
#include "regex/syntax/utf8_class.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, int runs) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

void edgesAndStates(const rx::utf8::Automaton& a, std::size_t& states, std::size_t& edges, std::size_t& insts) {
    states = a.states.size();
    edges = insts = 0;
    for (const auto& e : a.states) {
        edges += e.size();
        insts += e.empty() ? 1 : 2 * e.size() - 1;
    }
}

}  // namespace

int main() {
    const char* classes[] = {"\\p{L}", "\\P{L}", "\\w", "\\W", ".", "\\p{Lu}", "\\p{Assigned}", "\\s", "[á-ž]",
                             "(?i)[a-z]"};
    std::printf("%-14s %6s %6s | %-22s | %-22s | %9s %9s\n", "class", "ranges", "seqs", "forwards: states edges insts",
                "backwards: states edges insts", "build ms", "compile ms");
    for (const char* c : classes) {
        const rx::Ast ast = rx::parse(c, rx::SyntaxOptions{.unicode = true});
        if (ast.charSets.empty()) continue;
        const rx::CodePointSet& set = ast.charSets[0];
        std::size_t fs, fe, fi, bs, be, bi;
        edgesAndStates(rx::utf8::automaton(set), fs, fe, fi);
        edgesAndStates(rx::utf8::automaton(set, true), bs, be, bi);
        constexpr int runs = 50;
        auto start = Clock::now();
        for (int i = 0; i < runs; ++i) rx::utf8::automaton(set);
        const double build = msSince(start, runs);
        start = Clock::now();
        for (int i = 0; i < runs; ++i) rx::compileAst(rx::parse(c, rx::SyntaxOptions{.unicode = true}));
        const double compile = msSince(start, runs);
        std::printf("%-14s %6zu %6zu | %6zu %6zu %6zu   | %6zu %6zu %6zu   | %9.3f %9.3f\n", c, set.ranges().size(),
                    rx::utf8::sequences(set).size(), fs, fe, fi, bs, be, bi, build, compile);
    }
}
