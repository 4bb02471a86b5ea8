#include "regex/compiler.h"

#include <algorithm>
#include <memory>

#include "regex/error.h"
#include "regex/utf8_layout.h"

namespace rx {

namespace {

constexpr const char* kTooLarge =
    "výraz je po rozvinutí opakování příliš velký (nejvýše 4000000 instrukcí)";
constexpr const char* kTooDeep = "podmínky (?= ) a (?! ) jsou vnořené příliš hluboko (nejvýše 64)";
constexpr const char* kTooManyEmptyLoops =
    "příliš mnoho do sebe vnořených opakování, která mohou proběhnout naprázdno (nejvýše 8)";
constexpr const char* kTooManyEmptyLoopsInAll =
    "příliš mnoho opakování, která mohou proběhnout naprázdno (nejvýše 10 i s kopiemi opakování s počtem)";
constexpr const char* kTooLargeWithEmptyLoops =
    "výraz s opakováním, které může proběhnout naprázdno, je příliš velký";

// A program whose loops can iterate emptily keeps, for the walk between two
// bytes, a table of what each part of it can reach: instructions times byte
// instructions bits. Beyond this many bytes such a program is refused.
constexpr std::size_t kMaxReachTable = std::size_t{64} << 20;

// Facts about every node, gathered in one pass: a node's kids always stand
// before it in the arena, so a forward pass sees kids first.
struct NodeFacts {
    std::vector<std::uint64_t> size;     // instructions it compiles to (saturating)
    std::vector<bool> nullable;          // can match without consuming (matchesEmpty())
    std::vector<std::uint32_t> lookDepth;
    std::vector<std::uint32_t> emptyLoopDepth;  // loops that can iterate emptily, nested
    std::vector<std::uint64_t> loopCount;       // such loops in its expansion (saturating)
    bool emptyLoops = false;
};

// Loops that can iterate emptily may nest at most kMaxEmptyLoopDepth deep,
// and there may be at most kMaxEmptyLoops of them (each copy of a counted
// repeat counts): the walk between two bytes follows such loops exactly as a
// backtracking search would, and its cost grows steeply with their nesting
// (a few milliseconds per walk at that depth, in the worst shapes) and about
// doubles with each loop more where none of the ways can end the match (ten
// take tens of milliseconds, sixteen seconds). Real patterns have one or two.
NodeFacts gather(const Ast& ast, const Utf8Layout& chars) {
    const std::size_t n = ast.nodes.size();
    NodeFacts f;
    f.size.assign(n, 0);
    f.nullable = matchesEmpty(ast);
    f.lookDepth.assign(n, 0);
    f.emptyLoopDepth.assign(n, 0);
    f.loopCount.assign(n, 0);
    constexpr std::uint64_t cap = std::uint64_t{1} << 40;
    for (std::size_t i = 0; i < n; ++i) {
        const Node& node = ast.nodes[i];
        const std::uint32_t* kids = ast.kidsOf(node);
        std::uint32_t nested = 0;
        std::uint64_t loopsHere = 0;
        for (std::uint32_t k = 0; k < node.kidCount; ++k) {
            nested = std::max(nested, f.emptyLoopDepth[kids[k]]);
            loopsHere = std::min(cap, loopsHere + f.loopCount[kids[k]]);
        }
        std::uint64_t size = 0;
        std::uint32_t depth = 0;
        switch (node.kind) {
            case NodeKind::Empty:
            case NodeKind::TextBegin:
            case NodeKind::TextEnd:
            case NodeKind::WordBoundary:
            case NodeKind::NotWordBoundary:
            case NodeKind::UnicodeWordBoundary:
            case NodeKind::NotUnicodeWordBoundary:
            case NodeKind::Backref:
            case NodeKind::Byte:
            case NodeKind::Set:
                size = 1;
                break;
            case NodeKind::Chars:
                size = chars.size(node.value);
                break;
            case NodeKind::Concat:
                for (std::uint32_t k = 0; k < node.kidCount; ++k) {
                    size = std::min(cap, size + f.size[kids[k]]);
                    depth = std::max(depth, f.lookDepth[kids[k]]);
                }
                break;
            case NodeKind::Alternate:
                size = node.kidCount;
                for (std::uint32_t k = 0; k < node.kidCount; ++k) {
                    size = std::min(cap, size + f.size[kids[k]]);
                    depth = std::max(depth, f.lookDepth[kids[k]]);
                }
                break;
            case NodeKind::Group:
                size = f.size[kids[0]] + 2;
                depth = f.lookDepth[kids[0]];
                break;
            case NodeKind::Lookahead:
                size = f.size[kids[0]] + 2;
                depth = f.lookDepth[kids[0]] + 1;
                break;
            case NodeKind::Repeat: {
                const std::uint64_t body = f.size[kids[0]] + 1;
                std::uint64_t copies = 1;
                if (node.form == RepeatForm::Counted)
                    copies = node.max == kUnbounded ? std::uint64_t{node.min} + 1 : node.max;
                size = std::min(cap, std::max<std::uint64_t>(copies, 1) * body);
                depth = f.lookDepth[kids[0]];
                const bool loops = node.form == RepeatForm::Star || node.form == RepeatForm::Plus ||
                                   (node.form == RepeatForm::Counted && node.max == kUnbounded);
                // The looping copy holds the body's loops once; the copies
                // before it, and bounded ones, hold them once each.
                loopsHere = std::min(cap, f.loopCount[kids[0]] * std::max<std::uint64_t>(copies, 1));
                if (loops && f.nullable[kids[0]]) {
                    f.emptyLoops = true;
                    ++nested;
                    loopsHere = std::min(cap, loopsHere + 1);
                }
                break;
            }
        }
        f.loopCount[i] = loopsHere;
        f.size[i] = size;
        f.lookDepth[i] = depth;
        f.emptyLoopDepth[i] = nested;
    }
    return f;
}

// Continuation passing over an explicit task stack: a node is compiled once
// the start of what follows it is known, so a task names the node, the hole
// holding its continuation (`k`) and the hole that receives its own start
// (`dest`). A hole is a cell for an instruction index not known yet; tasks
// that patch an instruction's branch or next from a hole run after the
// tasks that fill the hole. Tasks pushed first run last.
class Compiler {
public:
    Compiler(const Ast& ast, bool reversed) : ast_(ast), reversed_(reversed), chars_(ast.charSets, reversed) {}

