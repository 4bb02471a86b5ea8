#include "RulesFile.h"

#include <cerrno>
#include <iostream>

RulesFile::RulesFile(std::string replacementsPath, Source source, Wording wording)
    : replacementsPath_(std::move(replacementsPath)), source_(source), wording_(wording) {}

bool RulesFile::open() {
    std::istream& in = source_ == Source::Path ? static_cast<std::istream&>(inFile_) : std::cin;
    in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    if (source_ == Source::Path) {
        try {
            inFile_.open(replacementsPath_);
        } catch (const std::ios_base::failure&) {
            // The stream keeps no reason; errno is still the failed open's.
            reportFileFailure(wording_, FileStep::Open, replacementsPath_, errno);
            return false;
        }
    }
    // From here a read error throws and the end of the file does not
    // (RulesReader tells them apart): the first exception a process throws
    // costs as much as rewriting a small document.
    in.exceptions(std::ios::badbit);
    reader_ = std::make_unique<RulesReader>(in);
    return true;
}

RulesFile::Next RulesFile::next(Rule& rule) {
    try {
        return reader_->next(rule) ? Next::Rule : Next::End;
    } catch (const std::ios_base::failure&) {
        reportFileFailure(wording_, FileStep::Read, replacementsPath_, errno);
        return Next::Failed;
    }
}

bool RulesFile::close() {
    if (source_ != Source::Path) return true;
    try {
        inFile_.clear();
        inFile_.exceptions(std::ios::failbit | std::ios::badbit);
        inFile_.close();
    } catch (const std::ios_base::failure&) {
        reportFileFailure(wording_, FileStep::Close, replacementsPath_, errno);
        return false;
    }
    return true;
}
