// prepis-kontrola RULES... [--dokument INPUT]: checks rules files for
// invalid patterns and for the traps that make prepis damage a text without
// a word, and with a document previews what each rule does to it. Writes
// nothing. Exit status 0 when no error was found, 1 otherwise.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "Checker.h"
#include "Document.h"
#include "FileMessages.h"
#include "Global.h"
#include "Plans.h"
#include "Preview.h"
#include "Wording.h"

namespace {

const char* const help =
    "Použití: prepis-kontrola PRAVIDLA... [--dokument VSTUP] [--radky] [--plan]\n"
    "Zkontroluje soubory s pravidly pro prepis a prepis-radky: vypíše každý\n"
    "neplatný vzor (chyba) a varuje před pastmi, které text tiše poškodí\n"
    "(znak s diakritikou v [...], \\1 v náhradě, prázdný řádek místo náhrady,\n"
    "vzor bez náhrady, BOM, vzor, který najde prázdný text, odkaz na chybějící\n"
    "skupinu, zpětný odkaz, opakované pravidlo). Nic nezapisuje.\n"
    "\n"
    "  --dokument VSTUP  náhled: pravidla proběhnou na dokumentu VSTUP jako\n"
    "                    v programu prepis a u každého se vypíše počet náhrad,\n"
    "                    doba běhu a první změny (…před[staré → nové]po…;\n"
    "                    ⍽ je nezlomitelná mezera)\n"
    "  --radky           náhled s konci řádků v textu, jako v prepis-radky\n"
    "  --plan            u každého platného pravidla vypíše, jak se bude\n"
    "                    hledat (stroj, který odpovídá, a co hledá)\n"
    "  --help            vypíše tuto nápovědu\n"
    "  --version         vypíše verzi\n"
    "  --                další argumenty jsou soubory, i když začínají znakem -\n"
    "\n"
    "Místo jednoho souboru lze zadat - (standardní vstup).\n"
    "Návratový kód je 0, když se nenašla žádná chyba (varování nevadí), jinak 1.\n"
    "Podrobnosti: man prepis-kontrola\n";

// Standard output for std::cout, keeping the reason of the first failed
// write (a stream keeps none), so that the report can name it.
class StandardOutput : public std::streambuf {
public:
    StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const char* p = pbase();
        while (error_ == 0 && p < pptr()) {
            const ssize_t put = ::write(STDOUT_FILENO, p, static_cast<std::size_t>(pptr() - p));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) error_ = put == 0 ? EIO : errno;
            else p += put;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

    char buffer_[1 << 16];
    int error_ = 0;
};

bool readWhole(const std::string& path, std::string& bytes, Document::LineFeeds lineFeeds) {
    return path == "-" ? Document::readStandardInput(bytes, lineFeeds, Wording::Explained)
                       : Document::read(path, bytes, lineFeeds, Wording::Explained);
}

int usageError(const std::string& what) {
    Global::err(1) << "Chyba: " << what << " Nápovědu vypíše prepis-kontrola --help." << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Past the file size limit (ulimit -f) a write fails with EFBIG and the
    // report says so, instead of the process dying without a word. This
    // program makes no file, so nothing needs the signal.
    ::signal(SIGXFSZ, SIG_IGN);
    StandardOutput standardOutput;
    std::streambuf* const previous = std::cout.rdbuf(&standardOutput);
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
        bool haveDocument = false;
        bool keepLineFeeds = false;
        bool plans = false;
        bool optionsEnd = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
                rulesPaths.push_back(arg);
            } else if (arg == "--") {
                optionsEnd = true;
            } else if (arg == "--help") {
                std::cout << help << std::flush;
                return std::cout ? 0 : 1;
            } else if (arg == "--version") {
                std::cout << "prepis-kontrola " PREPIS_VERSION "\n" << std::flush;
                return std::cout ? 0 : 1;
            } else if (arg == "--radky") {
                keepLineFeeds = true;
            } else if (arg == "--plan") {
                plans = true;
            } else if (arg == "--dokument" || arg.rfind("--dokument=", 0) == 0) {
                if (arg == "--dokument") {
                    if (i + 1 >= argc) return usageError("Za volbou --dokument chybí cesta k dokumentu.");
                    documentPath = argv[++i];
                } else {
                    documentPath = arg.substr(std::string("--dokument=").size());
                }
                haveDocument = true;
            } else {
                return usageError("Neznámá volba " + arg + ".");
            }
        }
        if (rulesPaths.empty()) return usageError("Zadejte aspoň jeden soubor s pravidly.");
        int fromStandardInput = haveDocument && documentPath == "-" ? 1 : 0;
        for (const std::string& path : rulesPaths) fromStandardInput += path == "-";
        if (fromStandardInput > 1) {
            Global::err(1) << "Chyba: Standardní vstup (-) lze přečíst jen jednou." << std::endl;
            return 1;
        }

        bool failed = false;
        std::vector<PreviewRule> previewRules;
        for (const std::string& path : rulesPaths) {
            std::string bytes;
            if (!readWhole(path, bytes, Document::LineFeeds::Kept)) {
                failed = true;
                continue;
            }
            const CheckedRules checked = checkRules(bytes);
            std::size_t errors = 0;
            std::size_t warnings = 0;
            for (const Finding& f : checked.findings) {
                const bool error = f.kind == Finding::Kind::Error;
                (error ? errors : warnings) += 1;
                std::cout << shown(path) << ':' << f.line << ": " << (error ? "chyba: " : "varování: ")
                          << shown(f.text) << '\n';
            }
            std::cout << shown(path) << ": " << counted(checked.ruleCount, "pravidlo", "pravidla", "pravidel")
                      << ", " << counted(errors, "chyba", "chyby", "chyb") << ", "
                      << counted(warnings, "varování", "varování", "varování") << '\n';
            if (errors > 0) failed = true;
            for (const Rule& rule : checked.validRules) previewRules.push_back({rule, path});
        }

        if (plans) {
            std::cout << "\nJak se pravidla hledají:\n";
            printPlans(std::cout, previewRules);
        }

        if (haveDocument) {
            std::string text;
            const auto lineFeeds = keepLineFeeds ? Document::LineFeeds::Kept : Document::LineFeeds::Dropped;
            std::cout << std::flush;
            if (!readWhole(documentPath, text, lineFeeds)) return 1;
            std::cout << "\nNáhled na dokumentu " << shown(documentPath) << " ("
                      << (keepLineFeeds ? "konce řádků zůstávají v textu, jako v prepis-radky"
                                        : "řádky spojené bez konců řádků, jako v prepis")
                      << "), nic se nezapisuje:\n";
            const PreviewTotals totals = preview(std::cout, text, previewRules);
            std::cout << "Celkem: " << counted(totals.replacements, "náhrada", "náhrady", "náhrad") << ", "
                      << milliseconds(totals.milliseconds) << '\n';
        }
        std::cout << std::flush;
        if (!std::cout) {
            reportFileFailure(Wording::Explained, FileStep::Write, "-", standardOutput.error());
            return 1;
        }
        return failed ? 1 : 0;
    } catch (const std::bad_alloc&) {
        std::cout << std::flush;
        Global::err(1) << "Chyba: Nedostatek paměti." << std::endl;
        return 1;
    } catch (...) {
        Global::err(1) << "Chyba: Neočekávaná vnitřní chyba." << std::endl;
        return 1;
    }
}
