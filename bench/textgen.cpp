/*
 * Builds deterministic Czech-like text from a seeded splitmix64 generator. sentence assembles one
 * sentence token by token from fixed tables. czechText appends whole sentences until the next one
 * would exceed the requested size, then pads with spaces. czechWords returns the distinct table
 * words first and then made-up syllable words, rejecting duplicates through a set. Every random
 * choice goes through Random::below, so output depends only on the seed and the order of calls.
 */
#include "textgen.h"

#include <array>
#include <set>
#include <string_view>

namespace bench {

namespace {

// splitmix64: tiny, good enough, and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state advances by a fixed constant and is mixed by two xor-shift-multiply rounds. All of
    // this is wrapping uint64 arithmetic, so results are the same on every platform.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns a value in [0, n); n must not be zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) { return items[below(N)]; }

private:
    std::uint64_t state_;
};

constexpr auto words = std::to_array<std::string_view>({
    "město", "řeka", "náměstí", "počasí", "hrad", "zámek", "kostel", "škola", "učitel", "žák",
    "úřad", "nádraží", "vlak", "autobus", "cesta", "silnice", "dálnice", "pole", "louka", "les",
    "hora", "údolí", "potok", "rybník", "dům", "byt", "pokoj", "kuchyně", "zahrada", "strom",
    "květina", "kůň", "pes", "kočka", "myš", "ptáček", "večer", "ráno", "poledne", "týden",
    "měsíc", "rok", "čtvrtek", "pátek", "sobota", "neděle", "pondělí", "úterý", "středa", "svátek",
    "hospodářství", "společnost", "obyvatel", "starosta", "zastupitelstvo", "rozpočet", "výstava",
    "knihovna", "divadlo", "koncert", "příběh", "zpráva", "noviny", "časopis", "kniha", "dopis",
    "otázka", "odpověď", "práce", "rodina", "přítel", "soused", "dítě", "člověk", "žena", "muž",
    "babička", "dědeček", "jídlo", "chléb", "mléko", "pivo", "káva", "čaj", "polévka", "oběd",
    "večeře", "snídaně", "velký", "malý", "nový", "starý", "krásný", "dlouhý", "krátký", "rychlý",
    "pomalý", "žluťoučký", "příliš", "úpěl", "ďábelské", "ódy", "šel", "přišel", "viděl", "řekl",
    "psal", "četl", "koupil", "prodal", "pracoval", "bydlel", "jel", "letěl", "zpíval", "hrál",
    "stavěl", "opravoval", "jsme", "jste", "jsou", "byl", "byla", "bylo", "bude", "není",
    "také", "ještě", "už", "velmi", "dnes", "včera", "zítra", "tady", "tam", "proto",
    "protože", "když", "který", "která", "které", "jeho", "její", "jejich", "náš", "váš",
    "marketing", "parking", "camping", "meeting", "taxi", "text", "maximum", "expert",
    "Škoda", "Šumava", "Ústí", "Praha", "Brno", "Ostrava", "Plzeň", "Žďár",
});
// Repeated entries weight the draw: "v", "k", "s" and "z" each come up 2 times in 16.
constexpr std::array<std::string_view, 16> prepositions = {
    "v", "k", "s", "z", "o", "u", "a", "i", "v", "k", "s", "z", "ve", "na", "do", "po",
};
// "km" and "%" are twice as likely as the other units, and "." ends half of all sentences.
constexpr std::array<std::string_view, 8> units = {"km", "kg", "h", "%", "m", "Kč", "km", "%"};
constexpr std::array<std::string_view, 8> endings = {".", ".", ".", ".", "!", "?", "...", " ."};

// Only an ASCII letter is uppercased, so a word opening with a multibyte letter, such as "úřad",
// stays lowercase.
void capitalise(std::string& s, std::size_t at) {
    if (at < s.size() && s[at] >= 'a' && s[at] <= 'z') s[at] = static_cast<char>(s[at] - 'a' + 'A');
}

void number(std::string& out, Random& r, std::size_t below) { out += std::to_string(1 + r.below(below)); }

void sentence(std::string& out, Random& r) {
    const std::size_t start = out.size();
    const std::size_t tokens = 4 + r.below(12);
    for (std::size_t i = 0; i < tokens; ++i) {
        if (i > 0) out += ' ';
        // k picks the token kind by percent bands: 60 word, 10 preposition and word, 4 number and
        // unit, 1 non-breaking space, 2 date, 2 range, 3 double quotes, 1 single quotes, 1
        // parentheses, 4 comma, 2 dash, 2 doubled space, 1 tab, 7 word.
        const std::size_t k = r.below(100);
        if (k < 60) {
            out += r.pick(words);
        } else if (k < 70) {
            out += r.pick(prepositions);
            out += ' ';
            out += r.pick(words);
        } else if (k < 74) {
            number(out, r, 500);
            out += ' ';
            out += r.pick(units);
        } else if (k < 75) {
            number(out, r, 100);
            out += "\xC2\xA0";  // already a non-breaking space
            out += r.pick(units);
        } else if (k < 77) {
            number(out, r, 28);
            out += '.';
            number(out, r, 12);
            out += '.';
            // Produces a date such as "14.3.2007": day 1–28, month 1–12, year 1990–2029.
            out += std::to_string(1990 + r.below(40));
        } else if (k < 79) {
            number(out, r, 50);
            out += '-';
            number(out, r, 900);
        } else if (k < 82) {
            out += '"';
            out += r.pick(words);
            out += ' ';
            out += r.pick(words);
            out += '"';
        } else if (k < 83) {
            out += '\'';
            out += r.pick(words);
            out += '\'';
        } else if (k < 84) {
            out += "( ";
            out += r.pick(words);
            out += ' ';
            out += r.pick(words);
            out += " )";
        } else if (k < 88) {
            out += r.pick(words);
            out += r.below(2) ? " ," : ",";
        } else if (k < 90) {
            out += '-';
        } else if (k < 92) {
            out += r.pick(words);
            // This space plus the next token's separator gives two spaces. As the last token it
            // leaves a gap before the ending.
            out += ' ';  // a doubled space
        } else if (k < 93) {
            out += r.pick(words);
            out += '\t';
        } else {
            out += r.pick(words);
        }
    }
    capitalise(out, start);
    out += r.pick(endings);
    out += ' ';
}

}  // namespace