    Program run() {
        {
            // Only the root's facts are kept: the per-node tables go before
            // the program is laid out, so that it and the analysis reuse
            // their memory.
            const NodeFacts facts = gather(ast_, chars_);
            if (facts.size[ast_.root] + 2 > kMaxProgramSize) throw PatternError(kTooLarge);
            if (facts.lookDepth[ast_.root] > kMaxLookaheadDepth) throw PatternError(kTooDeep);
            if (facts.emptyLoopDepth[ast_.root] > kMaxEmptyLoopDepth) throw PatternError(kTooManyEmptyLoops);
            if (facts.loopCount[ast_.root] > kMaxEmptyLoops) throw PatternError(kTooManyEmptyLoopsInAll);
            prog_.matchesEmpty = facts.nullable[ast_.root];
            prog_.hasEmptyLoops = facts.emptyLoops;
            prog_.lookaheadDepth = facts.lookDepth[ast_.root];
            prog_.insts.reserve(static_cast<std::size_t>(facts.size[ast_.root]) + 2);
        }
        prog_.sets = ast_.sets;
        prog_.groups = ast_.groupCount + 1;
        prog_.reversed = reversed_;
        prog_.hasBackrefs = ast_.hasBackrefs;

        // About a hole per node, and at most two tasks per kid waiting at
        // once (an alternation's): room for as many as there are nodes.
        holes_.reserve(ast_.nodes.size() + 2);
        tasks_.reserve(ast_.nodes.size() + 2);
        prog_.insts.push_back(Inst{Op::Accept});  // index 0 stays unused
        const std::uint32_t accept = emit(Inst{Op::Accept});
        const std::uint32_t startHole = newHole();
        tasks_.push_back(Task{Task::Compile, ast_.root, newHole(accept), startHole, 0});
        while (!tasks_.empty()) {
            const Task t = tasks_.back();
            tasks_.pop_back();
            execute(t);
        }
        prog_.start = holes_[startHole];
        if (prog_.hasEmptyLoops) {
            std::size_t bytes = 0;
            for (const Inst& in : prog_.insts) bytes += in.consumes();
            if (prog_.insts.size() * ((bytes + 64) / 64) * 8 > kMaxReachTable)
                throw PatternError(kTooLargeWithEmptyLoops);
        }
        holes_ = {};
        tasks_ = {};
        if (!prog_.characterBlocks.empty()) prog_.charSets = ast_.charSets;
        prog_.facts = analyze(prog_);
        return std::move(prog_);
    }

private:
    struct Task {
        enum Kind { Compile, SetBranch, SetNext } kind;
        std::uint32_t node;  // Compile
        std::uint32_t k;     // Compile: hole holding the continuation
        std::uint32_t dest;  // Compile: hole receiving the start; SetBranch/SetNext: hole to read
        std::uint32_t inst;  // SetBranch/SetNext
        // Compile: inside a lookahead's body, which reads forwards even in
        // a reversed program (it asks about the text after its position).
        bool inLookahead = false;
    };

