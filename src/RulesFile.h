// A rules file as a run reads it: opened, taken rule by rule, closed. Each
// failure is one Czech line on the error channel naming the file, after
// which the run is expected to stop. The file is read through its
// descriptor, without a stream.
#ifndef PREPIS_RULESFILE_H
#define PREPIS_RULESFILE_H

#include <memory>
#include <string>
#include <vector>

#include "FileMessages.h"
#include "RulesReader.h"

class RulesFile {
public:
    enum class Source { Path, StandardInput };
    enum class Next { Rule, End, Failed };

    // With Source::StandardInput the rules come from standard input and
    // replacementsPath ("-") only names it in messages, which are worded as
    // `wording` says.
    explicit RulesFile(std::string replacementsPath, Source source = Source::Path,
                       Wording wording = Wording::Prepis);
    ~RulesFile();
    RulesFile(const RulesFile&) = delete;
    RulesFile& operator=(const RulesFile&) = delete;

    bool open();
    // The next rule; End at the end of the file, Failed after a read error.
    Next next(Rule& rule);
    bool close();

    const std::string& path() const { return replacementsPath_; }
    // The directive lines at the file's top read so far (RulesReader); valid
    // after open().
    const std::vector<DirectiveLine>& directives() const { return reader_->directives(); }

private:
    std::string replacementsPath_;
    Source source_;
    Wording wording_;
    int fd_ = -1;  // opened here (Source::Path), or standard input
    std::unique_ptr<RulesReader> reader_;
};

#endif
