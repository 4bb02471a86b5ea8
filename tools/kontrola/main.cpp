// prepis-kontrola RULES... [--dokument INPUT [--radky] [--html REPORT]]:
// checks rules files for invalid patterns and for the traps that make prepis
// damage a text without a word, and with a document previews what each rule
// does to it, as text and, with --html, as a page to look at. Writes nothing
// but that page. Exit status 0 when no error was found, 1 otherwise.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "ChangeMap.h"
#include "Checker.h"
#include "Document.h"
#include "FileMessages.h"
#include "Global.h"
#include "HtmlReport.h"
#include "Plans.h"
#include "Preview.h"
#include "RulesModes.h"
#include "Wording.h"

namespace {

// The help is printed in two halves, with the text of modeOptionsHelp(20) placed between them.
const char* const helpStart =
    "Použití: prepis-kontrola PRAVIDLA... [--plan] [--dokument VSTUP [--radky] [--html ZPRÁVA]]\n"
    "Zkontroluje soubory s pravidly pro prepis a prepis-radky: vypíše každý\n"
    "neplatný vzor (chyba) a varuje před pastmi, které text tiše poškodí\n"
    "(soubor v jiném kódování než UTF-8, znak s diakritikou v [...], \\1\n"
    "v náhradě, prázdný řádek místo náhrady, vzor bez náhrady, BOM, vzor, který\n"
    "najde prázdný text, odkaz na chybějící skupinu, zpětný odkaz, opakované\n"
    "pravidlo, prázdný soubor); opakování opakování (a**) vysvětlí poznámkou.\n"
    "Řádky #!prepis na začátku souboru přečte jako prepis-radky. Nezapisuje nic\n"
    "kromě stránky, o kterou požádá --html.\n"
    "\n"
    "  --dokument VSTUP  náhled: pravidla proběhnou na dokumentu VSTUP jako\n"
    "                    v programu prepis a u každého se vypíše počet náhrad,\n"
    "                    doba běhu a první změny (…před[staré → nové]po…;\n"
    "                    ⍽ je nezlomitelná mezera); varuje, když pravidlo\n"
    "                    rozdělí znak UTF-8\n"
    "  --radky           náhled s konci řádků v textu, jako v prepis-radky\n"
    "                    (platí i řádky #!prepis a volba -e)\n"
    "  --html ZPRÁVA     k náhledu zapíše stránku ZPRÁVA: výsledek se změnami\n"
    "                    podbarvenými barvou pravidla a tabulku pravidel\n"
    "  --plan            u každého platného pravidla vypíše, jak se bude\n"
    "                    hledat (stroj, který odpovídá, a co hledá)\n";
const char* const helpEnd =
    "  --help            vypíše tuto nápovědu\n"
    "  --version         vypíše verzi\n"
    "  --                další argumenty jsou soubory, i když začínají znakem -\n"
    "\n"
    "Místo jednoho souboru lze zadat - (standardní vstup). Na terminálu jsou\n"
    "staré a nové texty náhledu barevné (ne s proměnnou prostředí NO_COLOR).\n"
    "Návratový kód je 0, když se nenašla žádná chyba (varování nevadí), jinak 1.\n"
    "Podrobnosti: man prepis-kontrola\n";

// Standard output for std::cout, keeping the reason of the first failed
// write (a stream keeps none), so that the report can name it.
class StandardOutput : public std::streambuf {
public:
    // The whole 64 KiB buffer is the put area; overflow and sync empty it through drain.
    StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
    // Zero until a write fails, then the errno of that first failure.
    int error() const { return error_; }

protected:
    // Called when the put area is full: after draining, the pending character goes into the
    // emptied buffer; returning eof makes the stream fail.
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        // An eof argument only asks for a drain, so nothing is stored.
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    // A flush of std::cout arrives here; -1 sets the stream's failure state.
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const char* p = pbase();
        // Once an error is recorded nothing more is written, so later drains keep failing and the
        // first errno is kept.
        while (error_ == 0 && p < pptr()) {
            const ssize_t put = ::write(STDOUT_FILENO, p, static_cast<std::size_t>(pptr() - p));
            // A write interrupted by a signal before any byte is written is retried.
            if (put < 0 && errno == EINTR) continue;
            // A write of zero bytes would loop forever, so it is taken as EIO; a partial write
            // moves p on and the rest is written next.
            if (put <= 0) error_ = put == 0 ? EIO : errno;
            else p += put;
        }
        // The buffer is reset even after a failure, and its unwritten bytes are dropped.
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

