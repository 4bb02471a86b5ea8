/*
 * Checks a rules file without running it and returns errors, warnings and notes, each tied to a
 * line. Lines are paired in order: each non-blank line not starting with '#' is a pattern, and the
 * next such line is its replacement. Each pair is compiled, and the valid ones are returned. The
 * encoding is guessed first, and a UTF-16 file ends the check there. #!prepis lines before the
 * first pattern add modes that apply to the rules after them. Most checks are textual scans of the
 * raw pattern or replacement that look for signs of a slip, such as pairs shifted by a skipped
 * line. The findings are sorted by line at the end.
 */
#include "Checker.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <utility>

#include "CompiledRule.h"
#include "Encoding.h"
#include "PatternFacts.h"
#include "StackedRepeats.h"
#include "Wording.h"

namespace {

bool isBlank(const std::string& line) {
    for (unsigned char c : line) {
        // Blank means only spaces and bytes 0x09 to 0x0D. A line holding just "\r" is therefore
        // blank.
        if (c != ' ' && (c < 0x09 || c > 0x0D)) return false;
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The group numbers a replacement names, as the `$` format reads them: a
// second digit is always taken ($10 is group 10). Group 0 is the match.
std::vector<std::pair<std::size_t, std::string>> groupReferences(const std::string& r) {
    std::vector<std::pair<std::size_t, std::string>> refs;
    // "$$" is an escaped dollar and is stepped over, so "$$1" names no group. The bound stops a
    // trailing '$' from being read as a reference.
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        if (r[i] != '$') continue;
        if (r[i + 1] == '$') {
            ++i;
            continue;
        }
        if (!isDigit(r[i + 1])) continue;
        std::size_t n = static_cast<std::size_t>(r[i + 1] - '0');
        std::size_t length = 2;
        // At most two digits are read: "$123" is group 12 followed by a literal 3.
        if (i + 2 < r.size() && isDigit(r[i + 2])) {
            n = n * 10 + static_cast<std::size_t>(r[i + 2] - '0');
            length = 3;
        }
        refs.emplace_back(n, r.substr(i, length));
        i += length - 1;
    }
    return refs;
}

// A sed-style \1 .. \9 in a replacement, written out as it stands.
std::string sedGroup(const std::string& r) {
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        // Only the first such reference is returned, so one warning is given per replacement.
        if (r[i] == '\\' && r[i + 1] >= '1' && r[i + 1] <= '9') return r.substr(i, 2);
    }
    return "";
}

// Whether r[i] starts a repeat: *, + or {digits.
bool repeatAt(const std::string& r, std::size_t i) {
    // '{' counts only when a digit follows, so "{x" in a replacement is not a repeat.
    return i < r.size() && (r[i] == '*' || r[i] == '+' || (r[i] == '{' && i + 1 < r.size() && isDigit(r[i + 1])));
}

// Syntax that only a pattern has, found in a replacement line: the sign
// that a replacement was skipped (a blank line meant as an empty
// replacement) and the lines after it have shifted. Empty when there is none.
// Only what text hardly ever holds counts: a negated class [^...], a class
// or class escape with a repeat ([0-9]+, \s*), a group's opening (?: (?=
// (?!, a repeated group or dot ()+ .*). A word in brackets ([e-mail skryt],
// [a-z]), a lone \d or \s, \( or \begin are ordinary text in replacements
// that write markup or examples, and are left alone.
std::string patternSyntax(const std::string& r) {
    for (std::size_t open = r.find('['); open != std::string::npos; open = r.find('[', open + 1)) {
        // ']' is searched from open+2, so a ']' right after '[' belongs to the body, and body is
        // never empty when body[0] is read.
        const std::size_t close = r.find(']', open + 2);
        if (close == std::string::npos) break;
        const std::string body = r.substr(open + 1, close - open - 1);
        // A bracket holding '$' carries a group reference, as in "[$1]", and is treated as written
        // text.
        if (body.find('$') != std::string::npos) continue;
        if (body[0] == '^' || repeatAt(r, close + 1)) {
            // The returned piece includes one repeat character: "[0-9]+x" gives "[0-9]+", and
            // "[^a]" gives "[^a]".
            const std::size_t end = repeatAt(r, close + 1) ? close + 2 : close + 1;
            return r.substr(open, end - open);
        }
    }
    static const std::string classEscapes = "sSdDwW";
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        const char c = r[i];
        const char d = r[i + 1];
        if (c == '\\') {
            // "\s*" is reported. A lone "\d", or any other escape, is stepped over whole, so "\\d"
            // (an escaped backslash, then d) is not taken as a class.
            if (classEscapes.find(d) != std::string::npos && repeatAt(r, i + 2)) return r.substr(i, 3);
            ++i;
            continue;
        }
        if (c == '(' && d == '?' && i + 2 < r.size() && std::string(":=!").find(r[i + 2]) != std::string::npos)
            return r.substr(i, 3);
        // ")+" or ".*" counts, but a lone ")" or "." is ordinary text.
        if ((c == ')' || c == '.') && (d == '*' || d == '+')) return r.substr(i, 2);
    }
    return "";
}

