#!/usr/bin/env python3
"""Scaling run: hunts cliffs. For each family of rules the pattern grows
(more words in an alternation, a longer counted repeat, a bigger class,
deeper groups, a longer lookahead body) and the time per megabyte of text is
printed against the pattern's size, for prepis (the whole tool on a
generated Czech-like document) beside PCRE2-JIT and perl on the same rule,
their outputs compared with prepis's byte for byte.

A cliff is a step of more than 4x in time per megabyte between two
neighbouring sizes of a family (a run that times out counts as the time
limit); the run lists every one it finds, for every tool.

    bench/peers/scaling.py [--quick] [--prepis build/prepis] [options]

Every run has a time limit (--timeout, default 60 s): a run that hits it is
reported as "timeout", and that tool skips the larger sizes of the family.
The time per megabyte is the run's CPU time (user and system: a machine
shared with other jobs disturbs it less than wall time) less the same
tool's for a rule that never matches (process start, reading and writing
the document), over the document's size; at least one run, up to --repeat
while a run stays under two seconds, the least counting. A run that times
out counts as the limit.
"""

import argparse
import datetime
import os
import platform
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import benchlib  # noqa: E402
import kinds  # noqa: E402
import run as peers  # noqa: E402
import translate  # noqa: E402

TOOLS = ["prepis", "pcre2", "perl"]
# Steps above this ratio are cliffs; times below the floor (ms per MB, after
# the fixed cost is taken off) count as the floor, so that noise on runs of a
# few milliseconds makes none.
CLIFF = 4.0
FLOOR_MS = 5.0
# A run this long is not repeated.
REPEAT_BELOW_S = 2.0


def class_of(count):
    """A bracket of `count` bytes, the ones most frequent in Czech prose
    first; anything but a letter or a digit written as \\xHH."""
    order = (b" etaoinsrlvkdpmucyhzbjgfwxq" + bytes(range(0xC3, 0xC6)) + b",.ENPSVTKOAZBDHJLMR0123456789"
             + bytes(range(0x80, 0xC0)) + b"\t-\"'()!?:;/%")
    seen = []
    for b in order:
        if b not in seen:
            seen.append(b)
    chars = seen[:count]
    body = b""
    for b in chars:
        body += bytes([b]) if bytes([b]).isalnum() and b < 0x80 else b"\\x%02x" % b
    return b"[" + body + b"]"


def families():
    """(name, what grows, sizes, rule for a size, document: "glossary" for
    prose full of the listed words, or "prose")."""
    words = kinds.glossary(10000)
    stop = kinds.ascii_words(500)
    big = [10, 30, 100, 300, 1000, 2000, 3000, 5000, 10000]
    return [
        ("words", "words in `(?:w1|…|wN)` → `[$&]`", big,
         lambda n: (kinds.alternation(words[:n]), b"[$&]"), "glossary"),
        ("words \\b", "words in `\\b(?:w1|…|wN)\\b` → `[$&]`", big,
         lambda n: (b"\\b" + kinds.alternation(words[:n]) + b"\\b", b"[$&]"), "glossary"),
        # The same list on a document that draws from the N words alone, so
        # that matches stay about as dense as N grows: what the list's size
        # costs, apart from the work of more matches.
        ("own words \\b", "words in `\\b(?:w1|…|wN)\\b` → `[$&]`", big,
         lambda n: (b"\\b" + kinds.alternation(words[:n]) + b"\\b", b"[$&]"), "own glossary"),
        ("stems", "words in `\\b(?:w1|…|wN)\\w*` → `[$&]` (a word list as stems, any ending)", big,
         lambda n: (b"\\b" + kinds.alternation(words[:n]) + b"\\w*", b"[$&]"), "glossary"),
        ("stop words", "words in `\\b(?!(?:w1|…|wN)\\b)\\w+` → `{$&}`", [1, 3, 8, 30, 100, 300, 500],
         lambda n: (b"\\b(?!" + kinds.alternation(stop[:n]) + b"\\b)\\w+", b"{$&}"), "prose"),
        ("counted", "N in `\\b\\w{1,N}\\b` → `[$&]`", [1, 3, 10, 30, 100, 300, 1000],
         lambda n: (b"\\b\\w{1,%d}\\b" % n, b"[$&]"), "prose"),
        ("class", "bytes in `[…]+` → `<$&>`", [1, 2, 4, 8, 16, 32, 64, 128],
         lambda n: (class_of(n) + b"+", b"<$&>"), "prose"),
        ("nested", "groups in `((…(\\w+)…))` → `[$1]`", [1, 3, 10, 30, 100, 300, 1000],
         lambda n: (b"(" * n + b"\\w+" + b")" * n, b"[$1]"), "prose"),
        ("lookahead", "N in `\\b\\w+(?=\\s\\w{N})` → `[$&]` (a body of N + 1 bytes)",
         [1, 2, 3, 4, 6, 8, 12, 16, 24, 32],
         lambda n: (b"\\b\\w+(?=\\s\\w{%d})" % n, b"[$&]"), "prose"),
    ]


