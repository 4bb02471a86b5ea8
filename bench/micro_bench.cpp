// Micro-benchmarks of the regex library as prepis uses it: for every rule,
// rx::compile, then rx::replaceAll over the whole text. Throughput is text
// bytes per second of the whole rule list (a list of twelve rules reads the
// text twelve times but counts it once).
//
// Before a case is timed it runs once in a child process under a time limit
// (see child.h); a case whose matcher crashes or runs past the limit there is
// reported as skipped with the reason, and the rest of the run goes on.
//
// Own flags (everything else goes to Google Benchmark):
//   --quick               sizes 1 KB and 64 KB only (scan-only cases also 4 MiB,
//                         instead of 16 MiB), short minimum time
//   --probe_timeout=SEC   time limit of the probe run (default 30, quick 10)
//   --no_probe            time every case in-process, at your own risk
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "child.h"
#include "regex/regex.h"
#include "textgen.h"

#ifndef PREPIS_BENCH_DIR
#error "PREPIS_BENCH_DIR must name the bench/ source directory"
#endif

namespace {

struct Rule {
    std::string pattern;
    std::string replacement;
};

struct Workload {
    std::string name;
    std::vector<Rule> rules;
    // A rule that finds nothing and only reads the text: also timed on a
    // text larger than the caches, where its bytes/s is the scan speed.
    bool scanOnly = false;
};

struct Options {
    bool quick = false;
    bool probe = true;
    double probeTimeout = 30;
};
Options options;

// The rules-file reading of prepis, cut down to what a trusted file needs:
// blank lines and '#' lines skipped, a final carriage return dropped, lines
// paired up as pattern and replacement.
std::vector<Rule> readRules(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<Rule> rules;
    std::string line;
    std::string pattern;
    bool havePattern = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t\n\v\f\r") == std::string::npos || line[0] == '#') continue;
        if (!havePattern) {
            pattern = line;
            havePattern = true;
        } else {
            rules.push_back({pattern, line});
            havePattern = false;
        }
    }
    return rules;
}

std::vector<Workload> workloads() {
    return {
        {"literal", {{"náměstí", "NÁMĚSTÍ"}}},
        {"literal_alternation", {{"pes|kočka|dům|město|řeka", "<$&>"}}},
        {"words", {{R"(\b\w+\b)", "[$&]"}}},
        {"ing_suffix", {{"[a-z]+ing", "<$&>"}}},
        {"spaces", {{R"(\s+)", " "}}},
        {"typography", readRules(PREPIS_BENCH_DIR "/workloads/typography.rules")},
        {"dates", {{R"((\d+)\.(\d+)\.(\d{4}))", "$3-$2-$1"}}},
        // The whole text is one line, so this is one match as long as the
        // text: the case that overflows std::regex's recursion.
        {"dot_star_one_line", {{".*", "[$&]"}}},
        // Almost every position is an empty match.
        {"empty_matches", {{"x*", "-"}}},
        // Rules whose required literal never occurs in the text (it holds
        // neither "slovo" nor any '<'): the whole cost should be one scan for
        // the literal.
        {"absent_word", {{R"(\bslovo\b)", "SLOVO"}}, true},
        {"absent_tag", {{"<script[^>]*>", " "}}, true},
    };
}

const std::string& text(std::size_t size) {
    static std::map<std::size_t, std::string> cache;
    auto it = cache.find(size);
    if (it == cache.end()) it = cache.emplace(size, bench::czechText(size)).first;
    return it->second;
}

// What prepis does with one rule list: each rule compiled once and applied to
// the result of the ones before. Returns the final size so nothing is elided.
std::size_t applyRules(std::string_view input, const std::vector<Rule>& rules) {
    std::string current;
    std::string rewritten;
    std::string_view view = input;
    for (const Rule& rule : rules) {
        std::unique_ptr<rx::Matcher> matcher = rx::compile(rule.pattern);
        const rx::Format format(rule.replacement, matcher->groupCount());
        if (rx::replaceAll(view, *matcher, format, rewritten)) {
            current.swap(rewritten);
            view = current;
        }
    }
    return view.size();
}

// The probe verdict for one case, computed once however often Google
// Benchmark calls the function.
const bench::ChildResult& probe(const std::string& key, std::string_view input,
                                const std::vector<Rule>& rules) {
    static std::map<std::string, bench::ChildResult> verdicts;
    auto it = verdicts.find(key);
    if (it != verdicts.end()) return it->second;
    auto work = [&] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(applyRules(input, rules));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    return verdicts.emplace(key, bench::runInChild(work, options.probeTimeout)).first->second;
}

void runWorkload(benchmark::State& state, const Workload& workload) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string& input = text(size);
    if (options.probe) {
        const bench::ChildResult& verdict = probe(workload.name + "/" + std::to_string(size), input,
                                                  workload.rules);
        if (!verdict.ok()) {
            state.SkipWithError((verdict.describe() + " in the probe run; not timed").c_str());
            return;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(applyRules(input, workload.rules));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

// Compilation alone, for the rule set with the most patterns.
void compileOnly(benchmark::State& state, const std::vector<Rule>& rules) {
    for (auto _ : state) {
        for (const Rule& rule : rules) benchmark::DoNotOptimize(rx::compile(rule.pattern));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(rules.size()));
}

// Takes this file's flags out of argv before Google Benchmark sees it.
std::vector<char*> parseOwnFlags(int argc, char** argv, bool& haveMinTime) {
    std::vector<char*> rest;
    bool timeoutGiven = false;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i > 0 && arg == "--quick") {
            options.quick = true;
        } else if (i > 0 && arg == "--no_probe") {
            options.probe = false;
        } else if (i > 0 && arg.rfind("--probe_timeout=", 0) == 0) {
            options.probeTimeout = std::atof(argv[i] + std::string_view("--probe_timeout=").size());
            timeoutGiven = true;
        } else {
            if (arg.rfind("--benchmark_min_time", 0) == 0) haveMinTime = true;
            rest.push_back(argv[i]);
        }
    }
    if (options.quick && !timeoutGiven) options.probeTimeout = 10;
    return rest;
}

}  // namespace

int main(int argc, char** argv) {
    bool haveMinTime = false;
    std::vector<char*> args = parseOwnFlags(argc, argv, haveMinTime);
    static char quickMinTime[] = "--benchmark_min_time=0.05";
    if (options.quick && !haveMinTime) args.push_back(quickMinTime);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    static const std::vector<Workload> all = workloads();
    const std::vector<std::int64_t> sizes =
        options.quick ? std::vector<std::int64_t>{1 << 10, 64 << 10}
                      : std::vector<std::int64_t>{1 << 10, 16 << 10, 256 << 10, 1 << 20};
    for (const Workload& w : all) {
        auto* b = benchmark::RegisterBenchmark(w.name.c_str(), [&w](benchmark::State& s) {
            runWorkload(s, w);
        });
        for (std::int64_t size : sizes) b->Arg(size);
        if (w.scanOnly) b->Arg(options.quick ? 4 << 20 : 16 << 20);
        b->Unit(benchmark::kMicrosecond);
    }
    for (const Workload& w : all) {
        if (w.name != "typography") continue;
        benchmark::RegisterBenchmark("compile_typography", [&w](benchmark::State& s) {
            compileOnly(s, w.rules);
        })->Unit(benchmark::kMicrosecond);
    }

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
