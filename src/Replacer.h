// The replacement run: read the input document into one text with its line
// feeds taken out, rewrite that text with each rule of the replacements file
// in turn, write the result. Every failure is one Czech line on the error
// channel naming the file concerned, and the run then returns false at once;
// the output document is only touched once both input files have been read.
//
// The steps (Document::read, applyRules, Document::write) are shared with
// prepis-radky, which runs them with the line feeds kept.
#ifndef PREPIS_REPLACER_H
#define PREPIS_REPLACER_H

#include <string>

class Replacer {
public:
    Replacer();
    Replacer(const Replacer& orig);
    virtual ~Replacer();
    Replacer& operator=(const Replacer& rhs);

    // True when the output document has been written and closed.
    static bool replace(std::string inDocPath, std::string outDocPath, std::string replacementsPath);

    // The rule phase: each rule of the file at replacementsPath is applied to
    // outDoc as soon as its replacement line is read. False after a failure
    // (the file, or an invalid pattern), which has been reported.
    static bool applyRules(const std::string& replacementsPath, std::string& outDoc);
};

#endif
