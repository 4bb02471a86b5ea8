// Unicode mode end to end: patterns parsed with SyntaxOptions::unicode,
// compiled to bytes, run by every engine through the replace loop; the
// reasons for patterns the mode refuses; and the same patterns in byte mode,
// which must mean what they always meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "regex/compiler.h"
#include "regex/regex.h"
#include "regex/syntax/parser.h"
#include "regex/unicode/unicode_regex.h"

namespace {

using unicode_test::kindName;
using unicode_test::UnicodeRegex;

struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
};

// What a Czech user means, and the character-level rules behind it.
const Case kCases[] = {
    // Ranges and negated classes compare code points.
    {"[á-ž]+", "žluťoučký kůň", "[$&]", "[ž]lu[ť]ou[č]k[ý] k[ůň]"},
    {"[^ř]", "řeka", "-", "ř---"},
    {"[^ř]+", "přeřek", "<$&>", "<p>ř<e>ř<ek>"},
    {"[a-zá-ž]+", "příliš, žluťoučký", "<$&>", "<příliš>, <žluťoučký>"},
    // \w: letters, marks, decimal numbers, connector punctuation.
    {"\\w+", "Příliš žluťoučký kůň úpěl ďábelské ódy", "[$&]",
     "[Příliš] [žluťoučký] [kůň] [úpěl] [ďábelské] [ódy]"},
    {"\\w+", "e\xcc\x81t\xc3\xa9_\xe2\x80\xbf\xd9\xa3", "[$&]", "[e\xcc\x81t\xc3\xa9_\xe2\x80\xbf\xd9\xa3]"},
    {"\\W", "č-ř", "_", "č_ř"},
    // \s is White_Space; \d stays [0-9].
    {"\\s+", "a\xc2\xa0" "b\xe2\x80\x83" "c\xe3\x80\x80" "d", "_", "a_b_c_d"},
    {"\\S+", "a\xc2\xa0" "bc", "<$&>", "<a>\xc2\xa0<bc>"},
    {"\\d+", "12\xd9\xa3" "4", "#", "#\xd9\xa3#"},
    {"\\D", "1č2", "_", "1_2"},
    // `.` is one character but the line terminators.
    {".", "a😀b", "[$&]", "[a][😀][b]"},
    {".", "a\xe2\x80\xa8" "b\nc\rd\xe2\x80\xa9", "_", "_\xe2\x80\xa8_\n_\r_\xe2\x80\xa9"},
    {"[^]", "ř\n", "_", "__"},
    {"a[]", "a", "_", "a"},
    // Characters named by escapes.
    {"\\u{1F600}", "a😀", "X", "aX"},
    {"\\uD83D\\uDE00", "😀", "X", "X"},
    {"\\u00E9|\\xE8", "éè", "e", "ee"},
    {"[\\u{1F600}-\\u{1F64F}]+", "😀🚀🙏x", "_", "_🚀_x"},
    {"\\é", "é", "e", "e"},
    // A character outside ASCII is one atom for a quantifier.
    {"ř+", "řřř ř", "_", "_ _"},
    {"čá{2}", "čáá čá", "_", "_ čá"},
    // Unicode properties.
    {"\\p{Lu}\\p{Ll}+", "Praha a Brno, ČR, Říčany", "<$&>", "<Praha> a <Brno>, ČR, <Říčany>"},
    {"\\P{L}+", "ab12čř!", "_", "ab_čř_"},
    {"\\p{sc=Greek}+", "alfa αβγ beta", "[$&]", "alfa [αβγ] beta"},
    {"\\p{Script=Cyrillic}+", "Москва Praha", "_", "_ Praha"},
    {"\\p{scx=Deva}", "\xe0\xa5\xa4", "_", "_"},  // the danda is Common, used by Devanagari
    {"\\p{sc=Deva}", "\xe0\xa5\xa4", "_", "\xe0\xa5\xa4"},
    {"\\p{Emoji_Presentation}", "ok😀", "E", "okE"},
    {"[\\p{N}\\p{Pd}]+", "1–2 ½", "_", "_ _"},
    {"[[:w:]]+", "žluť!", "_", "_!"},
    {"[[:alpha:]]+", "žluť", "_", "ž_ť"},  // the classic-locale classes stay ASCII
    // Groups and backreferences hold whole characters.
    {"(\\p{L})(\\p{N})", "ž5", "$2$1", "5ž"},
    {"(ř)\\1", "řř řŘ", "_", "_ řŘ"},
    {"\\w+(?=ová)", "Nováková", "[$&]", "[Novák]ová"},
    {"(?!ř)\\w", "řa", "_", "ř_"},
    // Case-insensitive, by simple case folding.
    {"(?i)praha", "PRAHA, Praha, praha, PrAhA", "X", "X, X, X, X"},
    {"(?i)ř", "Řeka řeka", "_", "_eka _eka"},
    {"(?i:č)a", "ČA Ča ča", "_", "ČA _ _"},
    {"(?i)a(?-i:b)", "AB Ab ab", "_", "AB _ _"},
    {"(?i)[á-ž]+", "ŽLUŤOUČKÝ", "_", "_LU_OU_K_"},
    {"(?i)[^a]", "aAb", "_", "aA_"},
    {"(?i)\\p{Lu}", "aB1", "_", "__1"},
    {"(?i)k", "K\xe2\x84\xaak", "_", "___"},
    {"(?i)ß", "ẞß", "_", "__"},
    {"(?i)σ", "Σσς", "_", "___"},
    // \b and \B over characters: word characters are those of \w, the
    // text's edges and everything else are not.
    {"\\bčas\\b", "čas", "[$&]", "[čas]"},
    {"\\bčas\\b", "to je čas.", "[$&]", "to je [čas]."},
    {"\\bčas\\b", "občas časem", "[$&]", "občas časem"},
    {"\\b\\w+\\b", "příliš žluťoučký kůň", "[$&]", "[příliš] [žluťoučký] [kůň]"},
    {"\\b", "„Ano“", "|", "„|Ano|“"},
    {"\\B", "„Ano“", "|", "|„A|n|o“|"},
    {"\\b", "ž", "|", "|ž|"},
    {"\\Bš", "příliš", "_", "příli_"},
    {"\\b1", "č1 ½1 1", "_", "č1 ½_ _"},  // ½ is a number but no decimal digit
    {"\\b\\d\\b", "1\xd9\xa3 2", "_", "1\xd9\xa3 _"},  // an Arabic-Indic digit is a word character
    {"\\b.", "e\xcc\x81x \xe2\x80\xbf_", "[$&]", "[e]\xcc\x81x[ ][\xe2\x80\xbf]_"},  // a mark, a connector
    {"(?i)\\bŘ\\w*", "řeka Řím", "[$&]", "[řeka] [Řím]"},
    {"\\b(?=\\w)", "a č", "|", "|a |č"},
    {"(?=\\b\\w)\\p{L}+", "1ab čd", "[$&]", "1ab [čd]"},
    {"\\b\\w+\\b|\\B.", "ab\xffč", "[$&]", "[ab]\xff[č]"},  // beside a stray byte: non-word
    // ... and inside lookaheads short enough to be decided from the bytes
    // around a position, where the side before is a character, not a byte.
    {"\\b(?!(?:že|až)\\b)\\w+", "že žena až ažd čas", "[$&]", "že [žena] až [ažd] [čas]"},
    {"\\w(?=\\Bš)", "příliš liš", "[$&]", "příl[i]š l[i]š"},
    {"\\w+(?=ová\\b)", "Nováková Novákovámi", "[$&]", "[Novák]ová Novákovámi"},
    {"\\w(?=\\w(?=\\b))", "řč ab ž", "[$&]", "[ř]č [a]b ž"},
    {"a(?=\\b)", "ač a😀", "[$&]", "ač [a]😀"},
    {"\\w(?!\\w(?=\\b))\\w", "ab abc řčž", "[$&]", "ab [ab]c [řč]ž"},
    {"\\b\\w+\\b", "中文 𠀀x 😀ab😀", "[$&]", "[中文] [𠀀x] 😀[ab]😀"},  // three and four bytes
    // Lists of words between \b or \B over characters, where the bytes
    // alone would say otherwise (the first byte of č is no word byte): a
    // later string at the same start, or a later start.
    {"\\b(?:čas|časy|ok)\\b", "občas časy čas ok čas1 okč", "[$&]", "občas [časy] [čas] [ok] čas1 okč"},
    {"\\b(?:ab|abč)\\b", "abč ab", "[$&]", "[abč] [ab]"},
    {"\\b(?:as|b)\\b", "čas as", "[$&]", "čas [as]"},
    {"\\B(?:as)\\b", "čas as", "[$&]", "č[as] as"},
    {"\\b(?:ab|a)[a-z]+\\b", "abč ab a abc", "[$&]", "abč [ab] a [abc]"},
    {"\\b\\B(?:ab|b)", "ab b č", "[$&]", "ab b č"},  // \b and \B at one place: never
    {"(?:ab|a)\\B\\b", "ab a č", "[$&]", "ab a č"},
    // One greedy run of a class of characters: the run, whole characters
    // only, bytes that are no UTF-8 in no class; a \b that fails at the
    // run's end leaves no shorter run.
    {"\\p{Lu}+", "ŘÍMu ABc", "[$&]", "[ŘÍM]u [AB]c"},
    {"\\b\\p{L}+\\b", "abc1 ž", "[$&]", "abc1 [ž]"},
    {"\\w+", "ab\xff" "cd ab\xc5", "[$&]", "[ab]\xff[cd] [ab]\xc5"},
    {"\\w+", "中文😀x", "[$&]", "[中文]😀[x]"},
    {"\\b\\w+\\b", "\x9f" "ab", "[$&]", "\x9f[ab]"},
    {"(\\w+)()", "čas a", "<$1$2>", "<čas> <a>"},
    {"[á-ž]{1,}", "příliš žluťoučký", "[$&]", "p[ří]li[š] [ž]lu[ť]ou[č]k[ý]"},
    // A dash a few bytes into every match, after a character of one to four
    // bytes: the search may look for the dash first, and must still find
    // every match from the character's first byte.
    {"(\\S) (?:--?|–) ", "a - b ž – c 中 -- d 😀 – e", "$1~", "a~b ž~c 中~d 😀~e"},
    {"(\\S) (?:--?|–) ", "ab -x - –– ř –", "[$1]", "ab -[x]–– ř –"},
    // An empty match never splits a character.
    {"x*", "čx", "[$&]", "[]č[x][]"},
    {"(?!ř)", "řa", "[$&]", "ř[]a[]"},
    {"", "ž😀", "|", "|ž|😀|"},
    // Bytes that are no character are matched by no class.
    {".", "a\xff" "b", "_", "_\xff_"},
    {"[^a]", "\xc3", "_", "\xc3"},
};

