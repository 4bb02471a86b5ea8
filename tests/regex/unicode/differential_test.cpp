// Unicode mode against PCRE2 (UTF + UCP) and node's RegExp (flag `u`, and
// `i` for (?i)): random patterns written in each dialect so that they mean
// the same, random texts of characters from many scripts, and from every
// character boundary of the text, where the first match is. A fixed seed
// and a bounded count in the suite; PREPIS_UNICODE_DIFF_COUNT and
// PREPIS_UNICODE_DIFF_SEED run a larger or another batch by hand.
//
// What the dialects are kept to, so that they mean the same:
// - \w, \s, \d are written out for the oracles as the sets they are here
//   ([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}], [\p{White_Space}],
//   [0-9]); inside brackets only their positive forms; `.` as the class of
//   everything but LF, CR, U+2028, U+2029 for PCRE2, whose `.` stops at LF
//   only; ^ and $ as \A and \z for PCRE2, whose $ matches before a final LF.
// - \b and \B written out for the oracles as lookarounds over the word set
//   above (PCRE2's own \b reads \p{L}\p{N}_, node's ASCII), not under
//   (?i) for PCRE2.
// - No quantifier on what can match empty (the dialects differ in the empty
//   iterations they allow), no group inside a lookahead, and only group 0
//   is compared.
// - Backreferences, to a group closed before them and never under (?i),
//   for PCRE2 only: in ECMAScript one to a group that did not take part
//   matches empty, here and in PCRE2 it fails.
// - Under (?i), property classes for node only: PCRE2 does not widen \p by
//   case, ECMAScript (and this library) does. (?i: ) and (?-i: ) groups for
//   PCRE2 only: node 20 does not know them; node sees (?i) as the flag `i`.
// - Bidi_Mirrored for node only (PCRE2 reads it otherwise, tables_test.cpp
//   says how); Script_Extensions for PCRE2 only, since Unicode 16 gave
//   combining marks extensions that node (Unicode 17) knows; none of Common
//   and Inherited, which PCRE2 reads otherwise too; no ID_Continue, which
//   Unicode 15.1 gave ZWJ and ZWNJ.
// - Characters of the texts and patterns are all assigned before Unicode 14
//   (PCRE2 10.42 knows 14.0), or unassigned still.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "regex/syntax/utf8.h"
#include "regex/unicode/pcre2_oracle.h"
#include "regex/unicode/unicode_regex.h"
#include "support/files.h"

namespace {

using unicode_test::UnicodeRegex;

// Characters of many kinds: ASCII, Czech in both cases, the letters whose
// case folding is irregular, other scripts, marks, spaces and line
// terminators, symbols, digits of other scripts, emoji, private use and
// unassigned code points.
const char32_t kPool[] = {
    'a', 'b', 'c', 'k', 's', 'A', 'B', 'K', 'S', '0', '1', '9', '_', '-', ' ', '.', '\n', '\r', '\t',
    0xE1, 0x10D, 0x10F, 0xE9, 0x11B, 0xED, 0x148, 0xF3, 0x159, 0x161, 0x165, 0xFA, 0x16F, 0xFD, 0x17E,
    0xC1, 0x10C, 0x158, 0x160, 0x17D, 0x11A, 0x16E,
    0xDF, 0x1E9E, 0x3C3, 0x3C2, 0x3A3, 0x212A, 0x17F, 0x130, 0x131, 0xB5, 0x39C, 0x3BC, 0x1C5, 0x1C6,
    0x3B1, 0x3B2, 0x3A9, 0x434, 0x416, 0x628, 0x663, 0x915, 0x94D, 0x964, 0x4E2D, 0x20000, 0xD55C,
    0x1F600, 0x1F44D, 0x200D, 0x200C, 0xA0, 0x2003, 0x2028, 0x2029, 0x85, 0x301, 0x203F, 0xBD, 0xB2,
    0xFEFF, 0xAD, 0x2013, 0x20AC, 0x2211, 0xE000, 0x378, 0x10FFFF, 0x342, 0x951, 0x1CD0,
};

// A piece of a pattern in the three dialects; an oracle that cannot say
// what the piece means is left out of the case.
struct Piece {
    std::string ours, pcre2, js;
    bool forPcre2 = true;
    bool forJs = true;
    bool nullable = false;

