// prepis INPUT OUTPUT RULES: rewrites INPUT with the rules of RULES and writes
// OUTPUT. Exit status 0 when OUTPUT was written, 1 after any failure, which
// has then been reported in one Czech line on standard error.
#include <exception>
#include <ostream>
#include <string>

#include "Global.h"
#include "Replacer.h"

int main(int argc, char* argv[]) {
    try {
        if (argc < 4 || argv[1] == nullptr || argv[2] == nullptr || argv[3] == nullptr) {
            Global::err(1) << "Chyba: Některé argumenty chybí. Zadejte cestu k vstupnímu dokumentu, "
                              "cestu k výstupnímu dokumentu a cestu k souboru s regulárními výrazy. "
                              "Cesty oddělte mezerou."
                           << std::endl;
            return 1;
        }
        const bool success = Replacer::replace(argv[1], argv[2], argv[3]);
        return success ? 0 : 1;
    } catch (...) {
        // Nothing may leave main; the run reports its own failures, so this is
        // only reached by something no handler foresaw.
        Global::err(1) << "Chyba: Neočekávaná vnitřní chyba, výstupní dokument nemusí být úplný."
                       << std::endl;
        return 1;
    }
}
