#include "regex/plan.h"

#include <algorithm>

#include "regex/backtrack.h"
#include "regex/bounded_backtrack.h"
#include "regex/char_run.h"
#include "regex/class_run.h"
#include "regex/compiler.h"
#include "regex/dfa.h"
#include "regex/error.h"
#include "regex/literal.h"
#include "regex/literal_set.h"
#include "regex/loose.h"
#include "regex/pikevm.h"
#include "regex/syntax/parser.h"
#include "regex/tuning.h"

namespace rx {

namespace {

// The program, or none where it is past a limit (a rewritten pattern can
// be larger than the pattern).
std::optional<Program> tryCompile(const Ast& ast, bool reversed) {
    try {
        return compileAst(ast, reversed);
    } catch (const PatternError&) {
        return std::nullopt;
    }
}

// The programs with the long lookaheads taken to hold. A lookahead that
// ends the pattern is read as pattern, so that the loose matches begin
// exactly where the pattern's do; where nothing else was taken to hold,
// the shape may tell where the match ends (looseSplit), and where it is a
// fixed length from the start, a program that marks every start is made.
// Where the rewritten pattern is past a limit, the lookaheads taken to hold
// will do.
void compileLoose(const Ast& ast, Programs& p) {
    Ast consumed = ast;
    if (consumeEndingLookaheads(consumed)) {
        std::optional<Program> forward = tryCompile(consumed, false);
        std::optional<Program> back = forward ? tryCompile(consumed, true) : std::nullopt;
        if (back) {
            SplitAtLookahead split;
            if (forward->facts.shortLookaheads.size() == forward->lookaheads &&
                splitAtEndingLookahead(ast, consumed, split)) {
                p.looseSplit = split;
                if (split.headFixed) {
                    if (std::optional<Program> starts = tryCompile(followedByAnything(consumed), true))
                        p.looseStarts = std::move(*starts);
                }
            }
            p.looseForward = withoutLongLookaheads(*forward);
            p.looseReversed = withoutLongLookaheads(*back);
            return;
        }
    }
    p.looseForward = withoutLongLookaheads(p.forward);
    p.looseReversed = withoutLongLookaheads(p.reversed);
}

bool hasLongLookaheads(const Program& prog) { return prog.facts.shortLookaheads.size() < prog.lookaheads; }

// The strings every match begins with, or the rarest byte set at one of its
// first offsets, whichever is rarer in prose; none when neither can be
// searched for. `rate`: about how many places it gives per byte of prose.
std::unique_ptr<Prefilter> prefixFilter(const Program& prog, double& rate) {
    const Facts& f = prog.facts;
    std::unique_ptr<Prefilter> strings;
    double stringsRate = 1;
    rate = 1;
    if (!f.prefixes.empty()) {
        strings = std::make_unique<Prefilter>(f.prefixes);
        if (strings->mode() == Prefilter::Mode::OneString && strings->beatsAutomaton()) {
            rate = 0;  // two bytes of it at once: rarer than any one byte
            return strings;
        }
        if (!strings->usable()) {
            strings.reset();  // too many first bytes
        } else {
            ByteSet first;
            for (const std::string& s : f.prefixes) first.add(static_cast<unsigned char>(s[0]));
            stringsRate = Prefilter::frequency(first);
        }
    }
    std::size_t best = f.bytesAt.size();
    double bestRate = 1;
    for (std::size_t d = 0; d < f.bytesAt.size(); ++d) {
        const double rate = Prefilter::frequency(f.bytesAt[d]);
        if (rate < bestRate) {
            bestRate = rate;
            best = d;
        }
    }
    if (best < f.bytesAt.size() && bestRate < stringsRate) {
        auto set = std::make_unique<Prefilter>(f.bytesAt[best], best, f.beginsWithCaret);
        if (set->usable()) {
            rate = bestRate;
            return set;
        }
    }
    if (strings) rate = stringsRate;
    return strings;
}

// The first bytes, a few bytes into every match, that give the fewest
// places to try in prose; none where there are none.
std::unique_ptr<Prefilter> innerBytesFilter(const std::vector<InnerBytes>& candidates, const StartPlaces& starts,
                                            double& rate) {
    const double opens = starts.anyByte() ? 1.0 : std::min(1.0, Prefilter::frequency(starts.firstBytes()));
    const InnerBytes* best = nullptr;
    double bestCost = 0;
    for (const InnerBytes& c : candidates) {
        if (c.set.empty()) continue;  // `a[]`: no match at all, which the engines know without it
        const double cost = Prefilter::placesPerByte(c.set, c.minOffset, c.maxOffset, opens);
        if (!best || cost < bestCost) {
            best = &c;
            bestCost = cost;
        }
    }
    if (!best) return nullptr;
    rate = bestCost;
    return std::make_unique<Prefilter>(best->set, best->minOffset, best->maxOffset, opens);
}

// Every match ends with one of these strings: the prefixes of the reversed
// program, turned round. Where there are several, their last bytes will do,
// if few. None when nothing short says so.
std::unique_ptr<Prefilter> requiredEnding(const Program& reversed) {
    std::vector<std::string> endings = reversed.facts.prefixes;
    if (endings.empty()) return nullptr;
    for (std::string& e : endings) std::reverse(e.begin(), e.end());
    if (endings.size() > 1) {
        std::vector<std::string> lastBytes;
        for (const std::string& e : endings) lastBytes.push_back(e.substr(e.size() - 1));
        std::sort(lastBytes.begin(), lastBytes.end());
        lastBytes.erase(std::unique(lastBytes.begin(), lastBytes.end()), lastBytes.end());
        if (lastBytes.size() > tuning::kMaxEndingBytes) return nullptr;
        endings = std::move(lastBytes);
    }
    return std::make_unique<Prefilter>(std::move(endings));
}

}  // namespace

Plan::Plan(std::string_view pattern, const SyntaxOptions& options) {
    const Ast ast = parse(pattern, options);
    programs_.forward = compileAst(ast);
    const Program& forward = programs_.forward;
    unicode_ = ast.unicode;
    if (Literal::supports(forward) || ClassRun::supports(forward)) {
        choose();
        return;
    }
    CharacterRun run;
    if (findCharacterRun(ast, run)) {
        programs_.characterRun = std::move(run);
        if (CharacterRunEngine::supports(programs_)) {
            choose();
            return;
        }
    }
    // A list of many strings: the literal automaton, whatever their number
    // (a DFA's states grow with their total length, and its cache thrashes).
    LiteralAlternation alternation;
    if (findLiteralAlternation(ast, alternation) && alternation.strings.size() >= tuning::kLiteralSetMinStrings) {
        programs_.alternation = std::move(alternation);
        choose();
        return;
    }
    // Reversed: for the DFA that reads backwards, and for the endings that
    // tell where no match can be.
    programs_.reversed = compileAst(ast, true);
    InnerLiteral inner;
    if (findInnerLiteral(ast, inner)) programs_.inner = inner;
    programs_.innerBytes = findInnerBytes(ast);
    if (hasLongLookaheads(forward) && !forward.hasBackrefs) compileLoose(ast, programs_);
    choose();
}

Plan::Plan(std::string_view pattern, const EngineEntry& engine, const SyntaxOptions& options) {
    const Ast ast = parse(pattern, options);
    programs_.forward = compileAst(ast);
    LiteralAlternation alternation;
    if (findLiteralAlternation(ast, alternation)) programs_.alternation = std::move(alternation);
    CharacterRun run;
    if (findCharacterRun(ast, run)) programs_.characterRun = std::move(run);
    if (engine.needs != Needs::Forward) programs_.reversed = compileAst(ast, true);
    if (engine.needs == Needs::Loose && hasLongLookaheads(programs_.forward) && !programs_.forward.hasBackrefs)
        compileLoose(ast, programs_);
    if (!engine.supports(programs_)) throw EngineRefused("the chosen engine cannot run this pattern");
    parts_.whole = engine.make(programs_, slots_);
    matcher_ = parts_.whole.get();
    named_ = engine.name;
    decide("stroj", true, Why::Named);
}

// Every part, in order; each taken or passed over, with why.
void Plan::choose() {
    const Programs& p = programs_;
    const Program& prog = p.forward;
    // A plain string, or one run of a class: the engine answers alone.
    if (std::optional<Literal> literal = Literal::of(prog)) {
        decide("pevný řetězec", true, Why::Literal);
        parts_.whole = std::make_unique<Literal>(std::move(*literal));
        matcher_ = parts_.whole.get();
        return;
    }
    decide("pevný řetězec", false, Why::NotLiteral);
    if (std::optional<ClassRun> run = ClassRun::of(prog)) {
        decide("běh třídy", true, Why::ClassRun);
        parts_.whole = std::make_unique<ClassRun>(std::move(*run));
        matcher_ = parts_.whole.get();
        return;
    }
    decide("běh třídy", false, Why::NotClassRun);
    if (CharacterRunEngine::supports(p)) {
        decide("běh znaků", true, Why::CharacterRun);
        parts_.whole = std::make_unique<CharacterRunEngine>(prog, *p.characterRun);
        matcher_ = parts_.whole.get();
        return;
    }
    if (unicode_) decide("běh znaků", false, Why::NotCharacterRun);
    if (p.alternation) {
        // Many strings: the literal automaton finds the match; groups the
        // shape does not place come from the exact engines on its span.
        auto set = std::make_unique<LiteralSetEngine>(prog, *p.alternation);
        decide("seznam řetězců", true, Why::LiteralSet);
        if (prog.facts.allPlacesKnown) {
            parts_.whole = std::move(set);
            matcher_ = parts_.whole.get();
            return;
        }
        parts_.literalSet = std::move(set);
        parts_.pike = std::make_unique<PikeVM>(prog, slots_);
        if (BoundedBacktracker::supports(prog)) parts_.bounded = std::make_unique<BoundedBacktracker>(prog, slots_);
        decide("skupiny", true, parts_.bounded ? Why::GroupsBounded : Why::GroupsByPike);
        strategy_ = std::make_unique<Strategy>(prog, parts_, slots_);
        matcher_ = strategy_.get();
        return;
    }

    // Where a match can begin: the prefixes, or the rarest bytes at an
    // offset; a string a few bytes in where neither is rare; the first
    // bytes of an item a few bytes in where they give fewer places than
    // what was found so far (`"` one to three bytes into `(\s|–)"…` in
    // Unicode mode, against the second bytes of the dash's form).
    double rate = 1;
    std::unique_ptr<Prefilter> prefilter = prefixFilter(prog, rate);
    if ((!prefilter || !prefilter->beatsAutomaton()) && p.inner) {
        auto inner = std::make_unique<Prefilter>(p.inner->bytes, p.inner->minOffset, p.inner->maxOffset);
        if (inner->beatsAutomaton()) {
            prefilter = std::move(inner);
            rate = 0;
        }
    }
    double innerRate = 1;
    if (std::unique_ptr<Prefilter> inner = innerBytesFilter(p.innerBytes, prog.facts.starts, innerRate);
        inner && inner->beatsAutomaton() && (!prefilter || !prefilter->beatsAutomaton() || innerRate < rate))
        prefilter = std::move(inner);
    if (!p.reversed.insts.empty()) parts_.ending = requiredEnding(p.reversed);

    if (prog.hasBackrefs) {
        decide("backtracking", true, Why::Backreferences);
        parts_.backtracker = std::make_unique<Backtracker>(prog, slots_);
    } else {
        parts_.pike = std::make_unique<PikeVM>(prog, slots_);
        if (BoundedBacktracker::supports(prog)) parts_.bounded = std::make_unique<BoundedBacktracker>(prog, slots_);
        if (Dfa::supports(prog, p.reversed)) {
            decide("automat", true, Why::Dfa);
            parts_.dfa = std::make_unique<Dfa>(prog, p.reversed, slots_);
        } else {
            decide("automat", false, hasLongLookaheads(prog) ? Why::LongLookaheads : Why::TooManyKinds);
            if (Loose::supports(p)) {
                decide("volný automat", true, Why::Loose);
                parts_.loose = std::make_unique<Loose>(p, Exact{prog, parts_.bounded.get(), *parts_.pike}, slots_);
            } else {
                decide("volný automat", false, Why::NoLoose);
            }
        }
        if (parts_.dfa || parts_.loose) {
            decide("skupiny", true,
                   prog.facts.allPlacesKnown ? Why::GroupsByShape
                   : parts_.bounded          ? Why::GroupsBounded
                                             : Why::GroupsByPike);
            decide("Pike VM", true, Why::PikeAfterDfa);
        } else {
            decide("Pike VM", true, Why::PikeAlone);
        }
    }

    // The DFA skips over bytes that cannot begin a match by itself; a
    // prefilter must do better than that to be worth its tries.
    if (!prefilter) {
        decide("předfiltr", false, Why::NoPrefix);
    } else if ((parts_.dfa || parts_.loose) && !prefilter->beatsAutomaton()) {
        decide("předfiltr", false, Why::PrefixFrequent);
        frequent_ = std::move(prefilter);
    } else {
        decide("předfiltr", true, Why::Prefilter);
        parts_.prefilter = std::move(prefilter);
    }
    decide("povinný konec", parts_.ending != nullptr, parts_.ending ? Why::Ending : Why::NoEnding);
    strategy_ = std::make_unique<Strategy>(prog, parts_, slots_);
    matcher_ = strategy_.get();
}

bool Plan::took(Why why) const {
    for (const Decision& d : decisions_)
        if (d.why == why) return true;
    return false;
}

// Why, in words: made only when asked, so that compiling a pattern builds
// no text.
std::string Plan::because(Why why) const {
    switch (why) {
        case Why::Literal:
            return "vzor je řetězec „" + Prefilter::shown(static_cast<const Literal&>(*parts_.whole).bytes()) +
                   "“ s kontrolami na pevných místech: hledá se jako řetězec, po dvou nejvzácnějších bajtech, "
                   "bez automatu";
        case Why::NotLiteral: return "vzor není jeden pevný řetězec";
        case Why::ClassRun:
            return "vzor je jeden hladový běh třídy " +
                   std::to_string(static_cast<const ClassRun&>(*parts_.whole).set().count()) +
                   " bajtů: na její první bajt skokem, konec běhu po šestnácti bajtech, bez automatu";
        case Why::NotClassRun: return "vzor není jeden běh jedné třídy bajtů";
        case Why::CharacterRun: {
            const CharacterRun& run = static_cast<const CharacterRunEngine&>(*parts_.whole).run();
            return "vzor je jeden hladový běh třídy " + std::to_string(run.set.size()) +
                   " znaků: na bajt, jímž může začít, skokem, znaky běhu podle tabulky, bez automatu";
        }
        case Why::NotCharacterRun: return "vzor není jeden běh jedné třídy znaků";
        case Why::LiteralSet: {
            const LiteralSet& set = parts_.literalSet
                                        ? parts_.literalSet->set()
                                        : static_cast<const LiteralSetEngine&>(*parts_.whole).set();
            return "vzor je seznam " + std::to_string(set.size()) +
                   " řetězců: hledá je literální automat (Aho-Corasick, nejlevější shoda a z ní první řetězec "
                   "v pořadí vzoru) jedním průchodem, ať je jich kolik chce" +
                   (programs_.alternation->hasTail ? "; za řetězcem bere nejdelší běh třídy bajtů, jímž vzor končí" : "");
        }
        case Why::Backreferences:
            return "vzor má zpětné odkazy: hledá je jediný stroj, který je umí (backtracking; může trvat až "
                   "exponenciálně dlouho)";
        case Why::Dfa:
            return "dopředný líný DFA najde konec shody, zpětný její začátek; na prvním místě, kde shoda může "
                   "začít, zkusí nejdřív shodu právě tam (přestane, čtou-li ty pokusy marně)";
        case Why::LongLookaheads:
            return "vzor má dlouhé podmínky (?= ) nebo (?! ), které automat z následujících bajtů nerozhodne";
        case Why::TooManyKinds: return "vzor má příliš mnoho krátkých podmínek dopředu";
        case Why::Loose: {
            const Loose& loose = *parts_.loose;
            std::string how =
                "DFA nad vzorem s dlouhými podmínkami považovanými za splněné najde místo, kde shoda může začít";
            how += loose.splits() ? "; kde shoda končí, řekne tvar vzoru, bez přesného stroje"
                                  : "; přesný stroj tam rozhodne, jinak o bajt dál";
            if (loose.marks()) how += "; kde shody přicházejí hustě, jeden průchod odzadu označí všechny začátky";
            return how + " (kde jsou místa příliš hustá, hledá dál Pike VM)";
        }
        case Why::NoLoose: return "ani vzor bez dlouhých podmínek automat nezvládne";
        case Why::GroupsByShape: return "skupiny dává tvar vzoru";
        case Why::GroupsBounded:
            return "skupiny hledá na úseku shody ohraničený backtracking, na dlouhém úseku Pike VM";
        case Why::GroupsByPike: return "skupiny hledá na úseku shody Pike VM";
        case Why::PikeAfterDfa: return "hledá dál, kde automat vzdá (jeho paměť stavů se stále přeplňuje)";
        case Why::PikeAlone: return "hledá sám, lineárně, bez automatu";
        case Why::NoPrefix: return "vzor nezačíná žádným pevným řetězcem ani vzácnými bajty";
        case Why::PrefixFrequent:
            return "to, co by hledal (" + frequent_->describe() + "), je v textu časté: automat přeskakuje sám rychleji";
        case Why::Prefilter:
            return "místa, kde shoda může začít, hledá podle: " + parts_.prefilter->describe() +
                   " (vzdá se, kde místa přicházejí hustě)";
        case Why::Ending:
            return "každá shoda končí: " + parts_.ending->describe() +
                   "; kde žádný nenásleduje, shoda není (jedno hledání stačí mnoha hledáním shody)";
        case Why::NoEnding: return "shody nekončí žádným krátkým pevným řetězcem";
        case Why::Named: return std::string("zvolen jménem: ") + named_;
    }
    return "";
}

std::string Plan::summary() const {
    if (named_) return std::string("jen stroj ") + named_;
    if (took(Why::Literal))
        return "pevný řetězec „" + Prefilter::shown(static_cast<const Literal&>(*parts_.whole).bytes()) + "“: hledá se přímo, bez automatu";
    if (took(Why::LiteralSet)) {
        const LiteralSet& set =
            parts_.literalSet ? parts_.literalSet->set() : static_cast<const LiteralSetEngine&>(*parts_.whole).set();
        std::string out = "seznam " + std::to_string(set.size()) + " řetězců: literální automat, jeden průchod textem";
        if (parts_.literalSet) out += "\n" + because(parts_.bounded ? Why::GroupsBounded : Why::GroupsByPike);
        return out;
    }
    if (took(Why::ClassRun))
        return "běh třídy " + std::to_string(static_cast<const ClassRun&>(*parts_.whole).set().count()) +
               " bajtů: skok na první bajt třídy, konec běhu po šestnácti bajtech";
    if (took(Why::CharacterRun))
        return "běh třídy " + std::to_string(static_cast<const CharacterRunEngine&>(*parts_.whole).run().set.size()) +
               " znaků: skok na bajt, jímž může začít, znaky běhu podle tabulky, bez automatu";
    std::string out;
    const bool automaton = parts_.dfa || parts_.loose;
    if (automaton && !parts_.prefilter) {
        out = "hledá se automatem bajt po bajtu: ";
        out += frequent_ ? "začátek pravidla (" + frequent_->describe() + ") je v textu častý"
                         : "pravidlo nezačíná žádným pevným řetězcem";
    } else {
        out = parts_.backtracker ? "backtracking (vzor má zpětné odkazy)"
              : parts_.dfa       ? "automat (DFA)"
              : parts_.loose     ? "automat s dlouhými podmínkami za splněnými, přesný stroj na místě"
                                 : "Pike VM (lineárně, bez automatu: " + because(took(Why::LongLookaheads)
                                                                                     ? Why::LongLookaheads
                                                                                     : Why::TooManyKinds) +
                                       ")";
        if (parts_.prefilter) out += "; místa, kde může začít, hledá předfiltr: " + parts_.prefilter->describe();
    }
    if (automaton && programs_.forward.groups > 1) {
        for (const Decision& d : decisions_)
            if (std::string_view(d.part) == "skupiny") out += "\n" + because(d.why);
    }
    return out;
}

std::string Plan::describe() const {
    std::string out;
    for (const Decision& d : decisions_) out += (d.taken ? "+ " : "- ") + std::string(d.part) + ": " + because(d.why) + "\n";
    return out;
}
std::string Plan::describeCounts(const Counts& c) {
    std::string out;
    auto line = [&](std::uint32_t n, const char* what) {
        if (n == 0) return;
        out += what;
        if (n > 1) out += " (" + std::to_string(n) + "×)";
        out += "\n";
    };
    line(c.prefilterGivenUp, "předfiltr vzdán: místa přicházela příliš hustě, automat přeskakoval sám");
    line(c.prefilterTriesLong, "pokusy předfiltru četly daleko: převzalo hledání bez předfiltru");
    line(c.endingScansStopped, "hledání povinného konce zastaveno: konce se nacházely hned vedle");
    line(c.anchoredTriesStopped, "pokusy automatu o shodu na prvním možném místě zastaveny: četly marně");
    line(c.dfaGaveUp, "automat vzdal: jeho paměť stavů se stále přeplňovala");
    line(c.pikeAfterDfa, "hledání, která místo automatu dokončil Pike VM");
    line(c.dfaCacheCleared, "paměť stavů automatu vymazána, aby bylo místo");
    line(c.tailStops, "opakované čtení zastaveno tam, kde dřívější čtení skončilo bez shody");
    line(c.accelerationStopped, "skoky automatu přes opakované bajty zastaveny: byly příliš krátké");
    line(c.characterJumps, "stavy automatu, které přeskakují celé znaky UTF-8");
    line(c.looseGivenUp, "kandidáti volného automatu příliš hustí: dál hledal jen Pike VM");
    line(c.placesMarked, "začátky shod označeny jedním průchodem od konce textu");
    line(c.markingGaveUp, "označení začátků shod se nepodařilo dokončit");
    line(c.lookaheadPasses, "podmínka dopředu spočtena jedním průchodem celým textem");
    line(c.boundedTooLong, "úsek příliš dlouhý pro ohraničený backtracking: hledal Pike VM");
    return out;
}

}  // namespace rx
