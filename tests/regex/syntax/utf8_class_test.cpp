// Classes of code points as bytes, against brute force: for sets at the
// edges of the encoding (lengths, surrogates, the last code point), big
// properties and random sets, every byte string a sequence or an automaton
// accepts is listed and must be the form of a member, each member's form
// exactly once. Nothing that is not UTF-8 can pass, and no member is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "regex/syntax/utf8.h"
#include "regex/syntax/utf8_class.h"
#include "regex/unicode/properties.h"

namespace {

using rx::CodePointSet;

struct NamedSet {
    std::string name;
    CodePointSet set;
};

std::vector<NamedSet> sets() {
    std::vector<NamedSet> out;
    auto add = [&](std::string name, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
        CodePointSet s;
        for (auto [lo, hi] : ranges) s.add(lo, hi);
        out.push_back({std::move(name), std::move(s)});
    };
    add("empty", {});
    add("everything", {{0, 0x10FFFF}});
    add("ends_of_lengths", {{0x7F, 0x80}, {0x7FF, 0x800}, {0xFFFF, 0x10000}, {0x10FFFF, 0x10FFFF}});
    add("across_lengths", {{0x70, 0x90}, {0x7F0, 0x810}, {0xFFF0, 0x10010}});
    add("around_surrogates", {{0xD000, 0xE100}});
    add("only_surrogates", {{0xD800, 0xDFFF}});
    add("surrogate_edges", {{0xD7FF, 0xD800}, {0xDFFF, 0xE000}});
    add("partial_bytes", {{0x801, 0x8BE}, {0x1041, 0x1FFE}, {0x10001, 0x10FFFE}});
    add("czech", {{0xE1, 0x17E}});
    for (const char* p : {"L", "Lu", "Nd", "sc=Han", "scx=Grek", "Assigned"}) {
        CodePointSet s;
        std::string reason;
        EXPECT_TRUE(rx::unicode::property(p, s, reason)) << p;
        out.push_back({p, s});
        if (out.back().name != "L") continue;
        s.invert();
        out.push_back({"not L", s});
    }
    out.push_back({"word", rx::unicode::wordCharacters()});
    std::mt19937 rng(7);
    for (int k = 0; k < 6; ++k) {
        CodePointSet s;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // Ends near the places where the forms change, or anywhere.
            const char32_t near[] = {0x80, 0x800, 0xD800, 0xE000, 0x10000, 0x40000, 0x10FFFF};
            char32_t lo = rng() % 3 ? near[rng() % std::size(near)] - 20 + rng() % 40 : rng() % 0x110000;
            lo = std::min<char32_t>(lo, 0x10FFFF);
            const char32_t hi = std::min<char32_t>(0x10FFFF, lo + (rng() % 2 ? rng() % 70 : rng() % 0x5000));
            s.add(lo, hi);
        }
        out.push_back({"random_" + std::to_string(k), s});
    }
    return out;
}

// The members that have a form: what must be accepted, each once.
std::uint64_t encodable(const CodePointSet& s) {
    CodePointSet v = s;
    v.remove(0xD800, 0xDFFF);
    return v.size();
}

// Each accepted string decodes whole to a member; returns how many there were.
std::uint64_t checkAccepted(const std::vector<std::string>& accepted, const CodePointSet& set) {
    std::vector<char32_t> seen;
    seen.reserve(accepted.size());
    for (const std::string& s : accepted) {
        const rx::utf8::Decoded d = rx::utf8::decode(s, 0);
        EXPECT_EQ(static_cast<std::size_t>(d.length), s.size()) << "not one character";
        if (static_cast<std::size_t>(d.length) != s.size()) return 0;
        EXPECT_TRUE(set.contains(d.c)) << std::hex << static_cast<std::uint32_t>(d.c);
        seen.push_back(d.c);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "a form accepted twice";
    return seen.size();
}

TEST(Utf8ClassTest, SequencesCoverExactlyTheMembers) {
    for (const NamedSet& n : sets()) {
        SCOPED_TRACE(n.name);
        std::vector<std::string> accepted;
        std::string previous;
        for (const rx::utf8::Sequence& s : rx::utf8::sequences(n.set)) {
            ASSERT_GE(s.length, 1);
            ASSERT_LE(s.length, 4);
            std::string first;
            for (int k = 0; k < s.length; ++k) first += static_cast<char>(s.bytes[k].lo);
            EXPECT_LT(previous, first) << "out of order";
            previous = first;
            // Every string the sequence matches, by counting through it.
            std::string cur = first;
            for (;;) {
                accepted.push_back(cur);
                int k = s.length - 1;
                while (k >= 0 && static_cast<unsigned char>(cur[k]) == s.bytes[k].hi) {
                    cur[k] = static_cast<char>(s.bytes[k].lo);
                    --k;
                }
                if (k < 0) break;
                cur[k] = static_cast<char>(static_cast<unsigned char>(cur[k]) + 1);
            }
        }
        EXPECT_EQ(checkAccepted(accepted, n.set), encodable(n.set));
    }
}

// Every byte string the automaton accepts, read from its start; reversed
// back when the automaton reads backwards.
std::vector<std::string> acceptedBy(const rx::utf8::Automaton& a, bool reversed) {
    std::vector<std::string> out;
    // Depth is at most four: a form is never longer.
    std::function<void(std::uint32_t, std::string&)> walk = [&](std::uint32_t state, std::string& path) {
        if (path.size() > 4) {
            ADD_FAILURE() << "a way longer than four bytes";
            return;
        }
        for (const rx::utf8::Automaton::Edge& e : a.states[state]) {
            for (unsigned b = 0; b < 256; ++b) {
                if (!e.bytes.contains(static_cast<unsigned char>(b))) continue;
                path.push_back(static_cast<char>(b));
                if (e.target == rx::utf8::Automaton::kAccept) {
                    out.push_back(reversed ? std::string(path.rbegin(), path.rend()) : path);
                } else {
                    walk(e.target, path);
                }
                path.pop_back();
            }
        }
    };
    std::string path;
    walk(a.start, path);
    return out;
}

TEST(Utf8ClassTest, AutomataAcceptExactlyTheMembersForms) {
    for (const NamedSet& n : sets()) {
        SCOPED_TRACE(n.name);
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "backwards" : "forwards");
            const rx::utf8::Automaton a = rx::utf8::automaton(n.set, reversed);
            for (const auto& edges : a.states) {
                for (std::size_t i = 0; i < edges.size(); ++i) {
                    for (std::size_t j = i + 1; j < edges.size(); ++j) {
                        EXPECT_NE(edges[i].target, edges[j].target);
                        // Forwards the automaton is deterministic.
                        if (!reversed) {
                            rx::ByteSet both = edges[i].bytes;
                            both.invert();
                            both.addSet(edges[j].bytes.inverted());
                            EXPECT_TRUE(both.full()) << "edges share a byte";
                        }
                    }
                }
            }
            EXPECT_EQ(checkAccepted(acceptedBy(a, reversed), n.set), encodable(n.set));
        }
    }
}

}  // namespace
