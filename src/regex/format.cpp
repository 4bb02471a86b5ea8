/*
 * Parses a `$` replacement format into a list of pieces: literal runs, groups, and the text before
 * or after the match. Literal bytes go into one shared buffer. Consecutive literal runs merge into
 * a single piece that points at an offset and length in that buffer. named_ records which groups
 * other than 0 are referenced, and captures() turns it into the set of spans a search must fill.
 */
#include "regex/format.h"

namespace rx {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

Format::Format(std::string_view fmt, std::size_t groupCount) {
    auto literal = [&](std::string_view bytes) {
        if (bytes.empty()) return;
        // Merging keeps runs whole: "a$$b" becomes one piece of length 3 at offset 0.
        if (!pieces_.empty() && pieces_.back().kind == Kind::Literal) {
            pieces_.back().b += bytes.size();
        } else {
            pieces_.push_back({Kind::Literal, literals_.size(), bytes.size()});
        }
        literals_.append(bytes);
    };
    std::size_t i = 0;
    while (i < fmt.size()) {
        std::size_t dollar = fmt.find('$', i);
        if (dollar == std::string_view::npos) {
            literal(fmt.substr(i));
            break;
        }
        literal(fmt.substr(i, dollar - i));
        i = dollar + 1;
        // A `$` that ends the format stays a literal `$`.
        if (i == fmt.size()) {
            literal("$");
            break;
        }
        char c = fmt[i];
        if (c == '$') {
            literal("$");
            ++i;
        } else if (c == '&') {
            pieces_.push_back({Kind::Group, 0, 0});
            ++i;
        } else if (c == '`') {
            pieces_.push_back({Kind::Prefix, 0, 0});
            ++i;
        } else if (c == '\'') {
            pieces_.push_back({Kind::Suffix, 0, 0});
            ++i;
        } else if (isDigit(c)) {
            std::size_t n = static_cast<std::size_t>(c - '0');
            ++i;
            // A second digit is always consumed, so with 5 groups "$12" names group 12 and yields
            // nothing, not group 1 followed by "2".
            if (i < fmt.size() && isDigit(fmt[i])) {
                n = n * 10 + static_cast<std::size_t>(fmt[i] - '0');
                ++i;
            }
            // A reference to a group the pattern lacks is dropped and emits nothing.
            if (n < groupCount) {
                pieces_.push_back({Kind::Group, n, 0});
                // Group 0 is never marked, so `$0` and `$&` leave needsOnlyBounds() true.
                if (n != 0) {
                    if (named_.size() <= n) named_.resize(n + 1, false);
                    named_[n] = true;
                }
            }
        } else {
            // The byte after a lone `$` is read again as an ordinary byte,
            // so `$$$` gives `$$`.
            literal("$");
        }
    }
}

Captures Format::captures() const {
    // Sized to the highest group referenced plus one; named_ is false for group 0 and for every
    // group not referenced.
    Captures c(named_.empty() ? 1 : named_.size());
    if (!named_.empty()) c.setWanted(named_);
    return c;
}

}  // namespace rx
