#include "RulesFile.h"

#include <iostream>

#include "Global.h"

RulesFile::RulesFile(std::string replacementsPath, Source source)
    : replacementsPath_(std::move(replacementsPath)), source_(source) {}

bool RulesFile::open() {
    std::istream& in = source_ == Source::Path ? static_cast<std::istream&>(inFile_) : std::cin;
    in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    if (source_ == Source::Path) {
        try {
            inFile_.open(replacementsPath_);
        } catch (const std::ios_base::failure&) {
            Global::err(1) << "Chyba při otevírání souboru " << replacementsPath_
                           << ". Soubor pravděpodobně neexistuje." << std::endl;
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
        Global::err(1) << "Chyba při čtení souboru " << replacementsPath_ << std::endl;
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
        Global::err(1) << "Chyba při zavírání souboru " << replacementsPath_ << std::endl;
        return false;
    }
    return true;
}