// Escapes in a replacement that the escapes mode does not know (\r, \x41,
// \q), which it writes as they stand; \1 to \9 have their own warning.
std::vector<std::string> unknownEscapes(const std::string& r) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        if (r[i] != '\\') continue;
        const char d = r[i + 1];
        if (d != 'n' && d != 't' && d != '\\' && !(d >= '1' && d <= '9')) {
            const std::string e = r.substr(i, 2);
            if (std::find(found.begin(), found.end(), e) == found.end()) found.push_back(e);
        }
        // The escaped character is skipped, so "\\q" (an escaped backslash, then q) gives nothing.
        ++i;
    }
    return found;
}

// Without the escapes mode: a \n or \t meant as a line feed or tab, which is
// written as it stands. Not before a letter (\newline, \textbf are markup),
// nor after a backslash.
std::string literalLineEscape(const std::string& r) {
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        if (r[i] != '\\') continue;
        if (r[i + 1] == '\\') {
            ++i;
            continue;
        }
        // "\newline" is passed over because a letter follows the n. A "\n" at the end of the line
        // or before "1" is reported.
        const bool letterAfter = i + 2 < r.size() && std::isalpha(static_cast<unsigned char>(r[i + 2]));
        if ((r[i + 1] == 'n' || r[i + 1] == 't') && !letterAfter) return r.substr(i, 2);
    }
    return "";
}

// A `$1` or `$&` in a pattern, outside brackets and not escaped: the
// replacement's syntax, which in a pattern can never match ($ is the end of
// the text).
std::string replacementSyntax(const std::string& p) {
    bool inBracket = false;
    // Outside a bracket an escape skips its next character. Inside one only ']' matters. A ']'
    // right after '[' or '[^' is literal, so "[]$1]" stays inside the bracket and is not reported.
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (inBracket) {
            if (c == ']') inBracket = false;
        } else if (c == '[') {
            inBracket = true;
            if (i + 1 < p.size() && p[i + 1] == '^') ++i;
            if (i + 1 < p.size() && p[i + 1] == ']') ++i;
        } else if (c == '$' && (isDigit(p[i + 1]) || p[i + 1] == '&')) {
            return p.substr(i, 2);
        }
    }
    return "";
}

// Findings are gathered in the order the checks run, and checkRules sorts them by line at the end.
class Collector {
public:
    void error(std::size_t line, std::string text) {
        findings.push_back({line, Finding::Kind::Error, std::move(text)});
    }
    void warning(std::size_t line, std::string text) {
        findings.push_back({line, Finding::Kind::Warning, std::move(text)});
    }
    void note(std::size_t line, std::string text) {
        findings.push_back({line, Finding::Kind::Note, std::move(text)});
    }
    std::vector<Finding> findings;
};

