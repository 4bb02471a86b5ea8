/*
 * Scans a compiled pattern's text for an atom followed by two or more quantifiers in a row, and
 * records each such run with its atom, its quantifiers, the nested-group spelling and, when the
 * counts allow, one equivalent quantifier. stackedRepeats walks the text once, tracking where the
 * last quantifiable atom began and which groups are still open. readQuantifier parses each
 * quantifier, describe folds their counts together with times and spells the result with written.
 * Escapes and bracket expressions are skipped by their shape alone, which relies on the pattern
 * having compiled.
 */
#include "StackedRepeats.h"

#include <algorithm>

namespace {

constexpr std::uint64_t unbounded = Quantifier::unbounded;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a quantifier at p[i] ("*", "+", "?" or "{m}", "{m,}", "{m,n}", each
// perhaps followed by "?"); false when there is none.
bool readQuantifier(std::string_view p, std::size_t& i, Quantifier& q) {
    // start is kept so that q.text is the exact span read, a lazy '?' included.
    const std::size_t start = i;
    if (i >= p.size()) return false;
    const char c = p[i];
    if (c == '*' || c == '+' || c == '?') {
        q.min = c == '+' ? 1 : 0;
        q.max = c == '?' ? 1 : unbounded;
        ++i;
    } else if (c == '{') {
        std::size_t k = i + 1;
        std::uint64_t m = 0;
        // At least one digit must follow '{'; each count is capped at 2^30, so m * 10 cannot
        // overflow and {99999999999} reads as 1073741824.
        if (k >= p.size() || !isDigit(p[k])) return false;
        while (k < p.size() && isDigit(p[k])) m = std::min<std::uint64_t>(m * 10 + (p[k++] - '0'), 1u << 30);
        // n starts as m, so {3} means exactly three.
        std::uint64_t n = m;
        if (k < p.size() && p[k] == ',') {
            ++k;
            if (k < p.size() && isDigit(p[k])) {
                n = 0;
                while (k < p.size() && isDigit(p[k])) n = std::min<std::uint64_t>(n * 10 + (p[k++] - '0'), 1u << 30);
            } else {
                // "{m,}" leaves the top open.
                n = unbounded;
            }
        }
        // Without a closing '}' the '{' is no quantifier; i has not moved, since the digits were
        // read through k.
        if (k >= p.size() || p[k] != '}') return false;
        q.min = m;
        q.max = n;
        i = k + 1;
    } else {
        return false;
    }
    q.greedy = true;
    // A following '?' makes the quantifier lazy and belongs to its text.
    if (i < p.size() && p[i] == '?') {
        q.greedy = false;
        ++i;
    }
    q.text = std::string(p.substr(start, i - start));
    return true;
}

// Shortest spelling of a count range: (0, unbounded) is "*", (2, 2) is "{2}", (2, unbounded) is
// "{2,}", (2, 5) is "{2,5}".
std::string written(std::uint64_t min, std::uint64_t max) {
    if (min == 0 && max == unbounded) return "*";
    if (min == 1 && max == unbounded) return "+";
    if (min == 0 && max == 1) return "?";
    std::string out = "{";
    out += std::to_string(min);
    if (max != min) {
        out += ',';
        if (max != unbounded) out += std::to_string(max);
    }
    out += '}';
    return out;
}

// Product that saturates at unbounded, where zero wins: times(0, unbounded) is 0 and times(3,
// unbounded) is unbounded.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    if (a == unbounded || b == unbounded) return unbounded;
    return a > unbounded / b ? unbounded : a * b;
}

void describe(StackedRepeat& r) {
    // Each earlier level is wrapped in (?:...) before the next quantifier, so "a" with {2} and {3}
    // gives "(?:a{2}){3}".
    std::string grouped = r.atom + r.quantifiers[0].text;
    for (std::size_t k = 1; k < r.quantifiers.size(); ++k) grouped = "(?:" + grouped + ")" + r.quantifiers[k].text;
    r.grouped = grouped;

    // The counts of the atom that the repeats allow, while they form one
    // run [min, max] with no gaps.
    bool greedy = true;
    // A single replacement is offered only when every quantifier is greedy.
    for (const Quantifier& q : r.quantifiers) greedy = greedy && q.greedy;
    std::uint64_t a = r.quantifiers[0].min;
    std::uint64_t b = r.quantifiers[0].max;
    for (std::size_t k = 1; k < r.quantifiers.size(); ++k) {
        const std::uint64_t c = r.quantifiers[k].min;
        const std::uint64_t d = r.quantifiers[k].max;
        // n repeats give [n*a, n*b]; next to each other for every n from c
        // on when a <= n*(b-a)+1, which grows with n when b > a.
        bool noGaps = c == d;
        if (!noGaps) {
            // With an unbounded inner top, n repeats give [n*a, unbounded); the runs join when a
            // repeat is required or a <= 1, so a{2,}* has a gap at 1.
            if (b == unbounded) {
                noGaps = c >= 1 || a <= 1;
            } else if (b > a) {
                // Example a{2,3}{2,}: times(2, 1) + 1 = 3 >= 2, so no gaps, and the folded range
                // is [4, unbounded), written "{4,}".
                noGaps = a <= times(c, b - a) + 1;
            } else {
                // Here b is not above a; with b == a each n gives only n*a, consecutive for
                // successive n only when a <= 1.
                noGaps = a <= 1;
            }
        }
        // A gap means no single quantifier matches the same texts, so same stays empty.
        if (!noGaps) return;
        const std::uint64_t min = times(a, c);
        const std::uint64_t max = (b == 0 || d == 0) ? 0 : times(b, d);
        a = min;
        b = max;
    }
    // Example a{2}{3}: a = b = 2, c = d = 3, no gaps because c == d, and the result is "a{6}".
    if (greedy) r.same = r.atom + written(a, b);
}

}  // namespace

