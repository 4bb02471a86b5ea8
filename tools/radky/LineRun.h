// prepis-radky's run: prepis's steps with the document's line feeds kept,
// several rules files applied in order, and "-" for standard input or
// output. Messages and the safety of the output are those of prepis.
#ifndef PREPIS_RADKY_LINERUN_H
#define PREPIS_RADKY_LINERUN_H

#include <string>
#include <vector>

#include "Progress.h"
#include "RulesModes.h"

class LineRun {
public:
    // True when the output has been written. "-" as inDocPath or as one of
    // replacementsPaths reads standard input (the caller sees that it is read
    // once at most); "-" as outDocPath writes standard output. `optionModes`
    // (from the command line) apply to every rules file, each file's
    // directives to its own rules; a directive word that names no mode
    // stops the run before anything is written.
    static bool run(const std::string& inDocPath, const std::string& outDocPath,
                    const std::vector<std::string>& replacementsPaths, const RulesModes& optionModes,
                    Progress& progress);
};

#endif