TEST(UnicodeModeTest, EveryEngineMatchesCharacters) {
    for (const Case& c : kCases) {
        for (std::string_view kind : unicode_test::engines()) {
            SCOPED_TRACE(std::string(c.pattern) + " with " + kindName(kind));
            try {
                EXPECT_EQ(unicode_test::replaceAll(c.pattern, kind, c.text, c.replacement), c.expected);
            } catch (const rx::EngineRefused&) {
                // Not an engine for this pattern, or for the groups asked.
                EXPECT_FALSE(kind.empty());
            }
        }
    }
}

struct Refused {
    const char* pattern;
    const char* reason;
};

TEST(UnicodeModeTest, RefusesWithAReason) {
    const Refused table[] = {
        {"\xc3", "výraz není platné UTF-8 (bajt 1)"},
        {"ab\xe2\x82", "výraz není platné UTF-8 (bajt 3)"},
        {"a\xed\xa0\x80", "výraz není platné UTF-8 (bajt 2)"},  // a surrogate's form
        {"\xc0\xaf", "výraz není platné UTF-8 (bajt 1)"},       // overlong
        {"\\p{Foo}", "neznámá vlastnost Unicode \\p{Foo}"},
        {"\\p{lu}", "neznámá vlastnost Unicode \\p{lu}"},  // names are compared exactly
        {"\\p{Greek}", "neznámá vlastnost Unicode \\p{Greek}"},
        {"\\p{sc=Foo}", "neznámá hodnota vlastnosti Unicode \\p{sc=Foo}"},
        {"\\p{gc=Latin}", "neznámá hodnota vlastnosti Unicode \\p{gc=Latin}"},
        {"\\p{Alphabetic=Yes}",
         "neznámá vlastnost Unicode \\p{Alphabetic=Yes} (hodnotu za = mají jen General_Category, Script a "
         "Script_Extensions)"},
        {"\\pL", "za \\p a \\P musí následovat vlastnost Unicode ve složených závorkách, např. \\p{L}"},
        {"[\\p{L]", "za \\p a \\P musí následovat vlastnost Unicode ve složených závorkách, např. \\p{L}"},
        {"\\p{}", "za \\p a \\P musí následovat vlastnost Unicode ve složených závorkách, např. \\p{L}"},
        {"\\u{110000}", "znak zapsaný \\u{…} nad 10FFFF v Unicode není"},
        {"\\u{}", "neúplný zápis znaku \\u{…}"},
        {"\\u{12", "neúplný zápis znaku \\u{…}"},
        {"\\uD800", "znak D800 až DFFF (polovina náhradního páru bez druhé poloviny) nemá v UTF-8 zápis"},
        {"\\uD83D\\u0041", "znak D800 až DFFF (polovina náhradního páru bez druhé poloviny) nemá v UTF-8 zápis"},
        {"\\u{DC00}", "znak D800 až DFFF (polovina náhradního páru bez druhé poloviny) nemá v UTF-8 zápis"},
        {"\\u12", "neúplný zápis znaku \\x nebo \\u"},
        {"a(?i)b", "přepínač (?i) smí stát jen na začátku výrazu, jinde použijte skupinu (?i: )"},
        {"(?m:a)", "v režimu Unicode je podporován jen přepínač i: (?i), (?i: ) a (?-i: )"},
        {"(?s)a", "v režimu Unicode je podporován jen přepínač i: (?i), (?i: ) a (?-i: )"},
        {"(?ii:a)", "neplatný zápis přepínačů, např. (?i: ) nebo (?-i: )"},
        {"(?i-i:a)", "neplatný zápis přepínačů, např. (?i: ) nebo (?-i: )"},
        {"(?-:a)", "neplatný zápis přepínačů, např. (?i: ) nebo (?-i: )"},
        {"(?-i)a", "neplatný zápis přepínačů, např. (?i: ) nebo (?-i: )"},
        {"(?i", "neplatný zápis přepínačů, např. (?i: ) nebo (?-i: )"},
        {"(?<n>a)", "pojmenované skupiny (?<jméno> ) nejsou podporovány, použijte ( ) a $1"},
        {"[ž-a]", "neplatný rozsah znaků"},
        {"[\\p{L}-z]", "neplatný rozsah znaků"},
        {"(?i)*", "opakování nemá co opakovat"},
    };
    for (const Refused& r : table) {
        SCOPED_TRACE(r.pattern);
        try {
            UnicodeRegex re(r.pattern);
            ADD_FAILURE() << "compiled";
        } catch (const rx::PatternError& e) {
            EXPECT_STREQ(e.what(), r.reason);
        }
    }
}

