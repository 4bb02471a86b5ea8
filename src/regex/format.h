// The `$` replacement format, parsed once per rule and expanded per match.
//
//   $$ -> $        $& -> whole match     $` -> text since the previous match
//   $' -> text after the match           $d, $dd -> group (a second digit is
//   always taken; a group the pattern lacks, or one that did not take part,
//   yields nothing)       $ at the end, or before any other byte -> $
// Every other byte, the backslash included, stands for itself.
#ifndef RX_FORMAT_H
#define RX_FORMAT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "regex/appender.h"
#include "regex/matcher.h"

namespace rx {

class Format {
public:
    // groupCount includes group 0; references beyond it are dropped here.
    Format(std::string_view replacement, std::size_t groupCount);

    // Appends the expansion for one match of `text`. `groups[0]` is the match;
    // `previousEnd` is where the previous match ended (0 for the first).
    // (Inline: it runs once per match, most often for one or two pieces.)
    void expand(Appender& out, std::string_view text, const Captures& groups, std::size_t previousEnd) const {
        for (const Piece& p : pieces_) {
            switch (p.kind) {
                case Kind::Literal:
                    if (p.b == 1) out.push(literals_[p.a]);
                    else out.append(literals_.data() + p.a, p.b);
                    break;
                case Kind::Group: {
                    const Span& g = groups[p.a];
                    if (g.matched()) out.append(text.substr(g.begin, g.end - g.begin));
                    break;
                }
                case Kind::Prefix:
                    out.append(text.substr(previousEnd, groups[0].begin - previousEnd));
                    break;
                case Kind::Suffix:
                    out.append(text.substr(groups[0].end));
                    break;
            }
        }
    }
    void expand(std::string& out, std::string_view text, const Captures& groups,
                std::size_t previousEnd) const {
        Appender a(out);
        expand(a, text, groups, previousEnd);
        a.flush();
    }

    // True when the expansion never looks at a group other than 0, so a
    // matcher need not report the others.
    bool needsOnlyBounds() const { return named_.empty(); }

    // The spans a search must fill for expand(): up to the highest group
    // named, and only the named ones wanted.
    Captures captures() const;

private:
    enum class Kind { Literal, Group, Prefix, Suffix };
    struct Piece {
        Kind kind;
        std::size_t a;  // Literal: offset in literals_; Group: group number
        std::size_t b;  // Literal: length
    };
    std::string literals_;
    std::vector<Piece> pieces_;
    std::vector<bool> named_;  // by group number; empty when only group 0 is used
};

}  // namespace rx

#endif
