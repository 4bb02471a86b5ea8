// The document's way in and out of a run: read whole into the document
// text, written whole from it. Every failure is one Czech line on the error
// channel naming the file concerned (for standard input and output, "-"),
// worded as `wording` says (FileMessages.h), after which the step returns
// false.
#ifndef PREPIS_DOCUMENT_H
#define PREPIS_DOCUMENT_H

#include <string>
#include <string_view>

#include "FileMessages.h"

struct stat;

// A step on a file that failed, and its errno (0 when unknown).
struct FileFailure {
    FileStep step = FileStep::Open;
    int error = 0;
};

class Document {
public:
    // prepis joins the lines without their line feeds; prepis-radky keeps
    // the bytes as they are.
    enum class LineFeeds { Dropped, Kept };

    // Appends `text` to outDoc without its line feeds: the lines joined as
    // LineFeeds::Dropped reads them.
    static void appendJoined(std::string& outDoc, std::string_view text);

    // Reads the document at inDocPath into outDoc (replacing what it held).
    static bool read(const std::string& inDocPath, std::string& outDoc, LineFeeds lineFeeds,
                     Wording wording = Wording::Prepis);
    // The same without a message: false with the step that failed and its
    // errno in `failure`. `opened` (when given) receives what fstat said of
    // the open file (st_mode 0 when it said nothing).
    static bool load(const std::string& inDocPath, std::string& outDoc, LineFeeds lineFeeds, FileFailure& failure,
                     struct stat* opened = nullptr);
    // The same from standard input, named "-" in messages.
    static bool readStandardInput(std::string& outDoc, LineFeeds lineFeeds, Wording wording = Wording::Prepis);

    // Replaces the document at outDocPath as a whole (AtomicFile): a failure
    // leaves the old document as it was.
    static bool write(const std::string& outDocPath, const std::string& outDoc, Wording wording = Wording::Prepis);
    // Writes outDoc to standard output as it stands, named "-" in messages.
    // The file size limit is a failed write with its message; a reader that
    // has gone (SIGPIPE) ends the process quietly, as in any pipeline.
    static bool writeStandardOutput(const std::string& outDoc, Wording wording = Wording::Prepis);
};

#endif