    Piece& operator+=(const Piece& o) {
        ours += o.ours;
        pcre2 += o.pcre2;
        js += o.js;
        forPcre2 = forPcre2 && o.forPcre2;
        forJs = forJs && o.forJs;
        return *this;
    }
};

Piece same(const std::string& s) { return Piece{s, s, s}; }

std::string hex(char32_t c) {
    std::ostringstream o;
    o << std::uppercase << std::hex << static_cast<std::uint32_t>(c);
    return o.str();
}

// A Unicode property in the three dialects: this library's names (any of
// them may be written), PCRE2's, ECMAScript's.
struct Property {
    std::vector<const char*> ours;
    const char* pcre2;
    const char* js;
    bool forPcre2 = true;
    bool forJs = true;
};

const std::vector<Property>& properties() {
    static const std::vector<Property> list = {
        {{"L", "Letter", "gc=L", "General_Category=Letter"}, "L", "L"},
        {{"Lu", "Uppercase_Letter", "gc=Lu"}, "Lu", "Lu"},
        {{"Ll", "Lowercase_Letter"}, "Ll", "Ll"},
        {{"Lt", "Titlecase_Letter"}, "Lt", "Lt"},
        {{"Lm"}, "Lm", "Lm"},
        {{"Lo", "Other_Letter"}, "Lo", "Lo"},
        {{"LC", "Cased_Letter"}, "L&", "LC"},
        {{"M", "Mark", "Combining_Mark"}, "M", "M"},
        {{"Mn", "Nonspacing_Mark"}, "Mn", "Mn"},
        {{"N", "Number"}, "N", "N"},
        {{"Nd", "digit", "Decimal_Number"}, "Nd", "Nd"},
        {{"No"}, "No", "No"},
        {{"P", "punct", "Punctuation"}, "P", "P"},
        {{"Pc"}, "Pc", "Pc"},
        {{"Pd", "Dash_Punctuation"}, "Pd", "Pd"},
        {{"Po"}, "Po", "Po"},
        {{"S", "Symbol"}, "S", "S"},
        {{"Sm", "Math_Symbol"}, "Sm", "Sm"},
        {{"Sc"}, "Sc", "Sc"},
        {{"So"}, "So", "So"},
        {{"Z", "Separator"}, "Z", "Z"},
        {{"Zs"}, "Zs", "Zs"},
        {{"Zl"}, "Zl", "Zl"},
        {{"C", "Other"}, "C", "C"},
        {{"Cc", "cntrl", "Control"}, "Cc", "Cc"},
        {{"Cf", "Format"}, "Cf", "Cf"},
        {{"Co", "Private_Use"}, "Co", "Co"},
        {{"Cn", "Unassigned"}, "Cn", "Cn"},
        {{"sc=Latin", "sc=Latn", "Script=Latin"}, "sc:Latin", "sc=Latin"},
        {{"sc=Greek", "Script=Grek"}, "sc:Greek", "sc=Greek"},
        {{"sc=Cyrl"}, "sc:Cyrillic", "sc=Cyrillic"},
        {{"sc=Han", "sc=Hani"}, "sc:Han", "sc=Han"},
        {{"sc=Arabic"}, "sc:Arabic", "sc=Arabic"},
        {{"sc=Deva"}, "sc:Devanagari", "sc=Devanagari"},
        {{"sc=Hangul"}, "sc:Hangul", "sc=Hangul"},
        {{"sc=Common", "sc=Zyyy"}, "sc:Common", "sc=Common"},
        {{"sc=Inherited", "sc=Zinh", "sc=Qaai"}, "sc:Inherited", "sc=Inherited"},
        {{"scx=Latin", "Script_Extensions=Latn"}, "scx:Latin", "scx=Latin", true, false},
        {{"scx=Deva"}, "scx:Devanagari", "scx=Devanagari", true, false},
        {{"scx=Arabic"}, "scx:Arabic", "scx=Arabic", true, false},
        {{"scx=Greek"}, "scx:Greek", "scx=Greek", true, false},
        {{"Alphabetic", "Alpha"}, "Alphabetic", "Alphabetic"},
        {{"White_Space", "space"}, "White_Space", "White_Space"},
        {{"Uppercase", "Upper"}, "Uppercase", "Uppercase"},
        {{"Lowercase", "Lower"}, "Lowercase", "Lowercase"},
        {{"Cased"}, "Cased", "Cased"},
        {{"Case_Ignorable", "CI"}, "Case_Ignorable", "Case_Ignorable"},
        {{"Emoji"}, "Emoji", "Emoji"},
        {{"Emoji_Presentation", "EPres"}, "Emoji_Presentation", "Emoji_Presentation"},
        {{"Extended_Pictographic"}, "Extended_Pictographic", "Extended_Pictographic"},
        {{"ASCII"}, "ASCII", "ASCII"},
        {{"Any"}, "Any", "Any"},
        {{"Assigned"}, "^Cn", "Assigned"},
        {{"Dash"}, "Dash", "Dash"},
        {{"Diacritic", "Dia"}, "Diacritic", "Diacritic"},
        {{"Ideographic"}, "Ideographic", "Ideographic"},
        {{"ID_Start", "IDS"}, "ID_Start", "ID_Start"},
        {{"Math"}, "Math", "Math"},
        {{"Hex_Digit"}, "Hex_Digit", "Hex_Digit"},
        {{"Join_Control"}, "Join_Control", "Join_Control"},
        {{"Default_Ignorable_Code_Point", "DI"}, "Default_Ignorable_Code_Point", "Default_Ignorable_Code_Point"},
        {{"Noncharacter_Code_Point"}, "Noncharacter_Code_Point", "Noncharacter_Code_Point"},
        {{"Bidi_Mirrored", "Bidi_M"}, "Bidi_Mirrored", "Bidi_Mirrored", false},
    };
    return list;
}

const char* kWordProps = "\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}";

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // The pattern, and whether it is case-insensitive as a whole.
    Piece pattern(bool& caseless) {
        groups_ = 0;
        backrefs_ = false;
        closed_.clear();
        used_.clear();
        caseless = rng_() % 5 == 0;
        caseless_ = caseless;
        Piece p = alternatives(3);
        if (caseless) {
            p.ours = "(?i)" + p.ours;
            p.pcre2 = "(?i)" + p.pcre2;
        }
        return p;
    }

