// The preview as one self-contained HTML page (no scripts, no files beside
// it): the document after all the rules with every change marked in its
// rule's colour (the rule and the old text on hover), a table of the rules
// with their counts and times and links to their changes, and the checker's
// findings. Every byte of the document is shown: those that are no UTF-8,
// and control bytes other than line feed, tab and carriage return, as \xNN.
#ifndef PREPIS_KONTROLA_HTMLREPORT_H
#define PREPIS_KONTROLA_HTMLREPORT_H

#include <string>
#include <vector>

#include "ChangeMap.h"
#include "Preview.h"

struct ReportRule {
    const PreviewRule* rule;   // as it ran
    std::string replacement;   // as written in the file
    const RuleOutcome* outcome;
};

struct Report {
    std::string documentPath;
    bool linesKept = false;
    std::string text;                   // the document after all the rules
    const ChangeMap* changes = nullptr;
    std::vector<ReportRule> rules;
    std::vector<std::string> findings;  // the checker's lines, as printed
    const PreviewTotals* totals = nullptr;
};

std::string renderReport(const Report& report);

#endif