    char buffer_[1 << 16];
    int error_ = 0;
};

// "-" reads standard input; any other path is read as a file, with line feeds kept or dropped as
// asked.
bool readWhole(const std::string& path, std::string& bytes, Document::LineFeeds lineFeeds) {
    return path == "-" ? Document::readStandardInput(bytes, lineFeeds, Wording::Explained)
                       : Document::read(path, bytes, lineFeeds, Wording::Explained);
}

// Writes the error with a pointer to --help and gives exit status 1 for main to return.
int usageError(const std::string& what) {
    Global::err(1) << "Chyba: " << what << " Nápovědu vypíše prepis-kontrola --help." << std::endl;
    return 1;
}

// Whether the two paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
    // Same device and inode means one file even through different paths or links; a path that does
    // not exist yet never matches.
    struct stat sa;
    struct stat sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Old and new text in colour: on a terminal, unless NO_COLOR is set.
bool colourWanted() { return ::isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr; }

// One rules file that was read, with its valid rules and the modes it declares.
struct CheckedFile {
    std::string path;
    std::vector<Rule> rules;  // valid, as written
    RulesModes modes;
};

}  // namespace

// Parses the options, checks each rules file and prints its findings, then prints search plans if
// asked and previews the document, writing the HTML page last.
int main(int argc, char* argv[]) {
    // Its report goes through std::cout: flushed before any error line, as
    // std::cerr flushed it.
    Output::setStreamFlush([] { std::cout.flush(); });
    // Past the file size limit (ulimit -f) a write fails with EFBIG and the
    // report says so, instead of the process dying without a word. The
    // page (--html) is written through a file of its own, which covers the
    // signal while it writes.
    ::signal(SIGXFSZ, SIG_IGN);
    StandardOutput standardOutput;
    std::streambuf* const previous = std::cout.rdbuf(&standardOutput);
    // Restore is declared after standardOutput, so it is destroyed first: on every return
    // std::cout is flushed and gets its previous buffer back while standardOutput still exists.
    struct Restore {
        std::streambuf* previous;
        ~Restore() {
            std::cout.flush();
            std::cout.rdbuf(previous);
        }
    } restore{previous};
    try {
        std::vector<std::string> rulesPaths;
        std::string documentPath;
        std::string htmlPath;
        bool haveDocument = false;
        bool haveHtml = false;
        bool keepLineFeeds = false;
        bool plans = false;
        bool optionsEnd = false;
        RulesModes optionModes;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Everything after "--", a lone "-", an empty argument and anything not starting with
            // '-' is a rules file.
            if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
                rulesPaths.push_back(arg);
            } else if (arg == "--") {
                optionsEnd = true;
            } else if (arg == "--help") {
                std::cout << helpStart << modeOptionsHelp(20) << helpEnd << std::flush;
                // Exit status 1 when the help could not be written.
                return std::cout ? 0 : 1;
            } else if (arg == "--version") {
                std::cout << "prepis-kontrola " PREPIS_VERSION "\n" << std::flush;
                return std::cout ? 0 : 1;
            } else if (arg == "--radky") {
                keepLineFeeds = true;
            } else if (arg == "--plan") {
                plans = true;
            } else if (arg == "--dokument" || arg.rfind("--dokument=", 0) == 0) {
                // Both "--dokument PATH" and "--dokument=PATH" are taken; a later one replaces an
                // earlier one, and "--html" is read the same way.
                if (arg == "--dokument") {
                    if (i + 1 >= argc) return usageError("Za volbou --dokument chybí cesta k dokumentu.");
                    documentPath = argv[++i];
                } else {
                    documentPath = arg.substr(std::string("--dokument=").size());
                }
                haveDocument = true;
            } else if (arg == "--html" || arg.rfind("--html=", 0) == 0) {
                if (arg == "--html") {
                    if (i + 1 >= argc) return usageError("Za volbou --html chybí cesta ke zprávě.");
                    htmlPath = argv[++i];
                } else {
                    htmlPath = arg.substr(std::string("--html=").size());
                }
                haveHtml = true;
            } else if (!takeModeOption(arg, optionModes)) {
                // Anything else must be a mode option, collected into optionModes and passed to
                // the check of every rules file.
                return usageError("Neznámá volba " + arg + ".");
            }
        }
        if (rulesPaths.empty()) return usageError("Zadejte aspoň jeden soubor s pravidly.");
        if (haveHtml && !haveDocument) return usageError("Volba --html patří k náhledu: zadejte i --dokument.");
        // The page needs a real file: neither an empty path nor standard output.
        if (haveHtml && (htmlPath.empty() || htmlPath == "-")) {
            return usageError("Za volbou --html zadejte cestu k souboru se zprávou.");
        }
        // Standard input can feed only one input: "-" as a rules file together with "--dokument -"
        // counts 2 and is refused.
        int fromStandardInput = haveDocument && documentPath == "-" ? 1 : 0;
        for (const std::string& path : rulesPaths) fromStandardInput += path == "-";
        if (fromStandardInput > 1) {
            Global::err(1) << "Chyba: Standardní vstup (-) lze přečíst jen jednou." << std::endl;
            return 1;
        }
        if (haveHtml) {
            // The report replaces the file it names: never a file being read.
            std::vector<std::string> inputs = rulesPaths;
            // The document joins the rules files; "-" is skipped, since it names no file.
            inputs.push_back(documentPath);
            for (const std::string& input : inputs) {
                if (input != "-" && sameFile(htmlPath, input)) {
                    Global::err(1) << "Chyba: Zpráva " << htmlPath << " by přepsala soubor " << input
                                   << ", který se čte; zvolte jiný název." << std::endl;
                    return 1;
                }
            }
        }

        // failed is set by unreadable files and by files with errors; warnings and notes leave the
        // status at 0.
        bool failed = false;
        std::vector<CheckedFile> files;
        std::vector<std::string> findingLines;
        for (const std::string& path : rulesPaths) {
            std::string bytes;
            // Rules files are always read with their line feeds kept; an unreadable file is
            // skipped but still fails the run.
            if (!readWhole(path, bytes, Document::LineFeeds::Kept)) {
                failed = true;
                continue;
            }
            CheckedRules checked = checkRules(bytes, path, optionModes);
            std::size_t errors = 0;
            std::size_t warnings = 0;
            std::size_t notes = 0;
            for (const Finding& f : checked.findings) {
                const char* kind = f.kind == Finding::Kind::Error     ? "chyba: "
                                   : f.kind == Finding::Kind::Warning ? "varování: "
                                                                      : "poznámka: ";
                (f.kind == Finding::Kind::Error ? errors : f.kind == Finding::Kind::Warning ? warnings : notes) += 1;
                // Path and text pass through shown, so no control byte reaches the terminal; the
                // same line is kept for the HTML page.
                const std::string line = shown(path) + ":" + std::to_string(f.line) + ": " + kind + shown(f.text);
                std::cout << line << '\n';
                findingLines.push_back(line);
            }
            std::cout << shown(path) << ": " << counted(checked.ruleCount, "pravidlo", "pravidla", "pravidel") << ", "
                      << counted(errors, "chyba", "chyby", "chyb") << ", "
                      << counted(warnings, "varování", "varování", "varování");
            if (notes > 0) std::cout << ", " << counted(notes, "poznámka", "poznámky", "poznámek");
            std::cout << '\n';
            if (errors > 0) failed = true;
            // Only the valid rules go on to the plans and the preview, together with the file's
            // modes.
            files.push_back({path, std::move(checked.validRules), checked.modes});
        }

        if (plans) {
            // A plan depends on the pattern and on the Unicode mode.
            std::vector<PreviewRule> planned;
            for (const CheckedFile& file : files) {
                for (const Rule& rule : file.rules) {
                    planned.push_back({rule, file.path});
                    // The modes are applied to the copy; the rule stored in files stays as
                    // written.
                    applyModes(planned.back().rule, file.modes);
                }
            }
            std::cout << "\nJak se pravidla hledají:\n";
            printPlans(std::cout, planned);
        }

        if (haveDocument) {
            std::string text;
            const auto lineFeeds = keepLineFeeds ? Document::LineFeeds::Kept : Document::LineFeeds::Dropped;
            // Everything printed so far is written out before the document is read.
            std::cout << std::flush;
            // An unreadable document ends the run with 1, whatever the check of the rules found.
            if (!readWhole(documentPath, text, lineFeeds)) return 1;

            // With the lines kept the rules run as prepis-radky runs them,
            // their files' modes applied; prepis knows no modes.
            std::vector<PreviewRule> previewRules;
            std::vector<std::string> written;
            bool modesIgnored = false;
            for (const CheckedFile& file : files) {
                for (const Rule& rule : file.rules) {
                    PreviewRule p{rule, file.path};
                    if (keepLineFeeds) {
                        applyModes(p.rule, file.modes);
                    } else {
                        p.rule.unicode = false;  // prepis matches bytes
                        // Modes are ignored here, and a single notice below says so.
                        if (file.modes.any()) modesIgnored = true;
                    }
                    // written keeps each replacement as the file has it, before applyModes, for
                    // the rules listed in the page.
                    written.push_back(rule.replacement);
                    previewRules.push_back(std::move(p));
                }
            }
            std::cout << "\nNáhled na dokumentu " << shown(documentPath) << " ("
                      << (keepLineFeeds ? "konce řádků zůstávají v textu, jako v prepis-radky"
                                        : "řádky spojené bez konců řádků, jako v prepis")
                      << "), nic se nezapisuje:\n";
            if (modesIgnored) {
                std::cout << "(Řádky #!prepis a volby režimů (-e, -u) platí jen v prepis-radky, tedy v náhledu s --radky.)\n";
            }
            // changes outlives preview so that the page can read it afterwards; without --html the
            // preview gets no ChangeMap.
            ChangeMap changes;
            PreviewOptions options;
            options.colour = colourWanted();
            options.lines = keepLineFeeds;
            if (haveHtml) options.changes = &changes;
            // preview rewrites text in place, so afterwards text holds the result of every rule.
            const PreviewTotals totals = preview(std::cout, text, previewRules, options);
            std::cout << "Celkem: " << counted(totals.replacements, "náhrada", "náhrady", "náhrad") << ", "
                      << milliseconds(totals.milliseconds) << '\n';

            if (haveHtml) {
                Report report;
                report.documentPath = documentPath;
                report.linesKept = keepLineFeeds;
                // text moves into the report and is not used again.
                report.text = std::move(text);
                report.changes = &changes;
                report.findings = std::move(findingLines);
                // The report keeps pointers to changes, totals and previewRules, which all outlive
                // renderReport.
                report.totals = &totals;
                for (std::size_t i = 0; i < previewRules.size(); ++i) {
                    // Entries line up by index: previewRules, written and totals.rules hold one
                    // entry per rule in the same order.
                    report.rules.push_back({&previewRules[i], written[i], &totals.rules[i]});
                }
                const std::string page = renderReport(report);
                // The terminal report is written out before the page is written.
                std::cout << std::flush;
                if (!Document::write(htmlPath, page)) return 1;
                std::cout << "Zpráva: " << htmlPath << '\n';
            }
        }
        std::cout << std::flush;
        // A failed write anywhere in the report leaves std::cout failed; the reason kept by
        // StandardOutput is named, and the status is 1 even when the rules had no error.
        if (!std::cout) {
            reportFileFailure(Wording::Explained, FileStep::Write, "-", standardOutput.error());
            return 1;
        }
        return failed ? 1 : 0;
    } catch (const std::bad_alloc&) {
        // Out of memory: what the report had buffered is written out before the error line.
        std::cout << std::flush;
        Global::err(1) << "Chyba: Nedostatek paměti." << std::endl;
        return 1;
    } catch (...) {
        // Any other exception ends with status 1 and a general message.
        Global::err(1) << "Chyba: Neočekávaná vnitřní chyba." << std::endl;
        return 1;
    }
}
