#include "regex/dfa.h"

#include "regex/error.h"

namespace rx {

Dfa::Dfa(const Program& forward, const Program& reversed)
    : forward_(forward),
      forwardDfa_(forward, LazyDfa::Direction::Forward),
      reverseDfa_(reversed, LazyDfa::Direction::Reverse),
      endsAtTextEnd_(reversed.facts.anchoredAtTextEnd) {
    if (!forward.facts.mayBeEmpty) toFirstByte_ = Escapes::of(forward.facts.firstBytes);
}

bool Dfa::search(const Input& input, Cache& cache, Captures& captures) const {
    if (captures.wantsGroups()) throw EngineRefused("the DFA finds no groups");
    Span match;
    const std::optional<bool> found = find(input, cache, match);
    if (!found) throw EngineRefused("the DFA's cache thrashes");
    if (!*found) return false;
    captures.clear();
    captures[0] = match;
    return true;
}

std::optional<bool> Dfa::findAnchored(const Input& input, Cache& cache, Span& match, std::size_t& read) const {
    Input here = input;
    here.anchored = true;
    std::size_t end = npos;
    if (!forwardDfa_.findEnd(here, cache, end, &read)) return std::nullopt;
    if (end == npos) return false;
    match = Span{input.from, end};
    return true;
}

std::optional<bool> Dfa::find(const Input& input, Cache& cache, Span& match) const {
    const std::string_view text = input.text;
    if ((endsAtTextEnd_ || forward_.facts.atAnEdge) && !input.anchored) {
        // Every match ends where the text does (`() $`), or else begins at
        // its start (`^ | $`, one anchored scan there): the leftmost start
        // of the others is the furthest the reverse DFA gets back from the
        // end, and the match from it, whatever way it takes, ends there too.
        // The bytes before that start are never read.
        if (!endsAtTextEnd_ && input.from == 0) {
            std::size_t read = 0;
            const std::optional<bool> found = findAnchored(input, cache, match, read);
            if (!found || *found) return found;
        }
        std::size_t start = npos;
        if (!reverseDfa_.findStart(text, text.size(), input.from, cache, start)) return std::nullopt;
        if (start == npos || (input.nonEmptyAtStart && start == input.from && start == text.size())) return false;
        match = Span{start, text.size()};
        return true;
    }
    std::size_t end = npos;
    Input here = input;
    if (toFirstByte_ && !input.anchored) {
        // No match can be empty, so nonEmptyAtStart has nothing to forbid.
        here.from = toFirstByte_->skip(reinterpret_cast<const unsigned char*>(text.data()), input.from, text.size());
        if (here.from == text.size()) return false;
    }
    if (input.anchored) {
        here.anchored = true;
        if (!forwardDfa_.findEnd(here, cache, end)) return std::nullopt;
        if (end == npos) return false;
        match = Span{here.from, end};
        return true;
    }
    const bool mayBeginHere = forward_.facts.mayBeEmpty ||
                              (here.from < text.size() &&
                               forward_.facts.firstBytes.contains(static_cast<unsigned char>(text[here.from])));
    if (mayBeginHere) {
        AnchoredTries& tries = cache.get<AnchoredTries>(&toFirstByte_, [] { return std::make_unique<AnchoredTries>(); });
        if (tries.wasted <= tries.saved + kTriesSlack) {
            here.anchored = true;
            std::size_t read = 0;
            if (!forwardDfa_.findEnd(here, cache, end, &read)) return std::nullopt;
            if (end != npos) {
                tries.saved += end - here.from + kTryCost;
                match = Span{here.from, end};
                return true;
            }
            tries.wasted += read + kTryCost;
        }
    }
    here.anchored = false;
    if (!forwardDfa_.findEnd(here, cache, end)) return std::nullopt;
    if (end == npos) return false;
    std::size_t start = npos;
    if (!reverseDfa_.findStart(text, end, here.from, cache, start)) return std::nullopt;
    match = Span{start, end};
    return true;
}

}  // namespace rx
