#include "Preview.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "CompiledRule.h"
#include "Encoding.h"
#include "Wording.h"

namespace {

constexpr std::size_t shownChanges = 3;
constexpr std::size_t contextBytes = 24;
constexpr std::size_t longPart = 40;  // a longer match or expansion is shortened
// The text after a rule is checked for broken characters in blocks of this
// size around its changes, not whole: a rule that changes little costs little.
constexpr std::size_t checkBlock = 4096;

const char* const red = "\x1b[31m";
const char* const green = "\x1b[32m";
const char* const plain = "\x1b[0m";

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
    if (end - begin <= longPart) return shown(text.substr(begin, end - begin), true, true);
    const std::size_t half = longPart / 2;
    return shown(whole(text, begin, begin + half, false, true), true, true) + "…" +
           shown(whole(text, end - half, end, true, false), true, true);
}

class Recorder : public ReplacementObserver {
public:
    explicit Recorder(ChangeMap* changes) : changes_(changes) {}
    void onReplacement(const Replacement& r) override {
        if (first.size() < shownChanges) first.push_back(r);
        ++count;
        // The blocks of the new text around the change, where a character
        // may now be cut: the expansion and a few bytes either side of it.
        const std::size_t from = (r.outBegin >= 4 ? r.outBegin - 4 : 0) / checkBlock;
        const std::size_t to = (r.outEnd + 4) / checkBlock;
        for (std::size_t b = std::max(from, touched.empty() ? 0 : touched.back() + 1); b <= to; ++b) {
            if (touched.empty() || touched.back() < b) touched.push_back(b);
        }
        if (changes_) changes_->onReplacement(r);
    }
    void onSearchNotes(const std::string& text) override { notes = text; }
    std::size_t count = 0;
    std::vector<Replacement> first;
    std::vector<std::size_t> touched;  // ascending
    std::string notes;

private:
    ChangeMap* changes_;
};

// The first byte no UTF-8 character holds in the blocks of `text` that
// `touched` names, or npos.
std::size_t firstBroken(std::string_view text, const std::vector<std::size_t>& touched) {
    for (const std::size_t b : touched) {
        std::size_t from = b * checkBlock;
        if (from >= text.size()) break;
        // From the start of the character the block begins in.
        for (int back = 0; back < 3 && from > 0 && continuation(text[from]); ++back) --from;
        const std::size_t at = firstInvalidUtf8(text, from, std::min(text.size(), (b + 1) * checkBlock));
        if (at != std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

// "bajtu 15 textu (řádek 2)": where a place is, from 1, after "na".
std::string place(std::string_view text, std::size_t at, bool lines) {
    std::string out = "bajtu " + std::to_string(at + 1) + " textu";
    if (lines) {
        out += " (řádek " +
               std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
               ")";
    }
    return out;
}

}  // namespace

PreviewTotals preview(std::ostream& out, std::string& text, const std::vector<PreviewRule>& rules,
                      const PreviewOptions& options) {
    PreviewTotals totals;
    std::string rewritten;
    const char* oldColour = options.colour ? red : "";
    const char* newColour = options.colour ? green : "";
    const char* endColour = options.colour ? plain : "";
    bool utf8 = firstInvalidUtf8(text) == std::string_view::npos;
    totals.documentUtf8 = utf8;
    if (!utf8) {
        out << "(Dokument sám není celý v UTF-8, náhled proto nehlídá, zda pravidla rozdělí znak.)\n";
    }
    for (std::size_t index = 0; index < rules.size(); ++index) {
        const PreviewRule& p = rules[index];
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        const std::unique_ptr<CompiledRule> compiled = CompiledRule::tryCompile(p.rule, reason);
        Recorder recorder(options.changes);
        if (options.changes) options.changes->startRule(static_cast<std::uint32_t>(index));
        if (compiled) compiled->apply(text, rewritten, &recorder);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        totals.replacements += recorder.count;
        totals.milliseconds += ms;
        RuleOutcome outcome;
        outcome.replacements = recorder.count;
        outcome.milliseconds = ms;

        // After a change the rule's input is in `rewritten` and its result in `text`.
        const std::string_view before = recorder.count > 0 ? std::string_view(rewritten) : text;
        const std::string_view after = text;
        if (options.changes) options.changes->finishRule(before, after);

        out << shown(p.path) << ':' << p.rule.patternLine << ": "
            << counted(recorder.count, "náhrada", "náhrady", "náhrad") << ", " << milliseconds(ms)
            << '\n';
        // Valid in its own mode, the rule may still be refused where the
        // preview runs it (bytes, as prepis runs it: (?i), \p{…}).
        if (!compiled) out << "    tady vzor neplatí: " << shown(reason) << '\n';
        for (const Replacement& r : recorder.first) {
            const std::size_t from = r.begin > contextBytes ? r.begin - contextBytes : 0;
            const std::size_t to = std::min(before.size(), r.end + contextBytes);
            out << "    " << (from > 0 ? "…" : "") << shown(whole(before, from, r.begin, true, false), true, true) << '['
                << oldColour << part(before, r.begin, r.end) << endColour << " → " << newColour
                << part(after, r.outBegin, r.outEnd) << endColour << ']'
                << shown(whole(before, r.end, to, false, true), true, true) << (to < before.size() ? "…" : "") << '\n';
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
        if (utf8 && recorder.count > 0) {
            const std::size_t broken = firstBroken(after, recorder.touched);
            if (broken != std::string_view::npos) {
                const std::size_t from = broken > 12 ? broken - 12 : 0;
                const std::size_t to = std::min(after.size(), broken + 12);
                outcome.brokenAt = broken;
                outcome.brokenShown = (from > 0 ? "…" : "") + shown(after.substr(from, to - from), true, true) +
                                      (to < after.size() ? "…" : "");
                out << p.path << ':' << p.rule.patternLine
                    << ": varování: pravidlo rozdělilo znak UTF-8: na " << place(after, broken, options.lines)
                    << " jsou bajty, které nejsou celým znakem: " << outcome.brokenShown
                    << " (\\xNN jsou ty bajty); další pravidla se už nehlídají\n";
                utf8 = false;
            }
        }
        totals.rules.push_back(std::move(outcome));
    }
    return totals;
}
