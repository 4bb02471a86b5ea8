// The one line a run writes when a step on a file fails.
//
// prepis's messages are fixed, byte for byte: a literal, the path as given,
// and for the open message a second literal; no reason, and a refused
// rename or flush is the close message. The companions (prepis-radky,
// prepis-kontrola) say the same things their own way: the path in Czech
// quotes with its control bytes escaped (a file name cannot move the
// cursor), "-" as the standard stream it stands for, and the reason, taken
// from the error number, in Czech.
#ifndef PREPIS_FILEMESSAGES_H
#define PREPIS_FILEMESSAGES_H

#include <string>
#include <string_view>

enum class Wording { Prepis, Explained };

enum class FileStep {
    Open,     // a file to be read
    Read,
    Close,    // a file that was read
    Create,   // the output document: made, or found writable
    Write,
    Flush,    // the output's text made durable, its attributes given
    Replace,  // the output's new file put in the document's place
};

// Writes the message to the error channel. `path` "-" is the standard input
// (Open, Read, Close) or output (the rest) for the Explained wording; error
// is an errno value, 0 when none is known; `note`, for the Explained wording
// only, follows the reason.
void reportFileFailure(Wording wording, FileStep step, const std::string& path, int error,
                       const std::string& note = {});

// The companions' line (without its line feed), for a caller that writes
// it its own way: "Chyba: Soubor „x“ nelze přečíst: je to složka."
std::string explainedFailure(FileStep step, const std::string& path, int error, const std::string& note = {});

// The Czech reason for an errno value at `step` ("přístup odepřen").
std::string czechReason(int error, FileStep step);

// `path` as the companions print it: in „“ quotes, every C0 and C1 control
// byte and every byte that is no UTF-8 as \xNN.
std::string quotedPath(std::string_view path);

#endif