    // Whether the last pattern has a backreference.
    bool backrefs() const { return backrefs_; }

    // Characters from the pool, and from the pattern's own literals. With
    // a backreference, few: the backtracker may take exponential time.
    std::string text() {
        std::string t;
        const int n = static_cast<int>(backrefs_ ? rng_() % 9 : rng_() % 8 == 0 ? rng_() % 60 : rng_() % 14);
        for (int i = 0; i < n; ++i) {
            const char32_t c = !used_.empty() && rng_() % 2 ? used_[rng_() % used_.size()] : kPool[rng_() % std::size(kPool)];
            t += rx::utf8::encode(c);
        }
        return t;
    }

private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    char32_t poolChar() {
        const char32_t c = kPool[pick(std::size(kPool))];
        used_.push_back(c);
        return c;
    }

    // A character written in the pattern, outside or inside brackets.
    Piece literal(char32_t c, bool inBracket) {
        const std::string raw = rx::utf8::encode(c);
        const std::string_view meta = inBracket ? "\\]^-[" : "\\^$.*+?()[]{}|/";
        Piece p;
        if (c < 0x80 && meta.find(static_cast<char>(c)) != std::string_view::npos) {
            p = same("\\" + raw);
        } else if (inBracket && (c == '.' || c == ':' || c == '=')) {
            // PCRE2 reads `[.`, `[:` and `[=` as POSIX forms even at a class's start.
            p = same(raw);
            p.pcre2 = "\\x{" + hex(c) + "}";
        } else if (c == '\n' || c == '\r' || c == '\t' || pick(4) == 0) {
            p.pcre2 = "\\x{" + hex(c) + "}";
            p.js = "\\u{" + hex(c) + "}";
            switch (pick(4)) {
                case 0: p.ours = "\\u{" + hex(c) + "}"; break;
                case 1:
                    if (c <= 0xFF) {
                        p.ours = "\\x" + std::string(c < 0x10 ? "0" : "") + hex(c);
                        break;
                    }
                    [[fallthrough]];
                case 2:
                    if (c <= 0xFFFF) {
                        const std::string h = hex(c);
                        p.ours = "\\u" + std::string(4 - h.size(), '0') + h;
                    } else {
                        const char32_t v = c - 0x10000;
                        p.ours = "\\u" + hex(0xD800 + (v >> 10)) + "\\u" + hex(0xDC00 + (v & 0x3FF));
                    }
                    break;
                default: p.ours = "\\u{" + hex(c) + "}"; break;
            }
        } else {
            p = same(raw);
        }
        return p;
    }

