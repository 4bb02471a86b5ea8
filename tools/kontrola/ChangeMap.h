// Where each rule's changes stand in the text after all the rules, for the
// HTML preview. A change is kept as a mark, a span of the current text with
// the rule that made it and the text it replaced; after each rule the marks
// are carried through that rule's replacements: a span the rule left alone
// moves with the text around it, a part the rule matched again is the later
// rule's change now (the earlier mark is cut or dropped there), and a mark
// an insertion falls inside is split in two.
//
// A replacement is marked only where it changed something, and only the
// part that differs: "a v " for "a v⍽" marks the last character alone. The
// part a rule gives back as it was (the context its groups return) is no
// change either: earlier marks there stay.
// Invariant: the marks are sorted and never overlap (a deletion is a mark
// of no width).
#ifndef PREPIS_KONTROLA_CHANGEMAP_H
#define PREPIS_KONTROLA_CHANGEMAP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CompiledRule.h"

struct Mark {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint32_t rule = 0;     // the index of the rule that made it
    std::uint32_t old = 0;      // its old text: ChangeMap::oldText
};

class ChangeMap : public ReplacementObserver {
public:
    // At most `markLimit` marks are made (their rules' counts still count
    // every replacement); the old text is kept up to `oldLimit` bytes.
    explicit ChangeMap(std::size_t markLimit = 100000, std::size_t oldLimit = 160);

    // Rule `rule` starts; its replacements follow, in order.
    void startRule(std::uint32_t rule);
    void onReplacement(const Replacement& r) override;
    // The rule has turned `before` into `after`: the marks move on.
    void finishRule(std::string_view before, std::string_view after);

    const std::vector<Mark>& marks() const { return marks_; }
    // A mark's old text, and whether it was cut short.
    std::string_view oldText(const Mark& m) const;
    bool oldCut(const Mark& m) const { return olds_[m.old].cut; }
    // Whether marks were left out for the limit.
    bool limited() const { return limited_; }

private:
    struct Old {
        std::size_t at;
        std::size_t size;
        bool cut;
    };

    std::size_t markLimit_;
    std::size_t oldLimit_;
    std::uint32_t rule_ = 0;
    std::vector<Replacement> pending_;
    std::vector<Mark> marks_;
    std::string oldPool_;
    std::vector<Old> olds_;
    bool limited_ = false;
};

#endif
