/*
 * Wraps PCRE2's 8-bit API as a reference matcher for the tests. A Pattern compiles its text with
 * UTF and UCP, then keeps the compiled code and a match-data block sized for it. find runs one
 * match from a byte offset and reports only the whole match's span. Without PCRE2 the same
 * functions are stubs: available is false, the version is empty, every Pattern carries an error,
 * and find returns Failed.
 */
#include "regex/unicode/pcre2_oracle.h"

#if PREPIS_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace pcre2_oracle {

#if PREPIS_HAVE_PCRE2

bool available() { return true; }

std::string unicodeVersion() {
    char buf[32] = {};
    pcre2_config(PCRE2_CONFIG_UNICODE_VERSION, buf);
    return buf;
}

Pattern::Pattern(std::string_view pattern) {
    int err = 0;
    PCRE2_SIZE at = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &err, &at, nullptr);
    // On failure code_ stays null, so ok() is false and error_ holds PCRE2's message.
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        error_ = reinterpret_cast<const char*>(buf);
        return;
    }
    // The interpreter, not the JIT: PCRE2 10.42's JIT finds no match of
    // `((?i:k[^\n\r\x{2028}\x{2029}]|[^0-9])([0-9]*)\x{FEFF})` from the `k`
    // in "k\x{FEFF}", where its interpreter (and ECMAScript) match "k\x{FEFF}".
    code_ = code;
    // Every find call reuses this one block.
    data_ = pcre2_match_data_create_from_pattern(code, nullptr);
}

Pattern::~Pattern() {
    pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
    pcre2_code_free(static_cast<pcre2_code*>(code_));
}

Pattern::Result Pattern::find(std::string_view text, std::size_t from, rx::Span& match) const {
    auto* data = static_cast<pcre2_match_data*>(data_);
    const int r = pcre2_match(static_cast<pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                              from, PCRE2_NO_UTF_CHECK, data, nullptr);
    if (r == PCRE2_ERROR_NOMATCH) return NoMatch;
    // Any other negative code, such as a hit match limit, is reported as Failed rather than
    // NoMatch.
    if (r < 0) return Failed;
    // Pair 0 of the ovector holds the whole match's byte begin and end.
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
    match = rx::Span{v[0], v[1]};
    return Match;
}

#else

bool available() { return false; }
std::string unicodeVersion() { return ""; }
Pattern::Pattern(std::string_view) : error_("built without PCRE2") {}
Pattern::~Pattern() = default;
Pattern::Result Pattern::find(std::string_view, std::size_t, rx::Span&) const { return Failed; }

#endif

}  // namespace pcre2_oracle
