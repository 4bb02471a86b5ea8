// prepis-davka's run: one set of rules, compiled once, over many documents,
// each rewritten in place or written into a folder under its own name.
//
// Workers (threads, one per core unless told) take the documents in turn;
// each reads one, runs every rule on it (the compiled rules are shared and
// never changed by a run) and writes the new text to a temporary file
// beside its target. A document the rules leave as it was is not
// rewritten. The temporary files wait in a group until it is full (or the
// list is done); then a thread of its own makes the group durable at once
// (one syncfs per file system, instead of a flush per file: measured in
// bench/durability.cpp) while the workers go on, and only then renames
// each file over its document. A crash at any moment thus leaves every
// document whole: its old text, or its new one on disk before its name
// took it. A signal that ends the process removes the waiting temporary
// files first (SignalCover.h).
//
// A document that cannot be read or written (or, in the Unicode mode, is
// not UTF-8) gets its own message and the others are still done. The rules are read and compiled before any
// document is opened, so that an invalid rule stops the run before anything
// is touched.
#ifndef PREPIS_DAVKA_BATCH_H
#define PREPIS_DAVKA_BATCH_H

#include <string>
#include <vector>

#include "Console.h"
#include "RulesModes.h"

struct BatchOptions {
    std::vector<std::string> rules;      // rules files, "-" for standard input
    RulesModes modes;                    // from the command line, for every rules file
    std::vector<std::string> documents;  // paths, none of them "-"
    std::string folder;                  // --do: where the results go; empty: in place
    std::string backupSuffix;            // --zaloha: the old text kept as PATH + suffix
    bool join = false;                   // --spojit: the lines joined as prepis joins them
    unsigned threads = 0;                // 0: one per core
};

class Batch {
public:
    // 0 when every document was done, 1 when any failed or the run could
    // not start (every failure reported).
    static int run(const BatchOptions& options, Console& console);
};

#endif
