// The literal automaton (src/regex/literal_set.h) alone: every match of an
// alternation of N Czech-looking words in a megabyte of text, found one
// after another as the replace loop finds them (without writing anything),
// plain and between \b; and the time to build it. The words are the ones
// the prose uses first (so that short lists match often), then made-up ones
// (bench/textgen.h). Two texts: the prose (text:0), and the prose with a
// third of its words drawn from the first 10 000 of the list (text:1,
// "glossary"), where long lists keep finding words far from the root.
//
//   literal_set_bench [Google Benchmark flags]
//
// Counters: matches found, nodes of the trie, those with a dense row, and
// the automaton's bytes. bytes_per_second counts the text once per pass.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "regex/literal_set.h"
#include "textgen.h"

namespace {

const std::string& prose() {
    static const std::string t = bench::czechText(std::size_t{1} << 20);
    return t;
}

// The prose, every third word (on average, by a fixed draw) replaced by
// one of the list's first 10 000.
const std::string& glossary() {
    static const std::string t = [] {
        const std::vector<std::string> words = bench::czechWords(10000);
        const std::string& p = prose();
        std::string out;
        out.reserve(p.size() + p.size() / 4);
        std::uint64_t state = 17;
        auto next = [&] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return state >> 33;
        };
        for (std::size_t i = 0; i < p.size() && out.size() < p.size();) {
            std::size_t j = p.find(' ', i);
            if (j == std::string::npos) j = p.size() - 1;
            if (next() % 3 == 0) out += words[next() % words.size()] + ' ';
            else out.append(p, i, j - i + 1);
            i = j + 1;
        }
        out.resize(p.size(), ' ');
        return out;
    }();
    return t;
}

rx::LiteralSet makeSet(std::size_t words, bool boundaries) {
    rx::Assertions edge;
    if (boundaries) edge.add(rx::Op::WordBoundary);
    return rx::LiteralSet(bench::czechWords(words), edge, edge);
}

void BM_FindAll(benchmark::State& state) {
    const rx::LiteralSet set = makeSet(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    const std::string& t = state.range(2) != 0 ? glossary() : prose();
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (std::size_t from = 0; from <= t.size();) {
            const auto m = set.find(rx::Input{t, from});
            if (!m) break;
            ++matches;
            from = m->end > m->begin ? m->end : m->end + 1;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
    state.counters["matches"] = static_cast<double>(matches);
    state.counters["nodes"] = static_cast<double>(set.nodeCount());
    state.counters["dense"] = static_cast<double>(set.denseCount());
    state.counters["bytes"] = static_cast<double>(set.memoryUsage());
}

void BM_Build(benchmark::State& state) {
    const std::vector<std::string> words = bench::czechWords(static_cast<std::size_t>(state.range(0)));
    rx::Assertions edge;
    if (state.range(1) != 0) edge.add(rx::Op::WordBoundary);
    for (auto _ : state) {
        rx::LiteralSet set(words, edge, edge);
        benchmark::DoNotOptimize(set);
    }
}

void searches(benchmark::internal::Benchmark* b) {
    for (int kind : {0, 1})
        for (int boundaries : {0, 1})
            for (int words : {10, 100, 1000, 5000, 10000}) b->Args({words, boundaries, kind});
    b->ArgNames({"words", "b", "text"});
}

void builds(benchmark::internal::Benchmark* b) {
    for (int boundaries : {0, 1})
        for (int words : {10, 100, 1000, 5000, 10000}) b->Args({words, boundaries});
    b->ArgNames({"words", "b"});
}

BENCHMARK(BM_FindAll)->Apply(searches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Apply(builds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