    std::uint32_t emit(const Inst& in) {
        if (prog_.insts.size() >= kMaxProgramSize) throw PatternError(kTooLarge);
        prog_.insts.push_back(in);
        return static_cast<std::uint32_t>(prog_.insts.size() - 1);
    }

    std::uint32_t newHole(std::uint32_t value = 0) {
        holes_.push_back(value);
        return static_cast<std::uint32_t>(holes_.size() - 1);
    }

    void compile(std::uint32_t node, std::uint32_t k, std::uint32_t dest) {
        tasks_.push_back(Task{Task::Compile, node, k, dest, 0, inLookahead_});
    }
    void setBranch(std::uint32_t inst, std::uint32_t hole) { tasks_.push_back(Task{Task::SetBranch, 0, 0, hole, inst}); }
    void setNext(std::uint32_t inst, std::uint32_t hole) {
        tasks_.push_back(Task{Task::SetNext, 0, 0, hole, inst});
    }

    Inst simple(Op op, std::uint32_t arg, std::uint32_t next) {
        Inst in{op};
        in.arg = arg;
        in.next = next;
        return in;
    }

    std::uint32_t repeatInst(bool greedy, std::uint32_t next) {
        Inst in{Op::Repeat};
        in.greedy = greedy;
        in.arg = prog_.counters++;
        in.next = next;
        return emit(in);
    }

    // A chain of `count` copies of `kid`, the last continuing to `kHole`,
    // the first's start written to `dest`. Tasks pushed first run last.
    void chain(std::uint32_t kid, std::uint32_t count, std::uint32_t kHole, std::uint32_t dest) {
        if (count == 0) {
            holes_[dest] = holes_[kHole];
            return;
        }
        std::uint32_t d = dest;
        for (std::uint32_t c = 0; c + 1 < count; ++c) {
            const std::uint32_t next = newHole();
            compile(kid, next, d);
            d = next;
        }
        compile(kid, kHole, d);
    }