    Piece property(bool negated) {
        const Property& pr = properties()[pick(static_cast<unsigned>(properties().size()))];
        const std::string name = pr.ours[pick(static_cast<unsigned>(pr.ours.size()))];
        const bool pcre2Negated = negated != (pr.pcre2[0] == '^');
        const std::string pcre2Name = pr.pcre2[0] == '^' ? pr.pcre2 + 1 : pr.pcre2;
        Piece p;
        p.ours = std::string(negated ? "\\P{" : "\\p{") + name + "}";
        p.pcre2 = std::string(pcre2Negated ? "\\P{" : "\\p{") + pcre2Name + "}";
        p.js = std::string(negated ? "\\P{" : "\\p{") + pr.js + "}";
        p.forPcre2 = pr.forPcre2 && !caseless_;
        p.forJs = pr.forJs;
        return p;
    }

    // \w \s \d, their complements outside brackets.
    Piece classEscape(bool inBracket) {
        const char kinds[] = {'w', 's', 'd'};
        const char k = kinds[pick(3)];
        const bool negated = !inBracket && pick(2) == 0;
        const std::string set = k == 'w' ? kWordProps : k == 's' ? "\\p{White_Space}" : "0-9";
        Piece p;
        p.ours = std::string("\\") + static_cast<char>(negated ? k - 32 : k);
        const std::string written = inBracket ? set : std::string(negated ? "[^" : "[") + set + "]";
        p.pcre2 = written;
        p.js = written;
        p.forPcre2 = k == 'd' || !caseless_;
        return p;
    }

    Piece bracket() {
        Piece p;
        const bool negated = pick(3) == 0;
        p = same(negated ? "[^" : "[");
        const int n = 1 + static_cast<int>(pick(4));
        for (int i = 0; i < n; ++i) {
            switch (pick(5)) {
                case 0:
                case 1: p += literal(poolChar(), true); break;
                case 2: {
                    char32_t a = poolChar(), b = poolChar();
                    if (a > b) std::swap(a, b);
                    p += literal(a, true);
                    p += same("-");
                    p += literal(b, true);
                    break;
                }
                case 3: p += classEscape(true); break;
                default: p += property(pick(4) == 0); break;
            }
        }
        p += same("]");
        return p;
    }

    Piece alternatives(int depth) {
        Piece p = sequence(depth);
        bool nullable = p.nullable;
        while (pick(5) == 0) {
            p += same("|");
            Piece q = sequence(depth);
            nullable = nullable || q.nullable;
            p += q;
        }
        p.nullable = nullable;
        return p;
    }

    Piece sequence(int depth) {
        Piece p;
        bool nullable = true;
        const int n = 1 + static_cast<int>(pick(3));
        for (int i = 0; i < n; ++i) {
            Piece t = term(depth);
            nullable = nullable && t.nullable;
            p += t;
        }
        p.nullable = nullable;
        return p;
    }

    Piece term(int depth) {
        bool quantifiable = true;
        Piece a = atom(depth, quantifiable);
        if (!quantifiable || a.nullable || pick(3) != 0) return a;
        static const char* quantifiers[] = {"*", "+", "?", "*?", "+?", "??", "{2}", "{1,2}", "{0,2}?", "{2,}"};
        const char* q = quantifiers[pick(std::size(quantifiers))];
        a += same(q);
        a.nullable = q[0] == '*' || q[0] == '?' || std::string(q).rfind("{0", 0) == 0;
        return a;
    }

