// Growth benchmark: does doubling the text double the time?
//
// Each pattern is run (rx::compile + rx::replaceAll) over a text of n bytes
// and of 2n bytes, every run in its own child process under a time limit. A
// linear-time engine gives t(2n)/t(n) near 2, a quadratic one near 4; an
// exponential backtracker, or a linear engine with a crippling constant,
// already times out at the smallest n (the MB/s column then gives the bound
// that the timeout sets). A crash (the stack overflow of a recursive matcher)
// is printed as such. Most texts are built so that the pattern never matches;
// the rows that read ahead from every match match all along.
//
// n is found per pattern: starting from --start bytes it doubles until one
// run takes --min_ms, so that the two timed runs are long enough to compare
// whatever the engine's speed. --n fixes it instead, for comparing engines at
// the same size.
//
//   growth [--quick] [--n=BYTES] [--start=BYTES] [--max=BYTES] [--min_ms=MS]
//          [--repeat=K] [--timeout=SEC] [--filter=SUBSTRING]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#include "child.h"
#include "regex/regex.h"

namespace {

struct Case {
    const char* pattern;
    const char* textLabel;  // how the text is built, for the table
    std::string (*makeText)(std::size_t n);
    const char* replacement = "[$&]";
    bool matches = false;   // false: the output must be the text itself
};

std::string run(char c, std::size_t n) { return std::string(n, c); }

// `unit` repeated, cut to n bytes.
std::string repeated(std::string_view unit, std::size_t n) {
    std::string text;
    text.reserve(n + unit.size());
    while (text.size() < n) text += unit;
    text.resize(n);
    return text;
}

const std::vector<Case> cases = {
    // A baseline: a literal that does not occur. Every engine is linear here.
    {"y", "x^n", [](std::size_t n) { return run('x', n); }},
    // A backtracker retries x* from every start: quadratic.
    {"x*y", "x^n", [](std::size_t n) { return run('x', n); }},
    // Nested quantifiers: exponentially many ways to split the run.
    {"(x+x+)+y", "x^n", [](std::size_t n) { return run('x', n); }},
    {"(a*)*b", "a^n", [](std::size_t n) { return run('a', n); }},
    {"(a|a)*b", "a^n", [](std::size_t n) { return run('a', n); }},
    // Without an `a` a backtracker scans to the end from every start:
    // quadratic. With nineteen of them up front it also tries every way of
    // picking up to nineteen: exponential.
    {"(.*a){20}", "x^n", [](std::size_t n) { return run('x', n); }},
    {"(.*a){20}", "a^19 x^(n-19)",
     [](std::size_t n) { return run('a', std::min<std::size_t>(19, n)) + run('x', n - std::min<std::size_t>(19, n)); }},
    // Lookaheads: each position reads to the end of the run again unless the
    // engine remembers what a lookahead found.
    {"(?=a*)a*b", "a^n", [](std::size_t n) { return run('a', n); }},
    {"(?=.*b).", "a^n", [](std::size_t n) { return run('a', n); }},
    {"(?!a*b)a*c", "a^n", [](std::size_t n) { return run('a', n); }},
    // Counted repeats that can match empty, nested or not: an engine that
    // walks every counter's epsilon paths at every byte pays the product of
    // the bounds per byte.
    {"(?:a?){0,1000}b", "a^n", [](std::size_t n) { return run('a', n); }, "X"},
    {"(?:a{0,100}){0,100}b", "a^n", [](std::size_t n) { return run('a', n); }, "X"},
    {"(?:a{0,1000}){0,1000}b", "a^n", [](std::size_t n) { return run('a', n); }, "X"},
    // Leftmost-first searches that match all along, where a search that
    // reads to the end of the text for the longer alternative before it
    // settles for the shorter one makes the whole run quadratic.
    {"\\([^)]*\\)|\\(", "`f(x ` repeated", [](std::size_t n) { return repeated("f(x ", n); }, "[", true},
    {"a*b|a", "a^n", [](std::size_t n) { return run('a', n); }, "X", true},
    // A lookahead's group that the replacement never names: computing it at
    // every match reads the rest of the run each time.
    {"(?=(a*))(a)", "a^n", [](std::size_t n) { return run('a', n); }, "$2", true},
    // The same where the automaton cannot decide alone (a lookahead it does
    // not take): an exact engine confirms each place, and a preferred
    // alternative that reads to the end of the run before it fails makes
    // every confirmation read it again, unless the searches remember where
    // the threads that outlive a match died.
    {"(?=\\w{3})\\w+x|\\w", "a^n", [](std::size_t n) { return run('a', n); }, "[$&]", true},
    {"<(?=[a-z]{3})[^>]*>|<", "`<abc ` repeated", [](std::size_t n) { return repeated("<abc ", n); }, "[$&]", true},
    {"(?=aaa)(?:a[^z]*z|a)", "a^n", [](std::size_t n) { return run('a', n); }, "[$&]", true},
};

struct Options {
    std::optional<std::size_t> fixedN;
    std::size_t start = 1 << 10;
    std::size_t max = 64 << 20;
    double minSeconds = 0.05;
    int repeat = 3;
    double timeout = 10;
    std::string filter;
};

// CPU time of this process: on a machine shared with other jobs it varies far
// less than wall time, and the ratio is what counts here.
double cpuSeconds() {
    timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best of `repeat` child runs of one case at size n; the first run that
// does not finish decides the result.
bench::ChildResult measure(const Case& c, std::size_t n, const Options& o, int repeat) {
    bench::ChildResult best;
    for (int i = 0; i < repeat; ++i) {
        bench::ChildResult r = bench::runInChild(
            [&] {
                const std::string text = c.makeText(n);
                const double start = cpuSeconds();
                std::unique_ptr<rx::Matcher> m = rx::compile(c.pattern);
                const std::string out = rx::replaceAll(text, *m, c.replacement);
                const double s = cpuSeconds() - start;
                if (!c.matches && out != text) std::fprintf(stderr, "%s matched on its text\n", c.pattern);
                return s;
            },
            o.timeout);
        if (!r.ok()) return r;
        if (i == 0 || r.seconds < best.seconds) best = r;
    }
    return best;
}

std::string bytes(std::size_t n) {
    if (n % (1 << 20) == 0) return std::to_string(n >> 20) + " MiB";
    if (n % (1 << 10) == 0) return std::to_string(n >> 10) + " KiB";
    return std::to_string(n) + " B";
}

// A pattern as a Markdown table cell: `|` would end the cell.
std::string code(std::string_view pattern) {
    std::string out = "`";
    for (char c : pattern) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out + "`";
}

std::string cell(const bench::ChildResult& r) {
    if (!r.ok()) return r.describe();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f ms", r.seconds * 1e3);
    return buf;
}

bool parseSize(std::string_view arg, std::string_view name, std::size_t& value) {
    if (arg.rfind(name, 0) != 0) return false;
    value = static_cast<std::size_t>(std::strtoull(arg.data() + name.size(), nullptr, 10));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::size_t v = 0;
        if (a == "--quick") {
            o.max = 4 << 20;
            o.minSeconds = 0.02;
            o.repeat = 2;
            o.timeout = 3;
        } else if (parseSize(a, "--n=", v)) {
            o.fixedN = v;
        } else if (parseSize(a, "--start=", v)) {
            o.start = v;
        } else if (parseSize(a, "--max=", v)) {
            o.max = v;
        } else if (parseSize(a, "--min_ms=", v)) {
            o.minSeconds = static_cast<double>(v) / 1e3;
        } else if (parseSize(a, "--repeat=", v)) {
            o.repeat = std::max<int>(1, static_cast<int>(v));
        } else if (a.rfind("--timeout=", 0) == 0) {
            o.timeout = std::atof(argv[i] + 10);
        } else if (a.rfind("--filter=", 0) == 0) {
            o.filter = std::string(a.substr(9));
        } else {
            std::cerr << "usage: growth [--quick] [--n=BYTES] [--start=BYTES] [--max=BYTES] "
                         "[--min_ms=MS] [--repeat=K] [--timeout=SEC] [--filter=SUBSTRING]\n";
            return 2;
        }
    }

    std::cout << "CPU time of compile + replaceAll (replacement `[$&]` unless the row gives one); time limit per run " << o.timeout << " s (wall), best of " << o.repeat << "; "
              << (o.fixedN ? "n fixed at " + bytes(*o.fixedN)
                           : "n doubled from " + bytes(o.start) + " until a run takes " +
                                 std::to_string(static_cast<int>(o.minSeconds * 1e3)) + " ms (at most " +
                                 bytes(o.max) + ")")
              << ".\n\n";
    std::cout << "| pattern | text | n | t(n) | t(2n) | ratio | MB/s at 2n |\n"
              << "|---|---|---|---|---|---|---|\n";
    for (const Case& c : cases) {
        if (!o.filter.empty() && std::string_view(c.pattern).find(o.filter) == std::string_view::npos) continue;
        std::size_t n = o.fixedN.value_or(o.start);
        bench::ChildResult tn;
        if (o.fixedN) {
            tn = measure(c, n, o, o.repeat);
        } else {
            // Calibrate with single runs, then time the chosen n properly.
            for (;;) {
                tn = measure(c, n, o, 1);
                if (!tn.ok() || tn.seconds >= o.minSeconds || n * 2 > o.max) break;
                // Jump straight to about the wanted time, by powers of two.
                std::size_t factor = 2;
                while (tn.seconds * static_cast<double>(factor) * 2 < o.minSeconds && n * factor * 2 <= o.max) factor *= 2;
                n *= factor;
            }
            if (tn.ok() && o.repeat > 1) tn = measure(c, n, o, o.repeat);
        }
        std::string t2 = "—";
        std::string ratio = "—";
        std::string rate = "—";
        if (tn.outcome == bench::ChildResult::Outcome::Timeout) {
            // Not even n bytes within the limit: that bounds the rate.
            char buf[32];
            std::snprintf(buf, sizeof buf, "< %.2g at n", static_cast<double>(n) / 1e6 / o.timeout);
            rate = buf;
        }
        if (tn.ok()) {
            const bench::ChildResult t2n = measure(c, 2 * n, o, o.repeat);
            t2 = cell(t2n);
            if (t2n.ok()) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.2f", t2n.seconds / std::max(tn.seconds, 1e-9));
                ratio = buf;
                std::snprintf(buf, sizeof buf, "%.3g", static_cast<double>(2 * n) / 1e6 / std::max(t2n.seconds, 1e-9));
                rate = buf;
            }
        }
        std::string rule = code(c.pattern);
        if (std::string_view(c.replacement) != "[$&]") rule += " → " + code(c.replacement);
        std::cout << "| " << rule << " | " << c.textLabel << " | " << bytes(n) << " | " << cell(tn)
                  << " | " << t2 << " | " << ratio << " | " << rate << " |" << std::endl;
    }
    return 0;
}
