// PCRE2 (8-bit, PCRE2_UTF | PCRE2_UCP, compiled with its JIT where it has
// one) as an oracle for Unicode mode. Built only where the tests were
// configured with PCRE2 (PREPIS_HAVE_PCRE2); the tests that use it skip
// themselves otherwise.
#ifndef PREPIS_TEST_PCRE2_ORACLE_H
#define PREPIS_TEST_PCRE2_ORACLE_H

#include <memory>
#include <string>
#include <string_view>

#include "regex/matcher.h"

namespace pcre2_oracle {

// Whether the tests were built with PCRE2.
bool available();
// PCRE2's Unicode version ("14.0.0"), or "" without PCRE2.
std::string unicodeVersion();

class Pattern {
public:
    // Check ok() before searching: PCRE2 may refuse the pattern.
    explicit Pattern(std::string_view pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool ok() const { return code_ != nullptr; }
    const std::string& error() const { return error_; }

    enum Result { Match, NoMatch, Failed };  // Failed: a match limit or another error
    // The first match at `from` or after; PCRE2 sees the whole text, as
    // our engines do.
    Result find(std::string_view text, std::size_t from, rx::Span& match) const;

private:
    void* code_ = nullptr;
    void* data_ = nullptr;
    std::string error_;
};

}  // namespace pcre2_oracle

#endif
