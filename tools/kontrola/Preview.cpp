#include "Preview.h"

#include <chrono>
#include <memory>

#include "CompiledRule.h"
#include "Wording.h"

namespace {

constexpr std::size_t shownChanges = 3;
constexpr std::size_t contextBytes = 24;
constexpr std::size_t longPart = 40;  // a longer match or expansion is shortened

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// text[begin, end) with its ends moved inwards so that no UTF-8 character
// is cut there; an end where a match begins or ends stays put.
std::string_view whole(std::string_view text, std::size_t begin, std::size_t end, bool moveBegin = true,
                       bool moveEnd = true) {
    while (moveBegin && begin < end && begin > 0 && continuation(text[begin])) ++begin;
    while (moveEnd && end > begin && end < text.size() && continuation(text[end])) --end;
    return text.substr(begin, end - begin);
}

std::string part(std::string_view text, std::size_t begin, std::size_t end) {
    if (end - begin <= longPart) return shown(text.substr(begin, end - begin), true);
    const std::size_t half = longPart / 2;
    return shown(whole(text, begin, begin + half, false, true), true) + "…" +
           shown(whole(text, end - half, end, true, false), true);
}

class Recorder : public ReplacementObserver {
public:
    void onReplacement(const Replacement& r) override {
        if (first.size() < shownChanges) first.push_back(r);
        ++count;
    }
    void onSearchNotes(const std::string& text) override { notes = text; }
    std::size_t count = 0;
    std::vector<Replacement> first;
    std::string notes;
};

}  // namespace

PreviewTotals preview(std::ostream& out, std::string& text, const std::vector<PreviewRule>& rules) {
    PreviewTotals totals;
    std::string rewritten;
    for (const PreviewRule& p : rules) {
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        const std::unique_ptr<CompiledRule> compiled = CompiledRule::tryCompile(p.rule, reason);
        Recorder recorder;
        if (compiled) compiled->apply(text, rewritten, &recorder);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        totals.replacements += recorder.count;
        totals.milliseconds += ms;

        out << shown(p.path) << ':' << p.rule.patternLine << ": "
            << counted(recorder.count, "náhrada", "náhrady", "náhrad") << ", " << milliseconds(ms)
            << '\n';
        // After a change the rule's input is in `rewritten` and its result in `text`.
        const std::string_view before = recorder.count > 0 ? std::string_view(rewritten) : text;
        const std::string_view after = text;
        for (const Replacement& r : recorder.first) {
            const std::size_t from = r.begin > contextBytes ? r.begin - contextBytes : 0;
            const std::size_t to = std::min(before.size(), r.end + contextBytes);
            out << "    " << (from > 0 ? "…" : "") << shown(whole(before, from, r.begin, true, false), true) << '['
                << part(before, r.begin, r.end) << " → " << part(after, r.outBegin, r.outEnd) << ']'
                << shown(whole(before, r.end, to, false, true), true) << (to < before.size() ? "…" : "") << '\n';
        }
        if (recorder.count > recorder.first.size()) {
            out << "    … a " << counted(recorder.count - recorder.first.size(), "další", "další", "dalších")
                << '\n';
        }
        // What the searches did beyond their plan (--plan tells the plan).
        for (std::size_t at = 0; at < recorder.notes.size();) {
            const std::size_t end = recorder.notes.find('\n', at);
            out << "    při hledání: " << recorder.notes.substr(at, end - at) << '\n';
            at = end == std::string::npos ? recorder.notes.size() : end + 1;
        }
    }
    return totals;
}