    Piece atom(int depth, bool& quantifiable) {
        const unsigned k = depth > 0 ? pick(14) : pick(6);
        switch (k) {
            case 0:
            case 1:
            case 2: return literal(poolChar(), false);
            case 3: {
                Piece p{".", "[^\\n\\r\\x{2028}\\x{2029}]", "."};
                return p;
            }
            case 4: return pick(2) ? classEscape(false) : property(pick(3) == 0);
            case 5: return bracket();
            case 6:
            case 7: {
                // A capturing group; closed afterwards for backreferences.
                const unsigned g = ++groups_;
                Piece body = alternatives(depth - 1);
                Piece p = same("(");
                p += body;
                p += same(")");
                p.nullable = body.nullable;
                if (!insideLookahead_) closed_.push_back(g);
                return p;
            }
            case 8: {
                Piece body = alternatives(depth - 1);
                Piece p = same("(?:");
                p += body;
                p += same(")");
                p.nullable = body.nullable;
                return p;
            }
            case 9: {
                // A lookahead, with no group inside.
                const unsigned before = groups_;
                const bool was = insideLookahead_;
                insideLookahead_ = true;
                Piece body = alternatives(depth - 1);
                insideLookahead_ = was;
                if (groups_ != before) {
                    groups_ = before;  // their numbers are given again
                    return literal(poolChar(), false);
                }
                Piece p = same(pick(2) ? "(?=" : "(?!");
                p += body;
                p += same(")");
                p.nullable = true;
                quantifiable = false;
                return p;
            }
            case 10: {
                // (?i: ) or (?-i: ): PCRE2 only.
                const bool was = caseless_;
                const bool on = pick(2) == 0;
                caseless_ = on;
                Piece body = alternatives(depth - 1);
                caseless_ = was;
                Piece p = same(on ? "(?i:" : "(?-i:");
                p += body;
                p += same(")");
                p.forJs = false;
                p.nullable = body.nullable;
                return p;
            }
            case 11: {
                quantifiable = false;
                Piece p;
                switch (pick(4)) {
                    case 0: p = Piece{"^", "\\A", "^"}; break;
                    case 1: p = Piece{"$", "\\z", "$"}; break;
                    default: {
                        // \b and \B written out over the word set: the
                        // oracles' own read other sets (or ASCII).
                        const std::string w = std::string("[") + kWordProps + "]";
                        const bool boundary = pick(2) == 0;
                        const std::string written =
                            boundary ? "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))"
                                     : "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
                        p = Piece{boundary ? "\\b" : "\\B", written, written};
                        p.forPcre2 = !caseless_;
                        break;
                    }
                }
                p.nullable = true;
                return p;
            }
            case 12:
                if (!closed_.empty() && !caseless_) {
                    // In a group of its own, so that a digit after it is no part of its number.
                    Piece p = same("(?:\\" + std::to_string(closed_[pick(static_cast<unsigned>(closed_.size()))]) + ")");
                    p.forJs = false;
                    p.nullable = true;  // the group may have matched empty
                    backrefs_ = true;
                    return p;
                }
                return literal(poolChar(), false);
            default: return literal(poolChar(), false);
        }
    }

    std::mt19937 rng_;
    unsigned groups_ = 0;
    std::vector<unsigned> closed_;
    std::vector<char32_t> used_;
    bool caseless_ = false;
    bool backrefs_ = false;
    bool insideLookahead_ = false;
};

// The first match from each character boundary of the text, as "b,e", or
// "-" where there is none; one line.
std::string oursFrom(const UnicodeRegex& re, const std::string& text) {
    std::string out;
    rx::Cache cache;
    rx::Captures m(1);
    for (std::size_t from = 0;; from += static_cast<std::size_t>(rx::utf8::decode(text, from).length)) {
        if (!out.empty()) out += ' ';
        out += re.search(rx::Input{text, from}, cache, m) ? std::to_string(m[0].begin) + "," + std::to_string(m[0].end)
                                                          : "-";
        if (from >= text.size()) break;
    }
    return out;
}

