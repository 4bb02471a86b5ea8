#include "PatternFacts.h"

#include <algorithm>

#include "regex/analysis.h"
#include "regex/syntax/ast.h"
#include "regex/syntax/parser.h"
#include "Wording.h"

PatternFacts analysePattern(std::string_view pattern, bool unicode) {
    const rx::Ast ast = rx::parse(pattern, rx::SyntaxOptions{.unicode = unicode});
    PatternFacts facts;
    facts.hasBackrefs = ast.hasBackrefs;
    facts.groupCount = ast.groupCount;

    // The library's own rule, the one its engines follow.
    facts.canMatchEmpty = !ast.nodes.empty() && rx::matchesEmpty(ast)[ast.root];
    return facts;
}

namespace {

// One element of a bracket expression's body: its text, and whether it is a
// character outside ASCII (whole, or a stray byte).
struct Token {
    std::string_view text;
    bool wide = false;
    bool valid = true;
};

void describe(WideBracket& b, bool negated, const std::vector<Token>& tokens) {
    std::string ascii;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const Token& tok = tokens[t];
        if (!tok.wide) {
            ascii.append(tok.text);
            continue;
        }
        if (!tok.valid) b.validUtf8 = false;
        const bool dashBefore = t >= 2 && tokens[t - 1].text == "-";
        const bool dashAfter = t + 2 < tokens.size() && tokens[t + 1].text == "-";
        if (dashBefore || dashAfter) b.inRange = true;
        const std::string ch(tok.text);
        if (std::find(b.wide.begin(), b.wide.end(), ch) == b.wide.end()) b.wide.push_back(ch);
    }
    if (b.inRange || !b.validUtf8) return;
    std::string alternatives;
    for (const std::string& ch : b.wide) {
        if (!alternatives.empty()) alternatives += '|';
        alternatives += ch;
    }
    // A dash last would start a range with the bytes added after it.
    if (negated && ascii.size() >= 2 && ascii.back() == '-' && ascii[ascii.size() - 2] != '\\') {
        ascii.pop_back();
        ascii.insert(ascii.begin(), '-');
    }
    if (negated) {
        // One whole character that is none of them: a byte that does not
        // continue a character, with the bytes that continue it. A match
        // then never starts inside a letter.
        b.instead = "(?:(?!" + alternatives + ")[^" + ascii + "\\x80-\\xBF][\\x80-\\xBF]*)";
    } else {
        b.instead = "(?:" + (ascii.empty() ? "" : "[" + ascii + "]|") + alternatives + ")";
    }
}

}  // namespace

std::vector<WideBracket> wideBrackets(std::string_view p) {
    std::vector<WideBracket> found;
    std::size_t i = 0;
    while (i < p.size()) {
        if (p[i] == '\\') {
            i += 2;
            continue;
        }
        if (p[i] != '[') {
            ++i;
            continue;
        }
        const std::size_t open = i++;
        bool negated = false;
        if (i < p.size() && p[i] == '^') {
            negated = true;
            ++i;
        }
        std::vector<Token> tokens;
        bool anyWide = false;
        // A "]" ends the expression even right after "[" or "[^" (an empty
        // class), as the parser reads it.
        while (i < p.size() && p[i] != ']') {
            const std::size_t start = i;
            Token tok;
            const unsigned char c = static_cast<unsigned char>(p[i]);
            if (c == '\\') {
                i = std::min(p.size(), i + 2);
            } else if (c == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '.')) {
                const char kind = p[i + 1];
                std::size_t close = p.find(std::string{kind, ']'}, i + 2);
                i = close == std::string_view::npos ? p.size() : close + 2;
            } else if (c >= 0x80) {
                const std::size_t length = utf8Length(p, i);
                tok.wide = true;
                tok.valid = length != 0;
                i += length != 0 ? length : 1;
                anyWide = true;
            } else {
                ++i;
            }
            tok.text = p.substr(start, i - start);
            tokens.push_back(tok);
        }
        if (i < p.size()) ++i;  // the closing "]"
        if (!anyWide) continue;
        WideBracket b;
        b.text = std::string(p.substr(open, i - open));
        describe(b, negated, tokens);
        found.push_back(std::move(b));
    }
    return found;
}