    void execute(const Task& t) {
        if (t.kind == Task::SetBranch) {
            prog_.insts[t.inst].branch = holes_[t.dest];
            return;
        }
        if (t.kind == Task::SetNext) {
            prog_.insts[t.inst].next = holes_[t.dest];
            return;
        }
        const Node& node = ast_.nodes[t.node];
        const std::uint32_t* kids = ast_.kidsOf(node);
        const std::uint32_t k = holes_[t.k];
        inLookahead_ = t.inLookahead;  // the tasks this one pushes inherit it
        // holes_ may grow below, so the destination is written by index.
        auto setDest = [&](std::uint32_t v) { holes_[t.dest] = v; };
        switch (node.kind) {
            case NodeKind::Empty: setDest(k); break;
            case NodeKind::Byte: setDest(emit(simple(Op::Byte, node.value, k))); break;
            case NodeKind::Set: setDest(emit(simple(Op::Set, node.value, k))); break;
            case NodeKind::TextBegin: setDest(emit(simple(Op::TextBegin, 0, k))); break;
            case NodeKind::TextEnd: setDest(emit(simple(Op::TextEnd, 0, k))); break;
            case NodeKind::WordBoundary: setDest(emit(simple(Op::WordBoundary, 0, k))); break;
            case NodeKind::NotWordBoundary: setDest(emit(simple(Op::NotWordBoundary, 0, k))); break;
            case NodeKind::UnicodeWordBoundary: setDest(emit(simple(Op::UnicodeWordBoundary, 0, k))); break;
            case NodeKind::NotUnicodeWordBoundary: setDest(emit(simple(Op::NotUnicodeWordBoundary, 0, k))); break;
            case NodeKind::Backref: {
                Inst in = simple(Op::Backref, node.value, k);
                in.caseless = node.caseless;
                setDest(emit(in));
                break;
            }
            case NodeKind::Chars: {
                // A class of code points as its UTF-8 automaton: backwards in
                // a reversed program, but for lookahead bodies.
                Utf8Layout& layout = t.inLookahead && reversed_ ? forwardChars() : chars_;
                if (prog_.insts.size() + layout.size(node.value) > kMaxProgramSize) throw PatternError(kTooLarge);
                const auto first = static_cast<std::uint32_t>(prog_.insts.size());
                const std::uint32_t entry = layout.emit(node.value, prog_, k);
                prog_.characterBlocks.push_back(
                    CharacterBlock{entry, first, static_cast<std::uint32_t>(prog_.insts.size()), k, node.value});
                setDest(entry);
                break;
            }
            case NodeKind::Concat: {
                const bool backwards = reversed_ && !t.inLookahead;
                auto kid = [&](std::uint32_t i) { return kids[backwards ? node.kidCount - 1 - i : i]; };
                std::uint32_t d = t.dest;
                for (std::uint32_t i = 0; i + 1 < node.kidCount; ++i) {
                    const std::uint32_t next = newHole();
                    compile(kid(i), next, d);
                    d = next;
                }
                compile(kid(node.kidCount - 1), t.k, d);
                break;
            }
            case NodeKind::Alternate: {
                // Alt_0(x: kid 0, next: Alt_1(... next: last kid))
                std::uint32_t previous = 0;
                for (std::uint32_t i = 0; i < node.kidCount; ++i) {
                    const std::uint32_t kidStart = newHole();
                    if (i + 1 < node.kidCount) {
                        const std::uint32_t alt = emit(Inst{Op::Alt});
                        if (previous) prog_.insts[previous].next = alt;
                        else holes_[t.dest] = alt;
                        setBranch(alt, kidStart);
                        previous = alt;
                    } else {
                        setNext(previous, kidStart);
                    }
                    compile(kids[i], t.k, kidStart);
                }
                break;
            }
            case NodeKind::Group: {
                const std::uint32_t end = emit(simple(Op::SaveEnd, node.value, k));
                const std::uint32_t begin = emit(simple(Op::SaveBegin, node.value, 0));
                setDest(begin);
                const std::uint32_t body = newHole();
                setNext(begin, body);
                compile(kids[0], newHole(end), body);
                break;
            }
            case NodeKind::Lookahead: {
                const std::uint32_t end = emit(Inst{Op::LookEnd});
                Inst in{Op::Lookahead};
                in.negative = node.negative;
                in.arg = prog_.lookaheads++;
                in.next = k;
                const std::uint32_t look = emit(in);
                setDest(look);
                const std::uint32_t body = newHole();
                setBranch(look, body);
                inLookahead_ = true;
                compile(kids[0], newHole(end), body);
                break;
            }
            case NodeKind::Repeat:
                repeat(node, kids[0], t);
                break;
        }
    }