void checkBrackets(Collector& c, std::size_t line, const std::string& pattern) {
    for (const WideBracket& b : wideBrackets(pattern)) {
        std::string chars;
        for (const std::string& w : b.wide) chars += (chars.empty() ? "" : ", ") + shown(w);
        std::string text = shown(b.text) + " bere jednotlivé bajty, ne znaky mimo ASCII (" + chars +
                           "): nahrazení rozdělí písmeno a vznikne neplatné UTF-8";
        if (!b.validUtf8) {
            text += "; bajty mimo ASCII tu navíc nejsou platné UTF-8 (je soubor v UTF-8?)";
        } else if (b.inRange) {
            text += "; rozsah s takovým znakem je rozsahem bajtů, ne písmen: vypište znaky jako "
                    "alternativy, například (?:á|č|ž)";
        } else {
            text += "; místo toho zapište " + b.instead;
        }
        // Every bracket warning also names the Unicode mode, in which classes take whole
        // characters.
        text += " (nebo spouštějte pravidla v režimu unicode: prepis-radky --unicode, řádek #!prepis unicode)";
        c.warning(line, text);
    }
}

// The group-number checks need facts, and these exist only when the pattern compiled.
void checkReplacement(Collector& c, std::size_t line, const std::string& replacement,
                      const PatternFacts* facts, const RulesModes& modes) {
    const std::string sed = sedGroup(replacement);
    if (!sed.empty()) {
        c.warning(line, "náhrada obsahuje " + sed + ", které se zapíše doslova (zpětné lomítko a "
                        "číslice); skupinu vloží $" + sed.substr(1));
    }
    if (modes.escapes) {
        for (const std::string& e : unknownEscapes(replacement)) {
            c.warning(line, "náhrada obsahuje " + shown(e) + ", které režim escapes nezná a zapíše "
                            "doslova (zpětné lomítko a znak); zná jen \\n, \\t a \\\\");
        }
    } else {
        const std::string e = literalLineEscape(replacement);
        if (!e.empty()) {
            c.warning(line, "náhrada obsahuje " + e + ", které se zapíše doslova (zpětné lomítko a " +
                                e.substr(1) + "); " + (e == "\\n" ? "konec řádku" : "tabulátor") +
                                " do náhrady zapíše prepis-radky s řádkem #!prepis escapes na začátku "
                                "souboru nebo s volbou -e (prepis to neumí)");
        }
    }
    if (facts == nullptr) return;
    for (const auto& [group, written] : groupReferences(replacement)) {
        // Group 0 is the whole match and is never above groupCount, so "$0" is never reported.
        if (group <= facts->groupCount) continue;
        std::string text = "náhrada odkazuje na skupinu " + written + ", ale vzor " +
                           groupsPhrase(facts->groupCount) + "; vloží se prázdný text";
        // With one group, "$10" is group 10, and since 10/10 = 1 is a real group, the hint offers
        // "$010": groupReferences reads "$01" as group 1, then a literal 0.
        if (group >= 10 && group / 10 <= facts->groupCount) {
            text += " (dvě číslice se čtou vždy: " + written + " je skupina " + std::to_string(group) +
                    "; skupinu " + std::to_string(group / 10) + " a za ní číslici " +
                    std::to_string(group % 10) + " zapište $0" + written.substr(1) + ")";
        }
        c.warning(line, text);
    }
}

void checkStackedRepeats(Collector& c, std::size_t line, const std::string& pattern) {
    for (const StackedRepeat& r : stackedRepeats(pattern)) {
        std::string written = r.atom;
        for (const Quantifier& q : r.quantifiers) written += q.text;
        std::string text = shown(written) + " je opakování opakování, které jiné programy odmítají; tady "
                           "se čte jako " + shown(r.grouped);
        if (!r.same.empty()) text += ", tedy totéž co " + shown(r.same);
        c.note(line, text);
    }
}

