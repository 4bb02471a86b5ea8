// Random patterns, texts and replacements, compared with the standard
// library's std::regex running in a child process (its crashes and hangs are
// skipped, not counted). Patterns stay out of the classes where the standard
// library is deliberately not followed: lookahead bodies here always consume
// before an assertion, hold no groups and no ^, ranges stay below 0x80. The one mend they
// can meet, the first retry's previous byte, is checked against the oracle
// with that fault mended.
//
// PREPIS_DIFF_COUNT and PREPIS_DIFF_SEED run a larger or another batch by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string_view>

#include "regex/oracle.h"
#include "regex/regex.h"

namespace {

// Joins by appending (operator+ chains trip a false -Wrestrict in GCC 12).
std::string join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
}

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string pattern() {
        groups_ = 0;
        return alternatives(3);
    }

    // Mostly short texts, where cases are easy to read; every sixth up to a
    // few hundred bytes, where matches meet and repeat.
    std::string text() {
        std::string t;
        const int n = static_cast<int>(rng_() % 6 == 0 ? rng_() % 300 : rng_() % 12);
        for (int i = 0; i < n; ++i) t += "aab b1-"[rng_() % 7];
        return t;
    }

    std::string replacement() {
        static const char* pieces[] = {"[", "]", "$&", "$1", "$2", "$`", "$'", "$$", "$", "x", "$0", "$10", "|"};
        std::string r;
        const int n = 1 + static_cast<int>(rng_() % 4);
        for (int i = 0; i < n; ++i) r += pieces[rng_() % std::size(pieces)];
        return r;
    }

private:
    std::string alternatives(int depth) {
        std::string s = sequence(depth);
        while (rng_() % 5 == 0) {
            s += '|';
            s += sequence(depth);
        }
        return s;
    }

    std::string sequence(int depth) {
        std::string s;
        const int n = 1 + static_cast<int>(rng_() % 3);
        for (int i = 0; i < n; ++i) s += term(depth);
        return s;
    }

    std::string term(int depth) {
        static const char* quantifiers[] = {"", "", "", "*", "+", "?", "*?", "+?", "??", "{0,2}", "{1,2}?", "{2}", "{1,}",
                                            "{0}", "{0,0}?"};
        int k = static_cast<int>(rng_() % 14);
        if (depth <= 0 && k >= 9) k = static_cast<int>(rng_() % 9);
        std::string atom;
        switch (k) {
            case 0: atom = "a"; break;
            case 1: atom = "b"; break;
            case 2: atom = "."; break;
            case 3: atom = rng_() % 2 ? "[ab]" : "[^b]"; break;
            case 4: atom = rng_() % 2 ? "\\d" : "[[:alpha:]-]"; break;
            case 5:
                if (groups_ > 0 && rng_() % 3 == 0) atom = join({"\\", std::to_string(1 + rng_() % groups_)});
                else atom = "\\s";
                break;
            case 6: return rng_() % 2 ? "^" : "$";
            case 7: return rng_() % 2 ? "\\b" : "\\B";
            case 8: return "";
            case 9:
            case 10:
                ++groups_;
                atom = join({"(", alternatives(depth - 1), ")"});
                break;
            case 11: atom = join({"(?:", alternatives(depth - 1), ")"}); break;
            case 12:
                ++groups_;
                atom = join({"(", sequence(depth - 1), "|", sequence(depth - 1), ")"});
                break;
            case 13: {
                // Short bodies (read from the next bytes): of two bytes at
                // most, and wider ones with $ \b \B or a lookahead after a
                // byte; long ones of one length and of several (answered by
                // running them).
                static const char* bodies[] = {
                    "a",          "b",        "[ab]",       ".",         "a+",         "b*a",
                    "(?:a|bb)",   "[ab]{1,2}", "a.b",       "(?:ab|ba)a", "a\\b",     "[ab]\\B",
                    "b$",         "a(?!b)",   "(?:a|b\\b)", "[ab]{1,3}\\b", "a(?=b\\b)", ".b?$",
                    "\\d\\b", "(?:ab|a\\B)", "a(?!b\\b)[ab]", "[ab]{34}"};
                return join({rng_() % 2 ? "(?=" : "(?!", bodies[rng_() % std::size(bodies)], ")"});
            }
        }
        return join({atom, quantifiers[rng_() % std::size(quantifiers)]});
    }

    std::mt19937 rng_;
    int groups_ = 0;
};

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

TEST(DifferentialTest, AgreesWithTheStandardLibrary) {
    const int count = envInt("PREPIS_DIFF_COUNT", 1500);
    Generator gen(static_cast<unsigned>(envInt("PREPIS_DIFF_SEED", 20261215)));
    int compared = 0;
    int failures = 0;
    for (int i = 0; i < count && failures < 10; ++i) {
        const std::string pattern = gen.pattern();
        const std::string text = gen.text();
        const std::string replacement = gen.replacement();
        const oracle::Result want = oracle::replace(pattern, text, replacement, 1000);
        if (want.status == oracle::Result::Failed) continue;
        std::unique_ptr<rx::Matcher> m;
        try {
            m = rx::compile(pattern);
        } catch (const rx::PatternError& e) {
            // Past one of the engine's stated limits (the reason names the
            // bound): refused on purpose where the standard library goes on.
            if (std::string_view(e.what()).find("(nejvýše ") != std::string_view::npos &&
                want.status != oracle::Result::Invalid)
                continue;
        }
        if (!m || want.status == oracle::Result::Invalid) {
            EXPECT_EQ(m == nullptr, want.status == oracle::Result::Invalid) << "pattern " << pattern;
            failures += (m == nullptr) != (want.status == oracle::Result::Invalid);
            continue;
        }
        std::string expected = want.text;
        const std::string got = rx::replaceAll(text, *m, replacement);
        if (got != expected) {
            // The one mend these patterns can meet: the retry after an empty
            // first match keeps the previous byte in view.
            const oracle::Result mended =
                oracle::replace(pattern, text, replacement, 1000, rx::StdRetry::PreviousByteKept);
            if (mended.status == oracle::Result::Ok) expected = mended.text;
        }
        EXPECT_EQ(got, expected) << "pattern " << pattern << "\ntext " << text << "\nreplacement " << replacement;
        failures += got != expected;
        ++compared;
        // Each engine on its own, where it takes the pattern and can give
        // what the replacement reads (the backtracker, exponential at worst,
        // answers for the library only where nothing else can).
        for (const rx::EngineEntry* engine : rx::engines()) {
            if (std::string_view(engine->name) == "backtracker" || !rx::engineAccepts(pattern, engine->name)) continue;
            auto alone = rx::compile(pattern, engine->name);
            try {
                const std::string got = rx::replaceAll(text, *alone, replacement);
                EXPECT_EQ(got, expected) << "engine " << engine->name << " pattern " << pattern << "\ntext " << text
                                         << "\nreplacement " << replacement;
                failures += got != expected;
            } catch (const rx::EngineRefused&) {
                // groups the engine does not give, or a span too long for
                // the bounded backtracker's bits
            }
        }
    }
    EXPECT_GT(compared, count / 2);
}

}  // namespace
