// A pattern compiled in Unicode mode (rx::SyntaxOptions::unicode) and
// answered by one engine named so (registry.h), or by the library's choice
// (an empty name).
#ifndef PREPIS_TEST_UNICODE_REGEX_H
#define PREPIS_TEST_UNICODE_REGEX_H

#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.h"

namespace unicode_test {

class UnicodeRegex final : public rx::Matcher {
public:
    // Throws rx::PatternError, or rx::EngineRefused for an engine that
    // cannot run the pattern.
    explicit UnicodeRegex(std::string_view pattern, std::string_view engine = {})
        : re_(pattern, engine, rx::SyntaxOptions{.unicode = true}) {}

    std::size_t groupCount() const override { return re_.groupCount(); }
    bool search(const rx::Input& input, rx::Cache& cache, rx::Captures& captures) const override {
        return re_.search(input, cache, captures);
    }
    const rx::Program& program() const { return re_.program(); }

private:
    rx::Regex re_;
};

// Every engine by name, the library's choice ("") first.
inline std::vector<std::string_view> engines() {
    std::vector<std::string_view> names = {""};
    for (const rx::EngineEntry* e : rx::engines()) names.push_back(e->name);
    return names;
}
inline const char* kindName(std::string_view engine) { return engine.empty() ? "auto" : engine.data(); }

// The replace-all loop over the whole text with one engine.
inline std::string replaceAll(std::string_view pattern, std::string_view engine, std::string_view text,
                              std::string_view replacement) {
    const UnicodeRegex re(pattern, engine);
    return rx::replaceAll(text, re, replacement);
}

}  // namespace unicode_test

#endif