// A directive line (#!prepis ...) at line `line`, before the first pattern
// when `atTop`.
void checkDirective(Collector& c, std::size_t line, const std::string& text, bool atTop, RulesModes& modes) {
    // A directive after a pattern is only warned about, and its words are neither read nor merged.
    if (!atTop) {
        c.warning(line, "řádek #!prepis platí jen na začátku souboru, před prvním vzorem; tady je to "
                        "obyčejný komentář a nic nezapne");
        return;
    }
    std::vector<std::string> words;
    // The words are read into a fresh set, so the warnings below name this line's modes alone.
    // Only after that are they merged into the modes that later rules see.
    RulesModes own;
    const std::vector<std::string> unknown = readDirective(text, own, &words);
    for (const std::string& w : unknown) {
        c.error(line, "neznámé slovo " + shown(w) + " v řádku #!prepis; známá slova: " + knownModeWords());
    }
    if (words.empty()) {
        c.warning(line, "řádek #!prepis neobsahuje žádné slovo a nic nezapne");
        return;
    }
    for (const ModeWord& w : modeWords()) {
        if (!(own.*(w.flag))) continue;
        c.warning(line, std::string("prepis tento řádek přeskočí jako komentář: ") + w.word + " (" +
                            w.description + ") platí jen v prepis-radky a v náhledu s --radky");
    }
    // Modes only accumulate: a later directive cannot turn one off.
    modes |= own;
}

void checkPattern(Collector& c, std::size_t line, const PatternFacts& facts) {
    if (facts.canMatchEmpty) {
        c.warning(line, "vzor může najít prázdný text: náhrada se pak vloží i tam, kde vzor nic "
                        "jiného nenajde, mezi znaky a na konec textu");
    }
    if (facts.hasBackrefs) {
        c.warning(line, "vzor se zpětným odkazem se vyhodnocuje zpětným prohledáváním: na dlouhém "
                        "textu může běžet velmi dlouho; kde to jde, vypište místo odkazu alternativy");
    }
}

}  // namespace

