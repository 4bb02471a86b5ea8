/*
 * Wraps a rules file's descriptor in a RulesReader and turns each failure to open, read or close
 * it into one report through reportFileFailure, worded as wording_ says. open() must come first,
 * since it sets fd_ and creates reader_, which next() and directives() then use. Standard input is
 * read the same way but never closed here.
 */
#include "RulesFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

RulesFile::RulesFile(std::string replacementsPath, Source source, Wording wording)
    : replacementsPath_(std::move(replacementsPath)), source_(source), wording_(wording) {}

RulesFile::~RulesFile() {
    if (source_ == Source::Path && fd_ >= 0) ::close(fd_);
}

bool RulesFile::open() {
    if (source_ == Source::Path) {
        fd_ = ::open(replacementsPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            reportFileFailure(wording_, FileStep::Open, replacementsPath_, errno);
            return false;
        }
    } else {
        fd_ = STDIN_FILENO;
    }
    reader_ = std::make_unique<RulesReader>(fd_);
    return true;
}

RulesFile::Next RulesFile::next(Rule& rule) {
    try {
        return reader_->next(rule) ? Next::Rule : Next::End;
    } catch (const RulesReader::ReadError& failure) {
        reportFileFailure(wording_, FileStep::Read, replacementsPath_, failure.error);
        return Next::Failed;
    }
}

bool RulesFile::close() {
    if (source_ != Source::Path) return true;
    const int fd = fd_;
    // fd_ is cleared before the call, so the destructor cannot close the descriptor a second time,
    // whether close() succeeds or fails.
    fd_ = -1;
    // Linux releases the descriptor even when close() reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) {
        reportFileFailure(wording_, FileStep::Close, replacementsPath_, errno);
        return false;
    }
    return true;
}