std::vector<StackedRepeat> stackedRepeats(std::string_view p) {
    std::vector<StackedRepeat> found;
    std::vector<std::size_t> openGroups;
    std::size_t atomStart = std::string_view::npos;  // the last atom, if a quantifier may follow
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        // Quantifiers can start a run only right after an atom; the first is read, then as many
        // more as directly follow.
        if (atomStart != std::string_view::npos) {
            Quantifier first;
            const std::size_t atomEnd = i;
            if (readQuantifier(p, i, first)) {
                StackedRepeat r;
                r.quantifiers.push_back(first);
                // A run of one quantifier is an ordinary repeat and is not recorded.
                Quantifier next;
                while (readQuantifier(p, i, next)) r.quantifiers.push_back(next);
                if (r.quantifiers.size() >= 2) {
                    r.atom = std::string(p.substr(atomStart, atomEnd - atomStart));
                    describe(r);
                    found.push_back(std::move(r));
                }
                // All quantifiers of the run are consumed, so the scan starts fresh at the next
                // character.
                atomStart = std::string_view::npos;
                continue;
            }
        }
        const std::size_t start = i;
        if (c == '\\') {
            ++i;
            if (i < p.size()) {
                const char e = p[i++];
                std::size_t extra = e == 'x' ? 2 : e == 'u' ? 4 : e == 'c' ? 1 : 0;
                if (isDigit(e)) {
                    while (i < p.size() && isDigit(p[i])) ++i;
                }
                while (extra-- > 0 && i < p.size()) ++i;
            }
            // \b and \B are assertions and take no repeat; the pattern
            // compiled, so none follows.
            atomStart = start;
        } else if (c == '[') {
            ++i;
            if (i < p.size() && p[i] == '^') ++i;
            while (i < p.size() && p[i] != ']') {
                if (p[i] == '\\') {
                    // An escaped character is skipped together with its backslash, so "\]" does
                    // not close the bracket.
                    i += 2;
                } else if (p[i] == '[' && i + 1 < p.size() &&
                           (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '.')) {
                    // [:...:], [=...=] and [....] are skipped up to their own closing pair, so a
                    // ']' inside them does not end the bracket; without that pair the scan ends.
                    const std::size_t close = p.find(std::string{p[i + 1], ']'}, i + 2);
                    i = close == std::string_view::npos ? p.size() : close + 2;
                } else {
                    ++i;
                }
            }
            // Steps past the closing ']' when there is one.
            if (i < p.size()) ++i;
            atomStart = start;
        } else if (c == '(') {
            // The group's start is remembered so that its ')' can make the whole group the atom.
            openGroups.push_back(start);
            ++i;
            // (?: (?= (?!: the marks that open the group, not atoms.
            if (i + 1 < p.size() && p[i] == '?' && (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '!')) i += 2;
            atomStart = std::string_view::npos;
        } else if (c == ')') {
            ++i;
            // A closing parenthesis makes the whole group, from its '(', the atom a quantifier may
            // follow; an unmatched ')' gives none.
            atomStart = openGroups.empty() ? std::string_view::npos : openGroups.back();
            if (!openGroups.empty()) openGroups.pop_back();
        } else if (c == '|' || c == '^' || c == '$') {
            // Alternation and anchors take no repeat.
            ++i;
            atomStart = std::string_view::npos;
        } else {
            // Any other character is an atom by itself.
            ++i;
            atomStart = start;
        }
    }
    return found;
}