    void repeat(const Node& node, std::uint32_t kid, const Task& t) {
        const std::uint32_t k = holes_[t.k];
        switch (node.form) {
            case RepeatForm::Star: {
                const std::uint32_t r = repeatInst(node.greedy, k);
                holes_[t.dest] = r;
                const std::uint32_t body = newHole();
                setBranch(r, body);
                compile(kid, newHole(r), body);
                return;
            }
            case RepeatForm::Plus: {
                const std::uint32_t r = repeatInst(node.greedy, k);
                setBranch(r, t.dest);
                compile(kid, newHole(r), t.dest);
                return;
            }
            case RepeatForm::Optional: {
                const std::uint32_t r = repeatInst(node.greedy, k);
                holes_[t.dest] = r;
                const std::uint32_t body = newHole();
                setBranch(r, body);
                compile(kid, t.k, body);
                return;
            }
            case RepeatForm::Counted:
                break;
        }
        const std::uint32_t min = node.min;
        const std::uint32_t max = node.max;
        std::uint32_t tail = t.k;
        if (max == kUnbounded) {
            const std::uint32_t r = repeatInst(node.greedy, k);
            const std::uint32_t body = newHole();
            setBranch(r, body);
            compile(kid, newHole(r), body);
            tail = newHole(r);
        } else if (max > min) {
            // R_1(x: copy_1 -> R_2(x: copy_2 -> ... -> out, next: out), next: out)
            std::vector<std::uint32_t> rs(max - min);
            for (auto& r : rs) r = repeatInst(node.greedy, k);
            for (std::size_t j = 0; j < rs.size(); ++j) {
                const std::uint32_t body = newHole();
                setBranch(rs[j], body);
                compile(kid, j + 1 < rs.size() ? newHole(rs[j + 1]) : t.k, body);
            }
            tail = newHole(rs[0]);
        }
        chain(kid, min, tail, t.dest);
    }

    // In a reversed program, a lookahead's body still reads forwards.
    Utf8Layout& forwardChars() {
        if (!forwardChars_) forwardChars_ = std::make_unique<Utf8Layout>(ast_.charSets, false);
        return *forwardChars_;
    }

    const Ast& ast_;
    const bool reversed_;
    Utf8Layout chars_;
    std::unique_ptr<Utf8Layout> forwardChars_;
    bool inLookahead_ = false;  // the task being executed is in a lookahead's body
    Program prog_;
    std::vector<std::uint32_t> holes_;
    std::vector<Task> tasks_;
};

}  // namespace

Program compileAst(const Ast& ast, bool reversed) { return Compiler(ast, reversed).run(); }

Program withoutLongLookaheads(const Program& prog) {
    Program out;
    out.insts = prog.insts;
    out.sets = prog.sets;
    out.start = prog.start;
    out.groups = prog.groups;
    out.counters = prog.counters;
    out.lookaheadDepth = prog.lookaheadDepth;
    out.hasBackrefs = prog.hasBackrefs;
    out.hasEmptyLoops = prog.hasEmptyLoops;
    out.matchesEmpty = prog.matchesEmpty;
    out.reversed = prog.reversed;
    // A long lookahead becomes a plain step to what follows it; its body,
    // and lookaheads in it, are then out of reach.
    for (Inst& in : out.insts) {
        if (in.op == Op::Lookahead && prog.facts.shortIndex[in.arg] < 0) {
            in.op = Op::Alt;
            in.branch = in.next;
        }
    }
    Walker reached(out);
    reached.run(out.start, [&](std::uint32_t pc) {
        const Inst& in = out.insts[pc];
        if (in.op == Op::Lookahead) reached.push(in.branch);
        return in.op == Op::Accept || in.op == Op::LookEnd ? Walk::Stop : Walk::Both;
    });
    // The short ones left, numbered again.
    for (std::size_t pc = 1; pc < out.insts.size(); ++pc) {
        Inst& in = out.insts[pc];
        if (in.op != Op::Lookahead) continue;
        if (!reached.visited(static_cast<std::uint32_t>(pc))) {
            in.op = Op::Alt;
            in.branch = in.next;
            continue;
        }
        in.arg = out.lookaheads++;
    }
    out.facts = analyze(out);
    return out;
}

}  // namespace rx
