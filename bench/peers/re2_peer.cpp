// RE2 peer: re2_peer INPUT OUTPUT PLAN
//
// PLAN holds pattern and rewrite lines in turn (translate.py), the rewrite in
// RE2's \0..\9 syntax. Patterns are compiled as Latin-1 so every byte is one
// character, and each rule is one RE2::GlobalReplace over the whole text.
//
// Exit status: 0 done, 3 a rule RE2 cannot compile (back-references,
// lookaheads), 1 I/O.
#include <re2/re2.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << path << "\n";
        std::exit(1);
    }
    std::ostringstream data;
    data << in.rdbuf();
    return std::move(data).str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: re2_peer INPUT OUTPUT PLAN\n";
        return 2;
    }
    std::string text = slurp(argv[1]);
    const std::string plan = slurp(argv[3]);

    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);

    std::size_t at = 0;
    for (;;) {
        const std::size_t nl1 = plan.find('\n', at);
        if (nl1 == std::string::npos) break;
        const std::size_t nl2 = plan.find('\n', nl1 + 1);
        if (nl2 == std::string::npos) break;
        const std::string pattern = plan.substr(at, nl1 - at);
        const std::string rewrite = plan.substr(nl1 + 1, nl2 - nl1 - 1);
        at = nl2 + 1;

        RE2 re(pattern, options);
        if (!re.ok()) {
            std::cerr << "unsupported: " << re.error() << "\n";
            return 3;
        }
        std::string why;
        if (!re.CheckRewriteString(rewrite, &why)) {
            std::cerr << "unsupported: " << why << "\n";
            return 3;
        }
        RE2::GlobalReplace(&text, re, rewrite);
    }

    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
