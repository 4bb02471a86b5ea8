// prepis-radky INPUT OUTPUT RULES...: prepis with the document's lines kept.
// Exit status 0 when OUTPUT was written, 1 after any failure, which has then
// been reported in one Czech line on standard error.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "Global.h"
#include "LineRun.h"
#include "Progress.h"
#include "RulesModes.h"

namespace {

const char* const helpStart =
    "Použití: prepis-radky VSTUP VÝSTUP PRAVIDLA...\n"
    "Přepíše dokument VSTUP pravidly ze souborů PRAVIDLA (popořadě, každý soubor\n"
    "na výsledek předchozích) a výsledek zapíše do souboru VÝSTUP, stejně jako\n"
    "program prepis. Konce řádků ale zůstanou v textu: pravidla je vidí (\\n),\n"
    "tečka je nenajde a poslední konec řádku zůstane na konci.\n"
    "\n"
    "Místo VSTUP a jednoho ze souborů PRAVIDLA lze zadat - (standardní vstup),\n"
    "místo VÝSTUP - (standardní výstup). Na terminálu ukazuje běh delší než\n"
    "sekunda, kolikáté pravidlo právě běží.\n"
    "\n";
const char* const helpEnd =
    "  --help         vypíše tuto nápovědu\n"
    "  --version      vypíše verzi\n"
    "  --             další argumenty jsou cesty, i když začínají znakem -\n"
    "\n"
    "Podrobnosti: man prepis-radky\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Help and version go through std::cout: flushed before any error line.
    Output::setStreamFlush([] { std::cout.flush(); });
    try {
        std::vector<std::string> paths;
        RulesModes modes;
        bool optionsEnd = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // A lone "-" is one character long, so it falls through to the paths as standard input
            // or output. After "--" every argument is a path, even one starting with "-".
            if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
                if (arg == "--") {
                    optionsEnd = true;
                } else if (arg == "--help") {
                    std::cout << helpStart << modeOptionsHelp(17) << helpEnd << std::flush;
                    // A failed write to standard output makes the exit status 1 even for help.
                    return std::cout ? 0 : 1;
                } else if (arg == "--version") {
                    std::cout << "prepis-radky " PREPIS_VERSION "\n" << std::flush;
                    return std::cout ? 0 : 1;
                } else if (!takeModeOption(arg, modes)) {
                    Global::err(1) << "Chyba: Neznámá volba " << arg
                                   << ". Nápovědu vypíše prepis-radky --help." << std::endl;
                    return 1;
                }
                continue;
            }
            paths.push_back(arg);
        }
        // Three paths are needed: input, output and at least one rules file.
        if (paths.size() < 3) {
            Global::err(1) << "Chyba: Některé argumenty chybí. Zadejte cestu k vstupnímu dokumentu, "
                              "cestu k výstupnímu dokumentu a cestu k souboru s regulárními výrazy. "
                              "Cesty oddělte mezerou."
                           << std::endl;
            return 1;
        }
        // Only the input and the rules files can read standard input; paths[1] is the output, so
        // its "-" means standard output and is not counted. For "- out -", the count is 1 + 1 = 2,
        // which is refused.
        int fromStandardInput = paths[0] == "-" ? 1 : 0;
        for (std::size_t i = 2; i < paths.size(); ++i) fromStandardInput += paths[i] == "-";
        if (fromStandardInput > 1) {
            Global::err(1) << "Chyba: Standardní vstup (-) lze přečíst jen jednou." << std::endl;
            return 1;
        }
        // The rules files keep their command-line order, which is the order their rules run in.
        const std::vector<std::string> rules(paths.begin() + 2, paths.end());
        // A progress line is drawn only when standard error is a terminal.
        Progress progress(Progress::terminalFor(STDERR_FILENO, std::cerr));
        return LineRun::run(paths[0], paths[1], rules, modes, progress) ? 0 : 1;
    } catch (...) {
        // Nothing may leave main; the run reports its own failures, so this is
        // only reached by something no handler foresaw.
        Global::err(1) << "Chyba: Neočekávaná vnitřní chyba, výstupní dokument nemusí být úplný."
                       << std::endl;
        return 1;
    }
}
