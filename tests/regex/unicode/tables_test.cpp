// The Unicode tables: lookups by ECMAScript's names, and every property and
// every class of simple case folding against PCRE2's own tables (UTF + UCP)
// over all code points both know. PCRE2 may know an older Unicode version:
// code points first assigned in the tables' version are left out of the
// comparison (new_in_version.inc, generated with the tables), and the few
// characters whose properties the newer version changed are named below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "regex/syntax/utf8.h"
#include "regex/unicode/case_fold.h"
#include "regex/unicode/pcre2_oracle.h"
#include "regex/unicode/properties.h"
#include "regex/unicode/tables.h"

namespace {

using rx::CodePointSet;

CodePointSet property(const std::string& text) {
    CodePointSet s;
    std::string reason;
    EXPECT_TRUE(rx::unicode::property(text, s, reason)) << text << ": " << reason;
    return s;
}

TEST(UnicodePropertiesTest, EveryNameOfAValueGivesTheSameSet) {
    const std::vector<std::vector<std::string>> same = {
        {"Lu", "Uppercase_Letter", "gc=Lu", "General_Category=Uppercase_Letter", "gc=Uppercase_Letter"},
        {"Nd", "digit", "Decimal_Number", "gc=digit"},
        {"P", "punct", "Punctuation", "General_Category=P"},
        {"M", "Mark", "Combining_Mark"},
        {"sc=Latn", "sc=Latin", "Script=Latin", "Script=Latn"},
        {"scx=Zinh", "Script_Extensions=Inherited", "scx=Qaai"},
        {"Alphabetic", "Alpha"},
        {"White_Space", "space", "WSpace"},
        {"Changes_When_NFKC_Casefolded", "CWKCF"},
    };
    for (const auto& names : same)
        for (const std::string& n : names) EXPECT_EQ(property(n), property(names[0])) << n;
}

TEST(UnicodePropertiesTest, GroupsAndComputedPropertiesAreTheirParts) {
    CodePointSet letters;
    for (const char* c : {"Lu", "Ll", "Lt", "Lm", "Lo"}) letters.add(property(c));
    EXPECT_EQ(property("L"), letters);
    CodePointSet cased;
    for (const char* c : {"Lu", "Ll", "Lt"}) cased.add(property(c));
    EXPECT_EQ(property("LC"), cased);
    CodePointSet everything(0, 0x10FFFF);
    EXPECT_EQ(property("Any"), everything);
    EXPECT_EQ(property("ASCII"), CodePointSet(0, 0x7F));
    CodePointSet assigned = property("Cn");
    assigned.invert();
    EXPECT_EQ(property("Assigned"), assigned);
    // Every code point has one general category.
    CodePointSet all;
    for (const char* c : {"L", "M", "N", "P", "S", "Z", "C"}) {
        CodePointSet part = property(c);
        CodePointSet overlap = part;
        overlap.intersect(all);
        EXPECT_TRUE(overlap.empty()) << c;
        all.add(part);
    }
    EXPECT_EQ(all, everything);
    // Script_Extensions widens Script where a character serves several.
    CodePointSet latin = property("sc=Latin");
    CodePointSet both = latin;
    both.intersect(property("scx=Latin"));
    EXPECT_EQ(both, latin);
    EXPECT_TRUE(property("scx=Deva").contains(0x964));  // the danda, Common by Script
    EXPECT_FALSE(property("scx=Common").contains(0x964));
}

TEST(UnicodePropertiesTest, UnknownNamesAreRefused) {
    const std::pair<const char*, const char*> table[] = {
        {"lu", "neznámá vlastnost Unicode \\p{lu}"},
        {"Lu ", "neznámá vlastnost Unicode \\p{Lu }"},
        {"Uppercase Letter", "neznámá vlastnost Unicode \\p{Uppercase Letter}"},
        {"Latin", "neznámá vlastnost Unicode \\p{Latin}"},
        {"Katakana_Or_Hiragana", "neznámá vlastnost Unicode \\p{Katakana_Or_Hiragana}"},
        {"sc=Katakana_Or_Hiragana", "neznámá hodnota vlastnosti Unicode \\p{sc=Katakana_Or_Hiragana}"},
        {"gc=", "neznámá hodnota vlastnosti Unicode \\p{gc=}"},
        {"sc=Lu", "neznámá hodnota vlastnosti Unicode \\p{sc=Lu}"},
        {"Hyphen", "neznámá vlastnost Unicode \\p{Hyphen}"},  // not among ECMAScript's
        {"Block=Basic_Latin",
         "neznámá vlastnost Unicode \\p{Block=Basic_Latin} (hodnotu za = mají jen General_Category, Script a "
         "Script_Extensions)"},
    };
    for (const auto& [text, reason] : table) {
        CodePointSet s;
        std::string got;
        EXPECT_FALSE(rx::unicode::property(text, s, got)) << text;
        EXPECT_EQ(got, reason);
    }
}

TEST(UnicodePropertiesTest, WordAndSpaceAreUnicodes) {
    const CodePointSet& w = rx::unicode::wordCharacters();
    CodePointSet parts = property("Alphabetic");
    for (const char* p : {"M", "Nd", "Pc", "Join_Control"}) parts.add(property(p));
    EXPECT_EQ(w, parts);
    for (char32_t c : {char32_t{'_'}, char32_t{0x10D}, char32_t{0x301}, char32_t{0x903}, char32_t{0x20DD},
                       char32_t{0x200C}, char32_t{0x200D}, char32_t{0x203F}, char32_t{0x663}, char32_t{0x2160}})
        EXPECT_TRUE(w.contains(c)) << std::hex << static_cast<std::uint32_t>(c);
    for (char32_t c : {char32_t{'-'}, char32_t{' '}, char32_t{0xB2}, char32_t{0x2013}, char32_t{0x1F600}})
        EXPECT_FALSE(w.contains(c)) << std::hex << static_cast<std::uint32_t>(c);
    CodePointSet space;
    space.add(0x9, 0xD);
    for (char32_t c : {0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) space.add(c);
    space.add(0x2000, 0x200A);
    EXPECT_EQ(rx::unicode::whiteSpace(), space);  // no U+FEFF, no U+200B
}

TEST(CaseFoldTest, ClassesOfSimpleFolding) {
    const std::vector<std::vector<char32_t>> classes = {
        {'K', 'k', 0x212A},           // Kelvin sign
        {'S', 's', 0x17F},            // long s
        {0xDF, 0x1E9E},               // sharp s: its full folding "ss" is not simple
        {0x3A3, 0x3C2, 0x3C3},        // sigma and final sigma
        {0x10C, 0x10D},               // Č č
        {0x1C4, 0x1C5, 0x1C6},        // DŽ Dž dž
        {0x130},                      // İ folds only fully or under Turkish rules
        {0x131},                      // ı
        {'1'},
    };
    for (const auto& members : classes) {
        CodePointSet expected;
        for (char32_t c : members) expected.add(c);
        for (char32_t c : members) {
            CodePointSet s(c, c);
            rx::unicode::addCaseEquivalents(s);
            EXPECT_EQ(s, expected) << std::hex << static_cast<std::uint32_t>(c);
            EXPECT_EQ(rx::unicode::foldClass(c), members.size() == 1 ? c : expected.min());
        }
    }
}

// Under (?i) ECMAScript widens the set of an escape (\W: the complement of
// \w, widened) but the members of a bracket before `^` takes the complement
// ([^\w]: the complement of \w widened). The two agree, and so do the
// oracles' ways of writing \w, because no case folding leads out of \w or
// \s.
TEST(CaseFoldTest, WordAndSpaceAreClosedUnderFolding) {
    for (const CodePointSet* s : {&rx::unicode::wordCharacters(), &rx::unicode::whiteSpace()}) {
        CodePointSet widened = *s;
        rx::unicode::addCaseEquivalents(widened);
        EXPECT_EQ(widened, *s);
    }
}

// ---- against PCRE2

// The code points first assigned in the tables' version.
const CodePointSet& newInVersion() {
    static const CodePointSet set = [] {
        CodePointSet s;
        const std::pair<char32_t, char32_t> ranges[] = {
#include "regex/unicode/new_in_version.inc"
        };
        for (auto [lo, hi] : ranges) s.add(lo, hi);
        return s;
    }();
    return set;
}

// A UTF-8 text of code points, and which code point stands where.
struct Subject {
    std::string text;
    std::vector<std::size_t> offsets;  // of each code point's form, in order
    std::vector<char32_t> chars;

    explicit Subject(const CodePointSet& members) {
        for (const rx::CodePointRange& r : members.ranges())
            for (char32_t c = r.lo; c <= r.hi; ++c) {
                if (c >= 0xD800 && c <= 0xDFFF) continue;
                offsets.push_back(text.size());
                chars.push_back(c);
                text += rx::utf8::encode(c);
            }
    }
    // The members PCRE2 finds with `pattern`, which matches runs of them.
    CodePointSet found(const pcre2_oracle::Pattern& runs) const {
        CodePointSet out;
        rx::Span m;
        for (std::size_t from = 0; from < text.size() && runs.find(text, from, m) == pcre2_oracle::Pattern::Match;
             from = m.end) {
            if (m.end == m.begin) {
                ADD_FAILURE() << "empty run";
                break;
            }
            const auto first = std::lower_bound(offsets.begin(), offsets.end(), m.begin) - offsets.begin();
            const auto last = std::lower_bound(offsets.begin(), offsets.end(), m.end) - offsets.begin();
            for (auto i = first; i < last; ++i) out.add(chars[static_cast<std::size_t>(i)]);
        }
        return out;
    }
};

std::string describe(const CodePointSet& s) {
    std::ostringstream o;
    o << std::hex;
    int n = 0;
    for (const rx::CodePointRange& r : s.ranges()) {
        if (++n > 12) {
            o << " …";
            break;
        }
        o << " " << static_cast<std::uint32_t>(r.lo);
        if (r.hi != r.lo) o << "-" << static_cast<std::uint32_t>(r.hi);
    }
    return o.str();
}

// Each property as this library names it and as PCRE2 does.
struct Named {
    std::string ours;
    std::string pcre2;
};

std::vector<Named> allProperties() {
    std::vector<Named> out;
    auto first = [](const char* names) { return std::string(names, std::strcspn(names, " ")); };
    for (std::size_t i = 0; i < rx::unicode::tables::kCategoryCount; ++i) {
        const std::string n = first(rx::unicode::tables::kCategories[i].names);
        out.push_back({n, "\\p{" + n + "}"});
    }
    for (std::size_t i = 0; i < rx::unicode::tables::kCategoryGroupCount; ++i) {
        const std::string n = first(rx::unicode::tables::kCategoryGroups[i].names);
        out.push_back({n, "\\p{" + (n == "LC" ? std::string("L&") : n) + "}"});
    }
    for (std::size_t i = 0; i < rx::unicode::tables::kScriptCount; ++i) {
        const std::string n = first(rx::unicode::tables::kScripts[i].names);
        out.push_back({"sc=" + n, "\\p{sc:" + n + "}"});
        out.push_back({"scx=" + n, "\\p{scx:" + n + "}"});
    }
    for (std::size_t i = 0; i < rx::unicode::tables::kBinaryPropertyCount; ++i) {
        const std::string n = first(rx::unicode::tables::kBinaryProperties[i].names);
        out.push_back({n, n == "Assigned" ? "\\P{Cn}" : "\\p{" + n + "}"});
    }
    return out;
}

// What PCRE2 lacks or reads otherwise, by the properties' names here.
struct Pcre2Reading {
    const char* lacks = nullptr;     // PCRE2 cannot say: why
    const char* sameAs = nullptr;    // PCRE2's set is this one of ours
    bool within = false;             // PCRE2's set is a part of ours
    std::vector<std::pair<char32_t, char32_t>> moved = {};  // Unicode 15 changed these characters' values
};

const std::map<std::string, Pcre2Reading>& pcre2Readings(const std::string& version) {
    static const std::map<std::string, Pcre2Reading> common = {
        {"Changes_When_NFKC_Casefolded", {.lacks = "not in PCRE2"}},
        // PCRE2 counts a character's Script among its extensions; Unicode
        // (and ECMAScript) give Common and Inherited characters that have
        // extensions only those.
        {"scx=Zinh", {.sameAs = "sc=Zinh"}},
        {"scx=Zyyy", {.sameAs = "sc=Zyyy"}},
    };
    static const std::map<std::string, Pcre2Reading> unicode14 = [] {
        std::map<std::string, Pcre2Reading> m = common;
        for (const char* s : {"sc=Kawi", "scx=Kawi", "sc=Nagm", "scx=Nagm"}) m[s] = {.lacks = "a script new in Unicode 15"};
        // PCRE2 10.42 takes Bidi_Mirrored from BidiMirroring.txt, which
        // lists only the characters that have a mirrored twin.
        m["Bidi_Mirrored"] = {.within = true};
        m["Alphabetic"] = {.moved = {{0xC04, 0xC04}, {0xF82, 0xF83}, {0x11080, 0x11081}}};
        for (const char* s : {"Cased", "Lowercase"})
            m[s] = {.moved = {{0x10FC, 0x10FC}, {0xA7F2, 0xA7F4}, {0xAB69, 0xAB69}}};
        return m;
    }();
    return version == "14.0.0" ? unicode14 : common;
}

TEST(UnicodeTablesAgainstPcre2Test, EveryPropertyOverEveryCodePoint) {
    if (!pcre2_oracle::available()) GTEST_SKIP() << "built without PCRE2 (libpcre2-dev)";
    const std::string version = pcre2_oracle::unicodeVersion();
    if (version != "14.0.0" && version != rx::unicode::version())
        GTEST_SKIP() << "PCRE2 knows Unicode " << version << "; its differences are listed for 14.0.0 and "
                     << rx::unicode::version();
    CodePointSet known(0, 0x10FFFF);
    known.remove(0xD800, 0xDFFF);
    if (version != rx::unicode::version())
        for (const rx::CodePointRange& r : newInVersion().ranges()) known.remove(r.lo, r.hi);
    const Subject subject(known);
    for (const Named& p : allProperties()) {
        SCOPED_TRACE(p.ours);
        const auto reading = pcre2Readings(version).find(p.ours);
        const Pcre2Reading* r = reading == pcre2Readings(version).end() ? nullptr : &reading->second;
        if (r && r->lacks) continue;
        // A run of them at a time, not a character: one call per range.
        const pcre2_oracle::Pattern runs(p.pcre2 + "++");
        ASSERT_TRUE(runs.ok()) << p.pcre2 << ": " << runs.error();
        CodePointSet ours = property(r && r->sameAs ? r->sameAs : p.ours);
        CodePointSet theirs = subject.found(runs);
        ours.intersect(known);
        if (r) {
            for (auto [lo, hi] : r->moved) {
                ours.remove(lo, hi);
                theirs.remove(lo, hi);
            }
            if (r->within) theirs.add(ours);
        }
        if (ours == theirs) continue;
        CodePointSet onlyOurs = ours, onlyTheirs = theirs, a = theirs, b = ours;
        a.invert();
        onlyOurs.intersect(a);
        b.invert();
        onlyTheirs.intersect(b);
        ADD_FAILURE() << "only here:" << describe(onlyOurs) << "; only in PCRE2:" << describe(onlyTheirs);
    }
}

TEST(UnicodeTablesAgainstPcre2Test, EveryClassOfCaseFolding) {
    if (!pcre2_oracle::available()) GTEST_SKIP() << "built without PCRE2 (libpcre2-dev)";
    // Every character that any case mapping changes, and every member of a
    // class: a character PCRE2 folds with another is among them.
    CodePointSet candidates = property("Changes_When_Casemapped");
    candidates.add(property("Changes_When_Casefolded"));
    CodePointSet members;
    for (std::size_t i = 0; i < rx::unicode::tables::kFoldLinkCount; ++i)
        members.add(rx::unicode::tables::kFoldLinks[i].from);
    candidates.add(members);
    if (pcre2_oracle::unicodeVersion() != rx::unicode::version())
        for (const rx::CodePointRange& r : newInVersion().ranges()) candidates.remove(r.lo, r.hi);
    const Subject subject(candidates);
    for (const rx::CodePointRange& r : candidates.ranges()) {
        for (char32_t c = r.lo; c <= r.hi; ++c) {
            CodePointSet ours(c, c);
            rx::unicode::addCaseEquivalents(ours);
            if (ours.min() != c) continue;  // each class once, by its smallest member
            std::ostringstream p;
            p << "(?i)\\x{" << std::hex << static_cast<std::uint32_t>(c) << "}";
            const pcre2_oracle::Pattern runs(p.str());
            ASSERT_TRUE(runs.ok()) << p.str();
            EXPECT_EQ(describe(subject.found(runs)), describe(ours)) << p.str();
        }
    }
}

}  // namespace
