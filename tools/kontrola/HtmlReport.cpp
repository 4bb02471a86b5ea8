/*
 * Builds the preview page as one string in a single pass: the head with the fixed style and one
 * colour class per rule, then the document walked mark by mark, then the rules table, then the
 * findings. Each change becomes a mark whose id is "z", the rule's index, a dash and that rule's
 * running count of marks. The table's links rebuild the same ids by counting the marks again in
 * the same order. The walk needs the marks sorted by position and not overlapping, since each gap
 * is taken as `m.begin - at`.
 */
#include "HtmlReport.h"

#include <cstdio>

#include "Encoding.h"
#include "Wording.h"

namespace {

// A rule with more changes than this gets its first twenty links in the table and then "…".
constexpr std::size_t linksPerRule = 20;
// A byte budget, not a character count; shortShown moves the cut back to a character's start.
constexpr std::size_t shownPatternBytes = 160;

// Writes one byte as four characters such as "\xC3"; the buffer holds them with the terminating
// zero.
void hexByte(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

// Text for HTML: the markup characters escaped; with `bytes`, what is no
// UTF-8 and the control bytes as \xNN in their own span.
void escape(std::string& out, std::string_view s, bool bytes = false) {
    // Markup characters are escaped in both modes. A well-formed UTF-8 character is copied whole.
    // Without `bytes`, a stray byte is written as plain "\xNN" text, because in an attribute such
    // as the title a span would be shown as literal text.
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (bytes && ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7F)) {
            out += "<span class=\"bajt\">";
            hexByte(out, c);
            out += "</span>";
        } else if (c >= 0x80) {
            // For example, 0xC3 0x28 gives 0, because 0xC3 needs a second byte in 0x80-0xBF. The
            // 0xC3 is then shown as \xC3 and the "(" is handled on the next pass.
            const std::size_t length = wellFormedLength(s, i);
            if (length == 0) {
                if (bytes) {
                    out += "<span class=\"bajt\">";
                    hexByte(out, c);
                    out += "</span>";
                } else {
                    hexByte(out, c);
                }
                ++i;
                continue;
            }
            out.append(s.substr(i, length));
            i += length;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
}

// The same escape without the byte spans, as a new string.
std::string escaped(std::string_view s) {
    std::string out;
    escape(out, s);
    return out;
}

// A pattern or replacement for the table: visible bytes, shortened.
std::string shortShown(const std::string& s) {
    std::string text = shown(s, true);
    if (text.size() <= shownPatternBytes) return escaped(text);
    std::size_t cut = shownPatternBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return escaped(text.substr(0, cut)) + "…";
}

// The full path and the pattern's line, for the table row.
std::string ruleName(const ReportRule& r) {
    return r.rule->path + ":" + std::to_string(r.rule->rule.patternLine);
}

// The same with the file's name alone, for the marks: a long path on each of
// thousands of marks would make most of the page.
std::string shortRuleName(const ReportRule& r) {
    // Only the part after the last slash; a path without a slash is used whole.
    const std::size_t slash = r.rule->path.rfind('/');
    const std::string name = slash == std::string::npos ? r.rule->path : r.rule->path.substr(slash + 1);
    return name + ":" + std::to_string(r.rule->rule.patternLine);
}

// Marks take their background from the .rN classes added after this. An empty mark (a deletion)
// shows ⌫ through ::before, and :target outlines the mark a table link jumps to.
const char* const style = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.15em; margin-top: 1.6em; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; vertical-align: top; text-align: left; }
td.cislo { text-align: right; white-space: nowrap; }
.kod { font-family: monospace; white-space: pre-wrap; word-break: break-all; }
.vzorek { display: inline-block; width: 1.2em; height: 1em; vertical-align: middle; border: 1px solid #777; }
.text { font-family: monospace; white-space: pre-wrap; word-wrap: break-word; border: 1px solid #bbb;
        padding: 1em; line-height: 1.6; }
mark { color: inherit; border-radius: 2px; box-shadow: 0 0 0 1px rgba(0, 0, 0, 0.35); }
mark.smazano::before { content: "\232B"; font-size: 75%; }
mark:target { box-shadow: 0 0 0 3px #000; }
mark a { color: inherit; text-decoration: none; }
.bajt { color: #fff; background: #b00; font-weight: bold; }
.varovani { color: #a40; }
.chyba { color: #b00; }
)";

}  // namespace

std::string renderReport(const Report& report) {
    const std::vector<Mark>& marks = report.changes->marks();
    // The number of marks per rule, for the "Změn ve výsledku" column; every mark's rule must be
    // an index into report.rules.
    std::vector<std::size_t> visible(report.rules.size(), 0);
    for (const Mark& m : marks) ++visible[m.rule];

    std::string page;
    // A size estimate only: the text, about 120 bytes of markup per mark, and room for the rest.
    page.reserve(report.text.size() + marks.size() * 120 + 16384);
    page += "<!DOCTYPE html>\n<html lang=\"cs\">\n<head>\n<meta charset=\"utf-8\">\n<title>Náhled pravidel: ";
    escape(page, report.documentPath);
    page += "</title>\n<style>";
    page += style;
    for (std::size_t i = 0; i < report.rules.size(); ++i) {
        // Hues a golden angle apart: neighbouring rules differ most.
        const int hue = static_cast<int>(static_cast<double>(i) * 137.508) % 360;
        page += ".r" + std::to_string(i) + " { background: hsl(" + std::to_string(hue) + ", 85%, 78%); }\n";
    }
    page += "</style>\n</head>\n<body>\n<h1>Náhled pravidel na dokumentu ";
    escape(page, report.documentPath);
    page += "</h1>\n<p>";
    page += report.linesKept ? "Konce řádků zůstávají v textu, jako v prepis-radky."
                             : "Řádky jsou spojené bez konců řádků, jako v prepis.";
    page += " Celkem " + counted(report.totals->replacements, "náhrada", "náhrady", "náhrad") + ", " +
            milliseconds(report.totals->milliseconds) + ". Každá změna je ve výsledku podbarvená barvou svého "
            "pravidla; po najetí myší ukáže pravidlo a původní text a odkazem vede k pravidlu v tabulce, ⌫ značí "
            "smazaný text.";
    // When the change map stopped recording, the page says how many marks it shows.
    if (report.changes->limited()) page += " Vyznačeno je jen prvních " + std::to_string(marks.size()) + " změn.";
    page += "</p>\n";

    page += "<p><a href=\"#dokument\">Dokument</a> · <a href=\"#pravidla\">Pravidla</a>";
    if (!report.findings.empty()) page += " · <a href=\"#nalezy\">Nálezy kontroly</a>";
    page += "</p>\n";

    page += "<h2 id=\"dokument\">Dokument po všech pravidlech</h2>\n<div class=\"text\">";
    // Per-rule counters that number each rule's marks from 1 in text order.
    std::vector<std::size_t> seen(report.rules.size(), 0);
    std::size_t at = 0;
    const std::string_view text = report.text;
    for (const Mark& m : marks) {
        // The unchanged text since the previous mark.
        escape(page, text.substr(at, m.begin - at), true);
        std::string id = "z";
        id += std::to_string(m.rule);
        id += '-';
        id += std::to_string(++seen[m.rule]);
        const std::string_view old = report.changes->oldText(m);
        // The tooltip: the rule, a line break, then the old text, with "…" when the map kept only
        // its start. It is escaped without byte spans because it goes into an attribute.
        std::string title = "pravidlo " + shortRuleName(report.rules[m.rule]) + "\n" +
                            (m.begin == m.end ? "smazáno: „" : "bylo: „") + shown(old, true) +
                            (report.changes->oldCut(m) ? "…" : "") + "“";
        // An empty range means the rule deleted text, so the mark gets the "smazano" class and its
        // ⌫.
        page += "<mark id=\"" + id + "\" class=\"r" + std::to_string(m.rule) + (m.begin == m.end ? " smazano" : "") +
                "\" title=\"";
        escape(page, title);
        page += "\"><a href=\"#p" + std::to_string(m.rule) + "\">";
        escape(page, text.substr(m.begin, m.end - m.begin), true);
        page += "</a></mark>";
        at = m.end;
    }
    escape(page, text.substr(at), true);
    page += "</div>\n";

    page += "<h2 id=\"pravidla\">Pravidla</h2>\n<table>\n<tr><th>Pravidlo</th><th>Vzor</th><th>Náhrada</th><th>Náhrad</th>"
            "<th>Změn ve výsledku</th><th>Čas</th><th>Změny</th></tr>\n";
    // The first linksPerRule mark indices of each rule, in the same order the text loop numbered
    // them, so link n+1 reaches id "z<i>-<n+1>".
    std::vector<std::vector<std::size_t>> firstMarks(report.rules.size());
    for (std::size_t k = 0; k < marks.size(); ++k) {
        auto& list = firstMarks[marks[k].rule];
        if (list.size() < linksPerRule) list.push_back(k);
    }
    for (std::size_t i = 0; i < report.rules.size(); ++i) {
        const ReportRule& r = report.rules[i];
        page += "<tr id=\"p" + std::to_string(i) + "\"><td><span class=\"vzorek r" + std::to_string(i) + "\"></span> ";
        escape(page, ruleName(r));
        page += "</td><td class=\"kod\">" + shortShown(r.rule->rule.pattern) + "</td><td class=\"kod\">" +
                shortShown(r.replacement) + "</td><td class=\"cislo\">" + std::to_string(r.outcome->replacements) +
                "</td><td class=\"cislo\">" + std::to_string(visible[i]) + "</td><td class=\"cislo\">" +
                milliseconds(r.outcome->milliseconds) + "</td><td>";
        for (std::size_t n = 0; n < firstMarks[i].size(); ++n) {
            page += "<a href=\"#z" + std::to_string(i) + "-" + std::to_string(n + 1) + "\">" + std::to_string(n + 1) +
                    "</a> ";
        }
        // "…" signals that this rule has more marks than links.
        if (visible[i] > firstMarks[i].size()) page += "…";
        // npos means the rule cut no UTF-8 character.
        if (r.outcome->brokenAt != std::string::npos) {
            page += "<div class=\"varovani\">rozdělilo znak UTF-8: ";
            escape(page, r.outcome->brokenShown);
            page += "</div>";
        }
        page += "</td></tr>\n";
    }
    page += "</table>\n";

    if (!report.findings.empty()) {
        page += "<h2 id=\"nalezy\">Nálezy kontroly</h2>\n<ul>\n";
        for (const std::string& f : report.findings) {
            // A finding's class comes from its printed text. A line holding both markers counts as
            // an error.
            const bool error = f.find(": chyba: ") != std::string::npos;
            const bool warning = f.find(": varování: ") != std::string::npos;
            page += std::string("<li") + (error ? " class=\"chyba\"" : warning ? " class=\"varovani\"" : "") + ">";
            escape(page, f);
            page += "</li>\n";
        }
        page += "</ul>\n";
    }

    page += "</body>\n</html>\n";
    return page;
}
