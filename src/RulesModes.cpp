/*
 * Each function here walks the one table of words and reaches each mode's flag in RulesModes
 * through a member pointer. That keeps directive parsing, option parsing, the help text and the
 * any() and |= tests in step with the table. A directive line is "#!prepis" followed by
 * blank-separated words, and readReplacement and applyModes then put the resulting flags to work
 * on each rule.
 */
#include "RulesModes.h"

#include <algorithm>

namespace {

constexpr std::string_view marker = "#!prepis";

// The one table of words. A new mode is a flag in RulesModes and a row here.
constexpr ModeWord words[] = {
    {"escapes", 'e', &RulesModes::escapes,
     "\\n, \\t a \\\\ v náhradách znamenají konec řádku, tabulátor a zpětné lomítko"},
    {"unicode", 'u', &RulesModes::unicode,
     "vzory, náhrady i text jsou UTF-8 a vzory pracují se znaky: ., třídy, \\w, \\s, \\b, \\p{…} a (?i) "
     "podle Unicode (\\d zůstává [0-9])"},
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::span<const ModeWord> modeWords() { return words; }

bool RulesModes::any() const {
    for (const ModeWord& w : words) {
        if (this->*(w.flag)) return true;
    }
    return false;
}

RulesModes& RulesModes::operator|=(const RulesModes& other) {
    for (const ModeWord& w : words) {
        if (other.*(w.flag)) this->*(w.flag) = true;
    }
    return *this;
}

std::string knownModeWords() {
    std::string list;
    for (const ModeWord& w : words) {
        if (!list.empty()) list += ", ";
        list += w.word;
    }
    return list;
}

bool isDirectiveLine(std::string_view line) {
    // substr clamps, so a line shorter than the marker just compares unequal, and
    // line[marker.size()] is read only when the line is longer than the marker, so "#!prepisx" is
    // rejected.
    return line.substr(0, marker.size()) == marker &&
           (line.size() == marker.size() || isBlank(line[marker.size()]));
}

std::vector<std::string> readDirective(std::string_view line, RulesModes& modes,
                                       std::vector<std::string>* all) {
    std::vector<std::string> unknown;
    std::size_t at = marker.size();
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) ++at;
        std::size_t end = at;
        while (end < line.size() && !isBlank(line[end])) ++end;
        // end == at only when blanks ran to the end of the line, so no word is left.
        if (end == at) break;
        const std::string_view word = line.substr(at, end - at);
        at = end;
        if (all) all->emplace_back(word);
        bool known = false;
        for (const ModeWord& w : words) {
            if (word == w.word) {
                modes.*(w.flag) = true;
                known = true;
            }
        }
        if (!known) unknown.emplace_back(word);
    }
    return unknown;
}

namespace {

// Columns of a UTF-8 string: its bytes that start a character.
std::size_t columns(std::string_view s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and every other byte starts a character, so "é"
    // (two bytes) counts as one column.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string modeOptionsHelp(std::size_t indent) {
    constexpr std::size_t width = 79;
    std::string help;
    for (const ModeWord& w : words) {
        std::string line = std::string("  -") + w.shortOption + ", --" + w.word;
        // Padded to the indent, with at least two spaces: "  -e, --escapes" (15 bytes) with indent
        // 20 becomes 20 columns, and with indent 10 it becomes 17.
        line.resize(std::max(line.size() + 2, indent), ' ');
        const std::string text = std::string(w.description) + " (ve všech souborech; jeden soubor o to "
                                 "požádá řádkem #!prepis " + w.word + " na svém začátku)";
        std::size_t at = 0;
        bool firstWord = true;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            const std::string_view word = std::string_view(text).substr(at, end - at);
            // A word that would carry the line past the width starts a new line indented by
            // `indent`, but the first word of a line is always placed, so a word wider than the
            // width overflows instead of looping.
            if (!firstWord && columns(line) + 1 + columns(word) > width) {
                help += line + '\n';
                line.assign(indent, ' ');
                firstWord = true;
            }
            if (!firstWord) line += ' ';
            line += word;
            firstWord = false;
            at = end + 1;
        }
        help += line + '\n';
    }
    return help;
}

bool takeModeOption(std::string_view arg, RulesModes& modes) {
    for (const ModeWord& w : words) {
        // The size checks keep "--" and "-" alone from matching, and both forms must match
        // exactly, so "-ex" or "--escapes=1" are not taken.
        const bool longForm = arg.size() > 2 && arg.substr(0, 2) == "--" && arg.substr(2) == w.word;
        const bool shortForm = arg.size() == 2 && arg[0] == '-' && arg[1] == w.shortOption;
        if (longForm || shortForm) {
            modes.*(w.flag) = true;
            return true;
        }
    }
    return false;
}

std::string readReplacement(std::string_view replacement, const RulesModes& modes) {
    if (!modes.escapes) return std::string(replacement);
    std::string out;
    out.reserve(replacement.size());
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '\\' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char next = replacement[i + 1];
        if (next == 'n') {
            out += '\n';
        } else if (next == 't') {
            out += '\t';
        } else if (next == '\\') {
            out += '\\';
        } else {
            // Any other escape keeps its backslash and skips the ++i, so the following byte is
            // read on its own: "\q" stays "\q".
            out += c;
            continue;
        }
        // A recognised escape consumes both bytes: the four bytes a, \, t, b become "a", a tab,
        // "b".
        ++i;
    }
    return out;
}

void applyModes(Rule& rule, const RulesModes& modes) {
    // unicode is copied whatever its value, so a rule that had it set loses it when the modes do
    // not have it.
    if (modes.escapes) rule.replacement = readReplacement(rule.replacement, modes);
    rule.unicode = modes.unicode;
}