// Forms whose meaning the mode changes, in both modes: byte mode keeps
// what it always did.
struct Contrast {
    const char* pattern;
    const char* text;
    const char* bytes;    // the result in byte mode, or the reason it is refused
    const char* unicode;  // the result in Unicode mode
};

TEST(UnicodeModeTest, ByteModeKeepsItsMeaning) {
    const Contrast table[] = {
        {".", "č", "__", "_"},
        {"[č]", "č", "__", "_"},
        {"[^a]", "č", "__", "_"},
        {"\\w", "č", "č", "_"},
        {"\\s", "\xc2\xa0", "\xc2\xa0", "_"},
        {"\\xE9", "\xe9" "é", "_\xc3\xa9", "\xe9_"},
        {"\\u00e9", "\xe9" "é", "_\xc3\xa9", "\xe9_"},
        {"ř+", "řř", "__", "_"},  // bytes: C5 99+
        {"ř{2}", "řř", "řř", "_"},  // bytes: C5 99 99
        {"\\bčas", "občas", "ob_", "občas"},
        {"\\b\\w+\\b", "kůň", "_ůň", "_"},
        {"(?i)a", "A", "přepínače jako (?i) nejsou podporovány, obě velikosti písmen zapište třídou, např. [aA]", "_"},
        {"\\p{L}", "a", "třídy znaků Unicode jako \\p{L} nejsou podporovány, výraz pracuje s bajty", "_"},
        {"[\\p]", "p", "_", "za \\p a \\P musí následovat vlastnost Unicode ve složených závorkách, např. \\p{L}"},
        {"\\u{41}", "A", "neúplný zápis znaku \\x nebo \\u", "_"},
        {"\\u0100", "Ā", "znak zapsaný \\u nad 00FF se nevejde do jednoho bajtu", "_"},
        {"\xc3", "\xc3", "_", "výraz není platné UTF-8 (bajt 1)"},
    };
    auto run = [](const char* pattern, const char* text, bool unicode) -> std::string {
        try {
            if (unicode) return unicode_test::replaceAll(pattern, "", text, "_");
            const rx::Regex re(pattern);
            return rx::replaceAll(text, re, "_");
        } catch (const rx::PatternError& e) {
            return e.what();
        }
    };
    for (const Contrast& c : table) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(run(c.pattern, c.text, false), c.bytes);
        EXPECT_EQ(run(c.pattern, c.text, true), c.unicode);
    }
}

// The engines compare a caseless backreference after case folding; the
// parser and the compiler say which ones are caseless.
TEST(UnicodeModeTest, CaselessBackreferencesAreMarked) {
    const rx::Ast ast = rx::parse("(a)\\1(?i:\\1)", rx::SyntaxOptions{.unicode = true});
    std::vector<bool> marks;
    for (const rx::Node& n : ast.nodes)
        if (n.kind == rx::NodeKind::Backref) marks.push_back(n.caseless);
    EXPECT_EQ(marks, (std::vector<bool>{false, true}));
    const rx::Program prog = rx::compileAst(ast);
    std::vector<bool> insts;
    for (const rx::Inst& in : prog.insts)
        if (in.op == rx::Op::Backref) insts.push_back(in.caseless);
    std::sort(insts.begin(), insts.end());
    EXPECT_EQ(insts, (std::vector<bool>{false, true}));
}

}  // namespace