CheckedRules checkRules(const std::string& bytes, const std::string& path, const RulesModes& optionModes) {
    Collector c;
    CheckedRules result;
    result.modes = optionModes;

    // A file in UTF-16 is no rules file prepis can read as meant: every
    // other finding would be noise.
    const EncodingGuess encoding = guessEncoding(bytes);
    // A UTF-16 file returns at once with this single finding, and its ruleCount stays 0.
    if (encoding.kind == EncodingGuess::Kind::Utf16) {
        c.warning(1, "soubor je v kódování " + encoding.description + ", ne v UTF-8: prepis ho čte po "
                     "bajtech a pravidla nenajdou nic z toho, co mají; ostatní kontroly se přeskočily. "
                     "Převeďte ho příkazem " + iconvCommand(encoding.iconvName, path));
        result.findings = std::move(c.findings);
        return result;
    }
    if (encoding.kind == EncodingGuess::Kind::SingleByte) {
        // The line is one plus the number of line feeds before the first byte that is not UTF-8.
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + encoding.firstInvalid, '\n'));
        c.warning(line, "soubor není v UTF-8 (bajt " + shown(bytes.substr(encoding.firstInvalid, 1)) +
                            " na tomto řádku nepatří k žádnému znaku UTF-8), nejspíš je v kódování " +
                            encoding.description + "; česká písmena ve vzorech pak v textu v UTF-8 nic "
                            "nenajdou. Převeďte ho příkazem " + iconvCommand(encoding.iconvName, path));
    }

    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        c.warning(1, "soubor začíná znakem BOM (bajty EF BB BF), který program nepozná: patří "
                     "k prvnímu řádku, ten proto není komentářem ani prázdným řádkem; uložte soubor "
                     "v UTF-8 bez BOM");
    }

    // The pattern waiting for its replacement, and whether a blank line has
    // come since it.
    Rule rule;
    bool havePattern = false;
    bool blankSincePattern = false;
    bool patternSeen = false;
    // Keyed by pattern and replacement together. The value is the pattern line of the first copy,
    // which the duplicate warning cites.
    std::map<std::pair<std::string, std::string>, std::size_t> seen;

    std::size_t lineNumber = 0;
    std::size_t at = 0;
    // A last line with no line feed is still read. A final line feed adds no empty line, because
    // at then equals the size.
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (isBlank(line)) {
            if (havePattern) blankSincePattern = true;
            continue;
        }
        // Only a '#' in the first column makes a comment. A comment between a pattern and its
        // replacement is skipped without breaking the pair or counting as a blank line.
        if (line[0] == '#') {
            if (isDirectiveLine(line)) checkDirective(c, lineNumber, line, !patternSeen, result.modes);
            continue;
        }
        // The CR is dropped only after the blank and comment tests. A line that was "\r" alone is
        // already blank, so no pattern or replacement ends up empty here.
        if (line.back() == '\r') line.pop_back();

        if (!havePattern) {
            patternSeen = true;
            rule.pattern = std::move(line);
            rule.patternLine = lineNumber;
            havePattern = true;
            blankSincePattern = false;
            continue;
        }
        rule.replacement = std::move(line);
        havePattern = false;
        ++result.ruleCount;
        const std::size_t patternLine = rule.patternLine;

        // The mode is taken as it stands now. All directives that count come before the first
        // pattern, so every rule gets the same value.
        rule.unicode = result.modes.unicode;
        std::string reason;
        std::unique_ptr<CompiledRule> compiled = CompiledRule::tryCompile(rule, reason);
        std::unique_ptr<PatternFacts> facts;
        // An invalid pattern still counts in ruleCount and keeps the pairing, but it stays out of
        // validRules and gets no pattern facts.
        if (!compiled) {
            c.error(patternLine, "neplatný regulární výraz: " + reason);
        } else {
            facts = std::make_unique<PatternFacts>(analysePattern(rule.pattern, rule.unicode));
            checkPattern(c, patternLine, *facts);
            checkStackedRepeats(c, patternLine, rule.pattern);
        }
        // In the Unicode mode a class takes whole characters.
        if (!rule.unicode) checkBrackets(c, patternLine, rule.pattern);
        const std::string dollar = replacementSyntax(rule.pattern);
        if (!dollar.empty()) {
            c.warning(patternLine, "vzor obsahuje " + dollar + ", jak se píše v náhradě; ve vzoru je $ "
                                   "konec textu, vzor tedy nic nenajde. Nejsou páry posunuté?");
        }
        // Blank lines are skipped, so the line meant as an empty replacement vanished and this
        // line was paired instead.
        if (blankSincePattern) {
            c.warning(lineNumber, "mezi vzorem na řádku " + std::to_string(patternLine) +
                                      " a touto náhradou je prázdný řádek; prázdné řádky se "
                                      "přeskakují, prázdná náhrada proto není možná a všechny další "
                                      "páry se posunou. Smazání zapište jako prázdnou skupinu () ve "
                                      "vzoru a $1 v náhradě");
        }
        const std::string syntax = patternSyntax(rule.replacement);
        if (!syntax.empty()) {
            c.warning(lineNumber, "náhrada vypadá jako vzor (" + shown(syntax) +
                                      "): nechybí náhrada vzoru na řádku " +
                                      std::to_string(patternLine) + "? Páry se pak posunuly");
        }
        checkReplacement(c, lineNumber, rule.replacement, facts.get(), result.modes);

        // A repeated pair is warned about at its own pattern line, and the first copy's line is
        // named. A repeat is still kept among the valid rules.
        const auto [first, inserted] = seen.emplace(std::pair{rule.pattern, rule.replacement}, patternLine);
        if (!inserted) {
            c.warning(patternLine, "stejné pravidlo (vzor i náhrada) už je na řádku " +
                                       std::to_string(first->second));
        }
        if (compiled) result.validRules.push_back(rule);
    }
    // A pattern left without a replacement is dropped, and the warning points at that pattern.
    if (havePattern) {
        c.warning(rule.patternLine, "vzor na konci souboru nemá náhradu a program ho nepoužije");
    }
    // This is also reached for a file holding only comments and blank lines.
    if (result.ruleCount == 0) {
        c.warning(1, bytes.empty() ? "soubor je prázdný: není v něm žádné pravidlo a prepis dokument jen opíše"
                                   : "v souboru není žádné pravidlo (vzor a za ním náhrada): prepis "
                                     "dokument jen opíše");
    }

    // The sort is stable, so findings on one line keep the order the checks produced them, for
    // example an invalid pattern before its replacement warnings.
    std::stable_sort(c.findings.begin(), c.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    result.findings = std::move(c.findings);
    return result;
}
