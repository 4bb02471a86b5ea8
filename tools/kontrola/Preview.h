// prepis-kontrola --dokument: the rules run on a document as prepis (or,
// with the line feeds kept, prepis-radky) would run them, writing nothing.
// For each rule: its line, how many replacements it makes and how long it
// takes, and its first few changes in their context.
#ifndef PREPIS_KONTROLA_PREVIEW_H
#define PREPIS_KONTROLA_PREVIEW_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "RulesReader.h"

struct PreviewRule {
    Rule rule;          // a rule whose pattern compiles
    std::string path;   // its rules file, as given
};

struct PreviewTotals {
    std::size_t replacements = 0;
    double milliseconds = 0;
};

// Rewrites `text` with each rule in turn and reports on `out`.
PreviewTotals preview(std::ostream& out, std::string& text, const std::vector<PreviewRule>& rules);

#endif