def measure(argv, repeat, timeout, env):
    """The least CPU time of up to `repeat` runs (one only when it takes a
    while)."""
    best = None
    for _ in range(repeat):
        r = benchlib.run_measured(argv, timeout, None, env)
        if not r.ok:
            return r
        if best is None or r.cpu < best.cpu:
            best = r
        if r.seconds > REPEAT_BELOW_S:
            break
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true", help="200 KB document, 10 s limit")
    ap.add_argument("--prepis", default=os.path.join(REPO, "build", "prepis"))
    ap.add_argument("--size-mb", type=float, help="document size in MB (default 1, quick 0.2)")
    ap.add_argument("--timeout", type=float, help="seconds per run (default 60, quick 10)")
    ap.add_argument("--repeat", type=int, help="runs per measurement at most (default 3, quick 1)")
    ap.add_argument("--tools", default=",".join(TOOLS), help="comma-separated subset of " + ",".join(TOOLS))
    ap.add_argument("--families", default="", help="comma-separated names (default all)")
    ap.add_argument("--driver-dir", default=os.path.join(REPO, "build", "bench-peers"))
    ap.add_argument("--markdown", help="also write the report to this file")
    args = ap.parse_args()

    size = int((args.size_mb or (0.2 if args.quick else 1)) * 1e6)
    timeout = args.timeout or (10 if args.quick else 60)
    repeat = args.repeat or 3
    wanted = [t for t in args.tools.split(",") if t]
    for t in wanted:
        if t not in TOOLS:
            ap.error("unknown tool %s" % t)
    chosen = [f for f in families() if not args.families or f[0] in args.families.split(",")]
    found, missing = peers.find_tools(args)
    tools = [t for t in wanted if t in found]
    env = dict(os.environ, LC_ALL="C")

    workdir = tempfile.mkdtemp(prefix="prepis-scaling-")
    lines = []
    cliffs = []
    try:
        docs = {"prose": os.path.join(workdir, "prose"), "glossary": os.path.join(workdir, "glossary")}
        benchlib.write_document(docs["prose"], size)
        kinds.write_glossary_document(docs["glossary"], size)
        mb = size / 1e6

        def plan_for(tool, rule, name):
            if tool == "prepis":
                path = os.path.join(workdir, "rules-" + name)
                benchlib.write_rules(path, [rule])
                return path
            path = os.path.join(workdir, "plan-%s-%s" % (tool, name))
            with open(path, "wb") as f:
                f.write(translate.translate(tool, [rule]))
            return path

        # What each tool takes for a rule that never matches: `#` is in no
        # document (and a bracket, since a line that begins with it is a
        # comment in a rules file).
        base = {}
        for tool in tools:
            out = os.path.join(workdir, "out-base-" + tool)
            argv, _ = peers.command(tool, found[tool][0], docs["prose"], out, plan_for(tool, (b"[#]", b"#"), "base"))
            r = measure(argv, max(repeat, 3), timeout, env)
            base[tool] = r.cpu if r.ok else 0.0
            print("base %s: %s" % (tool, "%.3f s" % r.cpu if r.ok else r.status), file=sys.stderr, flush=True)

        lines.append("Scaling run, %s: a %d-byte Czech-like document, %g s limit per run, best of up to %d; "
                     "%s, %d CPUs." % (datetime.date.today().isoformat(), size, timeout, repeat,
                                       platform.machine(), os.cpu_count()))
        lines.append("")
        for tool in wanted:
            if tool in found:
                lines.append("- %s: %s; a rule that never matches takes %.1f ms" % (tool, found[tool][1],
                                                                                   base[tool] * 1e3))
            else:
                lines.append("- %s: unavailable: %s" % (tool, missing[tool]))
        lines.append("")
        lines.append("Documents: \"prose\" is the Czech-like prose of the other benchmarks; \"glossary\" "
                     "the same with a third of its words drawn from the list the word families take "
                     "their first N from (kinds.glossary: the prose's words, then made-up ones); \"own "
                     "glossary\" the same drawn from the first N alone, made anew for each N.")
        lines.append("")
        lines.append("Milliseconds of CPU time per MB of document, less the tool's for a rule that never matches; "
                     "\"differs\": output not prepis's; \"n/a\": the tool refuses the rule; \"skipped\": "
                     "a smaller size timed out.")
        for name, grows, sizes, rule_of, kind in chosen:
            doc = docs.get(kind)
            lines.append("")
            lines.append("### %s: %s, on the %s document" % (name, grows, kind))
            lines.append("")
            lines.append("| N | pattern bytes | %s |" % " | ".join(tools))
            lines.append("|---|---|%s" % ("---|" * len(tools)))
            previous = {}  # tool -> (size, ms per MB or None for a timeout)
            stopped = set()
            for n in sizes:
                rule = rule_of(n)
                if kind == "own glossary":
                    doc = os.path.join(workdir, "glossary-%d" % n)
                    kinds.write_glossary_document(doc, size, count=n)
                cells = {}
                digests = {}
                for tool in tools:
                    if tool in stopped:
                        cells[tool] = "skipped"
                        continue
                    try:
                        plan = plan_for(tool, rule, "%s-%d" % (name.replace(" ", "_").replace("\\", ""), n))
                    except translate.Untranslatable as e:
                        cells[tool] = "n/a (%s)" % e
                        continue
                    out = os.path.join(workdir, "out-" + tool)
                    argv, _ = peers.command(tool, found[tool][0], doc, out, plan)
                    print("%s N=%d / %s ..." % (name, n, tool), file=sys.stderr, flush=True)
                    r = measure(argv, repeat, timeout, env)
                    ms = None
                    if r.ok:
                        ms = max(r.cpu - base[tool], 0.0) * 1e3 / mb
                        digests[tool] = peers.digest(out)
                        cells[tool] = "%.1f" % ms
                    elif r.status == "timeout":
                        cells[tool] = "timeout"
                        stopped.add(tool)
                        ms = timeout * 1e3 / mb
                    else:
                        cells[tool] = r.status if r.status != "n/a" else "n/a (refused)"
                    if os.path.exists(out):
                        os.remove(out)
                    if ms is not None:
                        if tool in previous:
                            n0, ms0 = previous[tool]
                            step = max(ms, FLOOR_MS) / max(ms0, FLOOR_MS)
                            if step > CLIFF:
                                cliffs.append("%s, %s: N %d → %d, %s → %s ms per MB (×%.0f)"
                                              % (tool, name, n0, n, "%.1f" % ms0,
                                                 "timeout" if r.status == "timeout" else "%.1f" % ms, step))
                        previous[tool] = (n, ms)
                    print("  %s" % cells[tool], file=sys.stderr, flush=True)
                if "prepis" in digests:
                    for tool, d in digests.items():
                        if tool != "prepis" and d != digests["prepis"]:
                            cells[tool] += " (differs)"
                lines.append("| %d | %d | %s |" % (n, len(rule[0]), " | ".join(cells[t] for t in tools)))
        lines.append("")
        lines.append("Cliffs (a step of more than %gx between neighbouring sizes, times under %g ms per MB "
                     "counted as %g):" % (CLIFF, FLOOR_MS, FLOOR_MS))
        lines.append("")
        lines += ["- " + c for c in cliffs] or ["- none"]
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    report = "\n".join(lines) + "\n"
    sys.stdout.write(report)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(report)


if __name__ == "__main__":
    main()