// oursFrom() for a pattern with backreferences, in a child process with a
// time limit: the backtracker, the one engine for them, may take
// exponential time. "E reason" where the pattern is refused; nothing when
// the child took too long.
std::optional<std::string> oursInChild(const std::string& pattern, const std::string& text, int timeoutMs = 2000) {
    return testing_support::outputOfChild(
        [&] {
            try {
                return oursFrom(UnicodeRegex(pattern), text);
            } catch (const rx::PatternError& e) {
                return std::string("E ") + e.what();
            }
        },
        timeoutMs);
}

std::string pcre2From(const pcre2_oracle::Pattern& re, const std::string& text, bool& failed) {
    std::string out;
    rx::Span m;
    for (std::size_t from = 0;; from += static_cast<std::size_t>(rx::utf8::decode(text, from).length)) {
        if (!out.empty()) out += ' ';
        const auto r = re.find(text, from, m);
        if (r == pcre2_oracle::Pattern::Failed) failed = true;
        out += r == pcre2_oracle::Pattern::Match ? std::to_string(m.begin) + "," + std::to_string(m.end) : "-";
        if (from >= text.size()) break;
    }
    return out;
}

// The same lines from node, for a batch of cases at once.
const char* kNodeScript = R"(
const fs = require('fs');
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (!line) continue;
  const c = JSON.parse(line);
  let re;
  try { re = new RegExp(c.p, c.f + 'g'); } catch (e) { process.stdout.write('E\n'); continue; }
  const t = c.t, starts = [], off = new Map();
  let b = 0;
  for (let i = 0; i < t.length;) {
    off.set(i, b); starts.push(i);
    const cp = t.codePointAt(i);
    b += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    i += cp > 0xFFFF ? 2 : 1;
  }
  off.set(t.length, b); starts.push(t.length);
  const res = [];
  let split = false;
  for (const s of starts) {
    re.lastIndex = s;
    const m = re.exec(t);
    if (m && (!off.has(m.index) || !off.has(m.index + m[0].length))) split = true;
    res.push(m ? off.get(m.index) + ',' + off.get(m.index + m[0].length) : '-');
  }
  // V8 lets an empty match fall between the halves of a surrogate pair,
  // which the `u` flag rules out: node cannot say for this case.
  process.stdout.write((split ? 'X' : res.join(' ')) + '\n');
}
)";

std::string json(std::string_view s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            o += buf;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o + "\"";
}

struct NodeCase {
    std::string pattern, flags, text, ours;
};

