// prepis-kontrola --dokument: the rules run on a document as prepis (or,
// with the line feeds kept, prepis-radky) would run them, writing nothing.
// For each rule: its line, how many replacements it makes and how long it
// takes, and its first few changes in their context; and a warning when a
// rule turns a text of whole UTF-8 characters into one that is not.
#ifndef PREPIS_KONTROLA_PREVIEW_H
#define PREPIS_KONTROLA_PREVIEW_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "ChangeMap.h"
#include "RulesReader.h"

struct PreviewRule {
    Rule rule;          // as it runs (its replacement read through the file's modes)
    std::string path;   // its rules file, as given
};

struct PreviewOptions {
    // Old and new text of a change in colour (red and green), for a terminal.
    bool colour = false;
    // Told of every change, for the HTML page.
    ChangeMap* changes = nullptr;
    // Lines are counted in places (the text holds its line feeds).
    bool lines = false;
};

struct RuleOutcome {
    std::size_t replacements = 0;
    double milliseconds = 0;
    // Where the rule first left bytes that are no UTF-8 in a text that was
    // all UTF-8 (npos if it did not), and those bytes in their context.
    std::size_t brokenAt = std::string::npos;
    std::string brokenShown;
};

struct PreviewTotals {
    std::size_t replacements = 0;
    double milliseconds = 0;
    std::vector<RuleOutcome> rules;  // one per rule, in order
    bool documentUtf8 = true;        // the document was UTF-8 before the first rule
};

// Rewrites `text` with each rule in turn and reports on `out`.
PreviewTotals preview(std::ostream& out, std::string& text, const std::vector<PreviewRule>& rules,
                      const PreviewOptions& options = {});

#endif
