// Classes of code points as bytes, against brute force: for sets at the
// edges of the encoding (lengths, surrogates, the last code point), big
// properties and random sets, every byte string a sequence or an automaton
// accepts is listed and must be the form of a member, each member's form
// exactly once. Nothing that is not UTF-8 can pass, and no member is lost.
#include <gtest/gtest.h>

#include <algorithm>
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

// A byte string of one to four bytes, packed: its bytes from the high end,
// its length in the low byte.
using Form = std::uint64_t;
Form pack(const unsigned char* bytes, int length) {
    Form f = 0;
    for (int k = 0; k < length; ++k) f = f << 8 | bytes[k];
    return f << 8 | static_cast<unsigned>(length);
}

// Each accepted string decodes whole to a member; returns how many there were.
std::uint64_t checkAccepted(const std::vector<Form>& accepted, const CodePointSet& set) {
    std::vector<char32_t> seen;
    seen.reserve(accepted.size());
    for (Form f : accepted) {
        const int length = static_cast<int>(f & 0xFF);
        char bytes[4];
        for (int k = length - 1; k >= 0; --k) {
            f >>= 8;
            bytes[k] = static_cast<char>(f & 0xFF);
        }
        const rx::utf8::Decoded d = rx::utf8::decode(std::string_view(bytes, static_cast<std::size_t>(length)), 0);
        if (d.length != length) {
            ADD_FAILURE() << "not one character";
            return 0;
        }
        if (!set.contains(d.c)) {
            ADD_FAILURE() << "not a member: " << std::hex << static_cast<std::uint32_t>(d.c);
            return 0;
        }
        seen.push_back(d.c);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end()) << "a form accepted twice";
    return seen.size();
}

TEST(Utf8ClassTest, SequencesCoverExactlyTheMembers) {
    for (const NamedSet& n : sets()) {
        SCOPED_TRACE(n.name);
        std::vector<Form> accepted;
        Form previous = 0;
        for (const rx::utf8::Sequence& s : rx::utf8::sequences(n.set)) {
            ASSERT_GE(s.length, 1);
            ASSERT_LE(s.length, 4);
            unsigned char cur[4] = {};
            for (int k = 0; k < s.length; ++k) cur[k] = s.bytes[k].lo;
            // In order: each sequence's first string after the one before's.
            const Form first = pack(cur, 4);
            EXPECT_LT(previous, first) << "out of order";
            previous = first;
            // Every string the sequence matches, by counting through it.
            for (;;) {
                accepted.push_back(pack(cur, s.length));
                int k = s.length - 1;
                while (k >= 0 && cur[k] == s.bytes[k].hi) {
                    cur[k] = s.bytes[k].lo;
                    --k;
                }
                if (k < 0) break;
                ++cur[k];
            }
        }
        EXPECT_EQ(checkAccepted(accepted, n.set), encodable(n.set));
    }
}

// Every byte string the automaton accepts, read from its start; turned
// round when the automaton reads backwards. A way longer than four bytes
// is a fault: no form is longer.
std::vector<Form> acceptedBy(const rx::utf8::Automaton& a, bool reversed) {
    std::vector<Form> out;
    struct Step {
        std::uint32_t state;
        int depth;
        unsigned char path[4];
    };
    std::vector<Step> todo = {{a.start, 0, {}}};
    while (!todo.empty()) {
        const Step at = todo.back();
        todo.pop_back();
        for (const rx::utf8::Automaton::Edge& e : a.states[at.state]) {
            for (unsigned b = 0; b < 256; ++b) {
                if (!e.bytes.contains(static_cast<unsigned char>(b))) continue;
                if (at.depth == 4) {
                    ADD_FAILURE() << "a way longer than four bytes";
                    return out;
                }
                Step next = at;
                next.path[next.depth++] = static_cast<unsigned char>(b);
                if (e.target != rx::utf8::Automaton::kAccept) {
                    next.state = e.target;
                    todo.push_back(next);
                    continue;
                }
                if (reversed) std::reverse(next.path, next.path + next.depth);
                out.push_back(pack(next.path, next.depth));
            }
        }
    }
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