// Runs node over the cases: a line for each, "T" where node took too long
// (its backtracking may take exponential time, and it has no limit of its
// own); then node goes on from the next case. Nothing when node cannot run.
std::vector<std::string> runNode(const std::vector<NodeCase>& cases, int caseTimeoutMs = 3000) {
    testing_support::TempDir dir;
    const std::string script = dir.write("match.js", kNodeScript);
    std::vector<std::string> lines;
    while (lines.size() < cases.size()) {
        std::string input;
        for (std::size_t i = lines.size(); i < cases.size(); ++i)
            input += "{\"p\":" + json(cases[i].pattern) + ",\"f\":" + json(cases[i].flags) + ",\"t\":" +
                     json(cases[i].text) + "}\n";
        const std::string data = dir.write("cases.jsonl", input);
        int fds[2];
        if (::pipe(fds) != 0) return {};
        const pid_t pid = ::fork();
        if (pid < 0) return {};
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(PREPIS_NODE_BINARY, PREPIS_NODE_BINARY, script.c_str(), data.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string pending;
        bool timedOut = false;
        for (;;) {
            pollfd pfd{fds[0], POLLIN, 0};
            const int r = ::poll(&pfd, 1, caseTimeoutMs);
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) {
                timedOut = true;
                break;
            }
            char buf[65536];
            const ssize_t n = r < 0 ? 0 : ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        ::close(fds[0]);
        if (timedOut) ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (timedOut) {
            lines.push_back("T");
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return {};
        }
    }
    return lines;
}

// Fewer under AddressSanitizer, where every engine runs many times slower:
// that run looks for memory faults, not for differences.
int caseCount() {
    const char* n = std::getenv("PREPIS_UNICODE_DIFF_COUNT");
    return n ? std::atoi(n) : testing_support::addressSanitizer ? 300 : 1500;
}

unsigned seed() {
    const char* s = std::getenv("PREPIS_UNICODE_DIFF_SEED");
    return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 2025u;
}

// The engine that answers besides the library's own choice, case by case:
// those that promise linear time (the backtracker, named alone, may take
// exponential time on nested repeats; it answers backreferences above).
const char* const kOthers[] = {"pikevm", "dfa", "bounded"};

TEST(UnicodeDifferentialTest, AgreesWithPcre2AndNode) {
    const bool havePcre2 = pcre2_oracle::available() && (pcre2_oracle::unicodeVersion() == "14.0.0" ||
                                                         pcre2_oracle::unicodeVersion() == "15.0.0");
    const bool haveNode = std::string(PREPIS_NODE_BINARY) != "";
    if (!havePcre2 && !haveNode) GTEST_SKIP() << "neither PCRE2 (libpcre2-dev, Unicode 14 or 15) nor node";
    Generator gen(seed());
    const int count = caseCount();
    int compared = 0, failures = 0, slow = 0, slowNode = 0;
    std::vector<NodeCase> forNode;
    auto report = [&](const std::string& what) {
        if (++failures <= 20) ADD_FAILURE() << what;
    };
    for (int i = 0; i < count; ++i) {
        bool caseless = false;
        const Piece p = gen.pattern(caseless);
        const std::string text = gen.text();
        std::string ours;
        if (gen.backrefs()) {
            const std::optional<std::string> got = oursInChild(p.ours, text);
            if (!got) {
                ++slow;
                continue;
            }
            if (got->rfind("E ", 0) == 0) {
                report("refused " + p.ours + ": " + got->substr(2));
                continue;
            }
            ours = *got;
        } else {
            try {
                const UnicodeRegex re(p.ours);
                ours = oursFrom(re, text);
                const char* other = kOthers[static_cast<std::size_t>(i) % std::size(kOthers)];
                std::unique_ptr<UnicodeRegex> alone;
                try {
                    alone = std::make_unique<UnicodeRegex>(p.ours, other);
                } catch (const rx::EngineRefused&) {
                }
                if (alone) {
                    std::string again;
                    try {
                        again = oursFrom(*alone, text);
                    } catch (const rx::EngineRefused&) {
                        again = ours;  // a search it cannot answer alone
                    }
                    if (again != ours)
                        report("engines differ on " + p.ours + " over " + json(text) + ": " + ours + " / " +
                               unicode_test::kindName(other) + " " + again);
                }
            } catch (const rx::PatternError& e) {
                report("refused " + p.ours + ": " + e.what());
                continue;
            }
        }
        if (havePcre2 && p.forPcre2) {
            const pcre2_oracle::Pattern re(p.pcre2);
            bool failed = false;
            if (!re.ok()) {
                report("PCRE2 refused " + p.pcre2 + ": " + re.error());
            } else {
                const std::string theirs = pcre2From(re, text, failed);
                if (!failed) {
                    ++compared;
                    if (theirs != ours)
                        report("PCRE2 differs on " + p.ours + " (" + p.pcre2 + ") over " + json(text) + ": here " +
                               ours + ", PCRE2 " + theirs);
                }
            }
        }
        if (haveNode && p.forJs) forNode.push_back({p.js, caseless ? "ui" : "u", text, ours});
    }
    if (haveNode && !forNode.empty()) {
        const std::vector<std::string> lines = runNode(forNode);
        ASSERT_EQ(lines.size(), forNode.size()) << "node did not answer every case";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == "X") continue;
            if (lines[i] == "T") {
                ++slowNode;
                continue;
            }
            ++compared;
            if (lines[i] != forNode[i].ours)
                report("node differs on /" + forNode[i].pattern + "/" + forNode[i].flags + " over " +
                       json(forNode[i].text) + ": here " + forNode[i].ours + ", node " + lines[i]);
        }
    }
    EXPECT_EQ(failures, 0);
    std::printf("%d cases (%d with backreferences too slow here, %d too slow for node), %d comparisons "
                "(PCRE2 %s, node %s), %d differences\n",
                count, slow, slowNode, compared, havePcre2 ? pcre2_oracle::unicodeVersion().c_str() : "absent",
                haveNode ? "present" : "absent", failures);
}

}  // namespace