// Only whole sentences are kept; for size 0 the result is empty.
std::string czechText(std::size_t size, std::uint64_t seed) {
    Random r(seed);
    std::string out;
    out.reserve(size + 512);
    std::string s;
    for (;;) {
        s.clear();
        sentence(s, r);
        if (out.size() + s.size() > size) break;
        out += s;
    }
    // out.size() never exceeds size here, so the padding count cannot wrap.
    out.append(size - out.size(), ' ');
    return out;
}

std::vector<std::string> czechWords(std::size_t count, std::uint64_t seed) {
    constexpr auto onsets = std::to_array<std::string_view>({
        "b", "c", "č", "d", "ď", "h", "ch", "j", "k", "l", "m", "n", "ň", "p", "r", "ř", "s", "š", "t", "ť", "v",
        "z", "ž", "br", "dr", "kr", "pr", "tr", "st", "sl", "sm", "sk", "zn", "hl", "ml", "vl", "dv", "tř", "př",
    });
    constexpr auto vowels = std::to_array<std::string_view>({"a", "á", "e", "é", "ě", "i", "í", "o", "u", "ú", "ů", "y", "ý"});
    constexpr auto codas = std::to_array<std::string_view>({"", "", "", "n", "k", "l", "s", "t", "ř", "ž", "š", "ch", "st", "m"});
    std::vector<std::string> out;
    std::set<std::string> seen;
    // A count below the number of distinct table words returns a prefix of them, without using the
    // seed.
    for (std::string_view w : words) {
        if (out.size() == count) return out;
        if (seen.insert(std::string(w)).second) out.emplace_back(w);
    }
    Random r(seed);
    while (out.size() < count) {
        std::string w;
        // A word has two or three onset-vowel syllables plus a coda, which is empty 3 times in 14.
        // For example, "kr"+"á"+"l"+"í"+"n" gives "králín".
        const std::size_t syllables = 2 + r.below(2);
        for (std::size_t i = 0; i < syllables; ++i) {
            w += r.pick(onsets);
            w += r.pick(vowels);
        }
        w += r.pick(codas);
        if (seen.insert(w).second) out.push_back(std::move(w));
    }
    return out;
}

}  // namespace bench
