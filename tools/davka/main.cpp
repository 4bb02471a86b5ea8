// prepis-davka [volby] -p PRAVIDLA [-p PRAVIDLA]... DOKUMENT...: one set of
// rules over many documents, each rewritten in place (or written into a
// folder), the lines kept unless told. Exit status 0 when every document was
// done, 1 otherwise; every failure is one Czech line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "Console.h"
#include "FileMessages.h"
#include "RulesModes.h"

namespace {

// The help is split in two so that the mode options' lines, made by modeOptionsHelp, go between
// these and the ones below.
const char* const helpStart =
    "Použití: prepis-davka [VOLBY] -p PRAVIDLA [-p PRAVIDLA]... DOKUMENT...\n"
    "Přepíše každý DOKUMENT pravidly ze souborů PRAVIDLA (popořadě, každý soubor\n"
    "na výsledek předchozích), přímo na místě: dokument má vždy buď starý, nebo\n"
    "celý nový text, i po pádu systému. Pravidla se načtou a přeloží jednou a\n"
    "dokumenty zpracuje tolik vláken, kolik je jader. Dokument, který pravidla\n"
    "nezmění, se nepřepisuje. Konce řádků zůstanou v textu jako v prepis-radky.\n"
    "\n"
    "  -p, --pravidla PRAVIDLA  soubor s pravidly (lze zadat vícekrát;\n"
    "                           - je standardní vstup)\n"
    "  --do SLOŽKA              výsledky zapíše do SLOŽKA pod jmény dokumentů;\n"
    "                           dokumenty samy zůstanou beze změny\n"
    "  --spojit                 spojí řádky bez jejich konců, jako prepis (se\n"
    "                           stejnými pravidly dá stejný výsledek jako prepis)\n"
    "  --zaloha PŘÍPONA         starý text každého změněného dokumentu ponechá\n"
    "                           vedle něj pod jménem DOKUMENTPŘÍPONA (.bak)\n"
    "  --seznam SEZNAM          vezme cesty k dokumentům také ze souboru SEZNAM,\n"
    "                           jednu na řádek (- je standardní vstup)\n"
    "  -0, --nul                cesty v seznamu jsou oddělené bajtem NUL (find\n"
    "                           -print0)\n"
    "  -j, --vlakna N           počet vláken (výchozí: jedno na jádro)\n";
const char* const helpEnd =
    "  --help                   vypíše tuto nápovědu\n"
    "  --version                vypíše verzi\n"
    "  --                       další argumenty jsou dokumenty, i když začínají\n"
    "                           znakem -\n"
    "\n"
    "Dokument, který nelze přečíst nebo zapsat, ohlásí řádkem na standardní\n"
    "chybový výstup a pokračuje dalšími; návratový kód je pak 1. Neplatné\n"
    "pravidlo zastaví běh dřív, než se dotkne prvního dokumentu. Na terminálu\n"
    "ukazuje průběh a na konci počty dokumentů.\n"
    "\n"
    "  find dokumenty -name '*.txt' -print0 | prepis-davka -0 --seznam - -p PRAVIDLA\n"
    "\n"
    "Podrobnosti: man prepis-davka\n";

// Written straight to standard error with no Console, because usage errors come before any
// progress line could be shown. A failed write is ignored.
int usageError(const std::string& line) {
    const std::string text = "Chyba: " + line + " Nápovědu vypíše prepis-davka --help.\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());
    return 1;
}

// Writes the whole text, retrying after signals. It returns false on any other failure, and --help
// and --version then exit with 1.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The names of a list, one a line or NUL-separated; empty ones skipped.
bool readList(const std::string& path, bool nul, std::vector<std::string>& documents, Console& console) {
    // Standard input is read but never closed, here or on the error paths below.
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        console.message(explainedFailure(FileStep::Open, path, errno));
        return false;
    }
    std::string all;
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            if (fd != STDIN_FILENO) ::close(fd);
            console.message(explainedFailure(FileStep::Read, path, error));
            return false;
        }
        if (got == 0) break;
        all.append(block, static_cast<std::size_t>(got));
    }
    if (fd != STDIN_FILENO) ::close(fd);
    const char separator = nul ? '\0' : '\n';
    // Empty names are skipped, so "a\n\nb\n" gives "a" and "b", and a trailing separator adds
    // nothing. With NUL separators a name may contain a line feed.
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find(separator, at);
        if (end == std::string::npos) end = all.size();
        if (end > at) documents.emplace_back(all, at, end - at);
        at = end + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Built before the try so that the catch at the end can still report through it.
    Console console(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
    try {
        BatchOptions options;
        std::vector<std::string> lists;
        bool nul = false;
        bool optionsEnd = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // A lone "-" or a word not starting with '-' is a document, and so is anything after
            // "--". "-" is refused even after "--", since it would name standard input.
            if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
                if (arg == "-") {
                    return usageError("Dokument - (standardní vstup) nelze přepsat; dokumenty jsou soubory "
                                      "(soubor jménem - zadejte jako ./-).");
                }
                options.documents.push_back(arg);
                continue;
            }
            if (arg == "--") {
                optionsEnd = true;
                continue;
            }
            if (arg == "--help") {
                return writeAll(STDOUT_FILENO, std::string(helpStart) + modeOptionsHelp(27) + helpEnd) ? 0 : 1;
            }
            if (arg == "--version") return writeAll(STDOUT_FILENO, "prepis-davka " PREPIS_VERSION "\n") ? 0 : 1;
            if (arg == "--spojit") {
                options.join = true;
                continue;
            }
            if (arg == "-0" || arg == "--nul") {
                nul = true;
                continue;
            }
            // Modes from the table of words (-e, --escapes; -u, --unicode):
            // read here as prepis-radky reads them.
            if (takeModeOption(arg, options.modes)) continue;

            // The options that take a value: `-p R`, `-pR`, `--do D`, `--do=D`.
            static const struct {
                // A short name matches by its first two characters, so "-pR" and "-j4" carry their
                // value. A long name matches only as itself or followed by '=', so "--do=out"
                // gives "out" and "--dox" is unknown.
                const char* shortName;
                const char* longName;
            } valued[] = {{"-p", "--pravidla"}, {"-j", "--vlakna"}, {nullptr, "--do"},
                          {nullptr, "--zaloha"}, {nullptr, "--seznam"}};
            std::string name, value;
            bool hasValue = false;
            for (const auto& v : valued) {
                if (v.shortName && arg.compare(0, 2, v.shortName) == 0) {
                    name = v.longName;
                    hasValue = arg.size() > 2;
                    if (hasValue) value = arg.substr(2);
                    break;
                }
                const std::size_t length = std::string_view(v.longName).size();
                if (arg.compare(0, length, v.longName) == 0 && (arg.size() == length || arg[length] == '=')) {
                    name = v.longName;
                    hasValue = arg.size() > length;
                    if (hasValue) value = arg.substr(length + 1);
                    break;
                }
            }
            if (name.empty()) return usageError("Neznámá volba " + arg + ".");
            if (!hasValue) {
                // The next argument is taken as the value even if it starts with '-', so "-p -"
                // reads rules from standard input.
                if (i + 1 >= argc) return usageError("Volba " + arg + " potřebuje hodnotu.");
                value = argv[++i];
            }
            if (name == "--pravidla") {
                options.rules.push_back(value);
            } else if (name == "--vlakna") {
                char* end = nullptr;
                errno = 0;
                const unsigned long n = std::strtoul(value.c_str(), &end, 10);
                // strtoul skips leading blanks and accepts a minus sign, turning "-1" into a huge
                // number. The leading '-' test, the end pointer, errno and the range 1..1024
                // together reject empty, negative, trailing-junk and overflowing values.
                if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > 1024 || value[0] == '-') {
                    return usageError("Počet vláken musí být celé číslo od 1 do 1024, ne " + quotedPath(value) + ".");
                }
                options.threads = static_cast<unsigned>(n);
            } else if (name == "--do") {
                // Reached with "--do=", which names the option but gives an empty value.
                if (value.empty()) return usageError("Volba --do potřebuje jméno složky.");
                options.folder = value;
            } else if (name == "--zaloha") {
                // Only a suffix: the backup stands beside its document.
                if (value.empty() || value.find('/') != std::string::npos) {
                    return usageError("Přípona zálohy " + quotedPath(value) +
                                      " nesmí být prázdná ani obsahovat znak /.");
                }
                options.backupSuffix = value;
            } else {
                // The only name left is --seznam. The lists are read after the loop, so -0 applies
                // to every list wherever it stands.
                lists.push_back(value);
            }
        }
        // These checks follow the whole loop, so the options may come in any order.
        if (options.rules.empty()) {
            return usageError("Chybí pravidla: zadejte aspoň jeden soubor s pravidly volbou -p PRAVIDLA.");
        }
        if (options.documents.empty() && lists.empty()) {
            return usageError("Chybí dokumenty: zadejte jejich cesty, nebo jejich seznam volbou --seznam.");
        }
        if (!options.folder.empty() && !options.backupSuffix.empty()) {
            return usageError("Volby --do a --zaloha nelze použít spolu: s --do zůstávají dokumenty, jak byly.");
        }
        // Rules files and lists share standard input: "-p - --seznam -" counts 2 and is refused.
        int fromStandardInput = 0;
        for (const std::string& r : options.rules) fromStandardInput += r == "-";
        for (const std::string& l : lists) fromStandardInput += l == "-";
        if (fromStandardInput > 1) return usageError("Standardní vstup (-) lze přečíst jen jednou.");
        for (const std::string& list : lists) {
            // Names from lists are appended after those given as arguments. A list that cannot be
            // read stops the run before any document is opened.
            if (!readList(list, nul, options.documents, console)) return 1;
        }
        return Batch::run(options, console);
    } catch (...) {
        // Nothing may leave main; the run reports its own failures, so this is
        // only reached by something no handler foresaw.
        console.message("Chyba: Neočekávaná vnitřní chyba, některé dokumenty nemusí být zpracované.");
        // Exceptions from any step above, including the argument parsing, end here as one generic
        // message and status 1.
        return 1;
    }
}
