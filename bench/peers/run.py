#!/usr/bin/env python3
"""Peer comparison: the same documents and rules through prepis and through
PCRE2, RE2, node, perl and GNU sed, each timed (best of N), its peak RSS taken,
and its output compared byte for byte with prepis's.

Every tool gets the same single-line document (the lines already joined as
prepis joins them) and the same rules, translated into its own syntax by
translate.py; a rule a tool cannot express gives "n/a", not a run of
something else. Each run has a time limit; a crash or a timeout is a result,
not the end of the comparison.

    bench/peers/run.py [--quick | --full] [--prepis build/prepis] [options]

Prints Markdown on standard output (a summary with one line per workload and
the ratio of prepis's time to the best peer's, then every run in detail) and
progress on standard error.
"""

import argparse
import datetime
import hashlib
import os
import platform
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import benchlib  # noqa: E402
import kinds  # noqa: E402
import translate  # noqa: E402

TOOLS = ["prepis", "pcre2", "re2", "node", "perl", "sed"]
# Whose output stands in for prepis's when prepis itself fails: engines that
# retry a non-empty match after an empty one, as prepis does, come first.
FALLBACK_REFERENCES = ["pcre2", "perl", "node", "re2", "sed"]


class Workload:
    """One row of the comparison. `document` names the kind of text (see
    make_document); `scale`, when given, sizes it as that fraction of the
    mode's document size (so the full mode's 20 MB gives the 1 MB and 100 KB
    of the small workloads); `batch`, when given, makes it that many small
    documents, each tool run once per document and timed as a whole."""

    def __init__(self, key, title, rules, document="czech", note="", scale=None, batch=None):
        self.key = key
        self.title = title
        self.rules = rules
        self.document = document
        self.note = note
        self.scale = scale
        self.batch = batch


def read_rules(*path):
    with open(os.path.join(REPO, *path), "rb") as f:
        return benchlib.parse_rules(f.read())


def workloads(size=20 * 10**6, batch_count=1000):
    """The built-in workloads for documents of `size` bytes."""
    typography = read_rules("bench", "workloads", "typography.rules")
    typografie = read_rules("rules", "typografie.pravidla")
    cisla = read_rules("rules", "cisla-a-data.pravidla")
    html = read_rules("rules", "html-na-text.pravidla")
    words = kinds.dictionary_rules()
    words5000 = kinds.alternation(kinds.glossary(5000))
    stop = kinds.ascii_words(len(kinds.STOP_WORDS))
    u = lambda s: s.encode("utf-8")  # noqa: E731
    return [
        Workload("a", "typography (%d rules)" % len(typography), typography,
                 note="bench/workloads/typography.rules"),
        Workload("b", "literal", [(u("náměstí"), u("NÁMĚSTÍ"))]),
        Workload("c", "words", [(rb"\b\w+\b", b"[$&]")]),
        # A rules file cannot hold a blank replacement line; ` $9` is one space
        # followed by a group the pattern lacks, which expands to nothing.
        Workload("d", "white space", [(rb"\s+", b" $9")],
                 note="`\\s+` -> ` $9`: one space (a blank replacement line would be skipped)"),
        Workload("e", "dates", [(rb"(\d+)\.(\d+)\.(\d{4})", b"$3-$2-$1")]),
        Workload("f", "pathological", [(b"(x+x+)+y", b"[$&]")], document="run",
                 note="`x` repeated, then `=y`: the `y` is there, so no engine can rule the "
                      "match out by a required-byte check"),
        Workload("g", "one long match", [(b".*", b"[$&]")]),
        Workload("h", "empty matches", [(b"x*", b"-")]),
        Workload("i", "literal alternation", [(u("pes|kočka|dům|město|řeka"), b"<$&>")]),
        # The rule sets that ship with prepis, each on text of its kind.
        Workload("j", "typografie.pravidla (%d rules)" % len(typografie), typografie,
                 note="rules/typografie.pravidla on the prose"),
        Workload("k", "cisla-a-data.pravidla (%d rules)" % len(cisla), cisla, document="numbers",
                 note="rules/cisla-a-data.pravidla on prose full of numbers, dates, versions and "
                      "account numbers"),
        Workload("l", "html-na-text.pravidla (%d rules)" % len(html), html, document="html",
                 note="rules/html-na-text.pravidla on generated HTML pages (CR at each line's end)"),
        Workload("m", "%d word rules, %s" % (len(words), human(size / 20)), words, document="plain", scale=1 / 20,
                 note="`\\bslovo\\b` -> the word with diacritics, %d rules, on prose typed "
                      "without diacritics (a twentieth of the usual size: 1 MB in full mode)" % len(words)),
        Workload("n", "%d word rules, %s" % (len(words), human(size / 200)), words, document="plain", scale=1 / 200,
                 note="the same on a two-hundredth (100 KB in full mode)"),
        Workload("o", "backreferences, lookaheads (%d rules)" % len(kinds.BACKREFERENCE_RULES),
                 kinds.BACKREFERENCE_RULES, document="numbers",
                 note="doubled words, quotes paired by a backreference, runs of one letter, a "
                      "thousands separator and a comma before \" že\" by lookahead "
                      "(bench/peers/kinds.py)"),
        Workload("p", "one line, its group, %s" % human(size / 20), [(b"^(.*)$", b"[$1]")], scale=1 / 20,
                 note="`^(.*)$` -> `[$1]`: one match whose group is the whole text (a twentieth of the usual size)"),
        Workload("q", "%d documents of 2 KB" % batch_count, typografie, document="small", batch=batch_count,
                 note="rules/typografie.pravidla on each of %d documents of 2000 bytes, one process each, "
                      "timed as a whole (time limit 10 times the usual)" % batch_count),
        # A word list as one rule: a glossary, names to anonymise, stop words.
        Workload("r", "5000-word alternation, %s" % human(size / 20), [(words5000, b"[$&]")], document="glossary",
                 scale=1 / 20,
                 note="`(?:w1|…|w5000)` -> `[$&]`: the prose's words, then made-up ones (kinds.glossary), "
                      "on prose a third of whose words are from a list of 10 000 such (a twentieth of the "
                      "usual size)"),
        Workload("s", "5000-word alternation, %s" % human(size), [(words5000, b"[$&]")], document="glossary",
                 note="the same on the full size"),
        Workload("t", "5000-word alternation in \\b, %s" % human(size / 20),
                 [(b"\\b" + words5000 + b"\\b", b"[$&]")], document="glossary", scale=1 / 20,
                 note="`\\b(?:w1|…|w5000)\\b` -> `[$&]`, on the same document as r"),
        Workload("u", "5000-word alternation in \\b, %s" % human(size),
                 [(b"\\b" + words5000 + b"\\b", b"[$&]")], document="glossary", note="the same on the full size"),
        Workload("v", "every word but 8 stop words", [(b"\\b(?!" + kinds.alternation(stop[:8]) + b"\\b)\\w+", b"{$&}")],
                 note="`\\b(?!(?:a|i|k|o|s|u|v|z)\\b)\\w+` -> `{$&}`"),
        Workload("w", "every word but %d stop words" % len(kinds.STOP_WORDS),
                 [(b"\\b(?!" + kinds.alternation(stop) + b"\\b)\\w+", b"{$&}")],
                 note="`\\b(?!(?:a|i|…|ze)\\b)\\w+` -> `{$&}`: the %d stop words of kinds.STOP_WORDS"
                      % len(kinds.STOP_WORDS)),
        Workload("x", "every word but one", [(b"\\b(?!a\\b)\\w+", b"{$&}")], note="`\\b(?!a\\b)\\w+` -> `{$&}`"),
        Workload("y", "every word but numbers", [(b"\\b(?!\\d)\\w+", b"{$&}")], note="`\\b(?!\\d)\\w+` -> `{$&}`"),
        # The fixed cost of each tool (process start, interpreter, JIT set-up)
        # that every other row includes: worth subtracting at 2 MB.
        Workload("0", "start-up", [(b"x", b"y")], document="empty",
                 note="an empty document: each tool's fixed cost, included in every other row"),
    ]


def make_document(kind, path, size):
    """Writes a document of `kind` and about `size` bytes at `path` (for
    "small": a directory of documents)."""
    if kind == "czech":
        benchlib.write_document(path, size)
    elif kind == "numbers":
        kinds.write_numbers_document(path, size)
    elif kind == "html":
        kinds.write_html(path, size)
    elif kind == "plain":
        kinds.write_plain_document(path, size)
    elif kind == "glossary":
        kinds.write_glossary_document(path, size)
    elif kind == "empty":
        open(path, "wb").close()
    elif kind == "run":
        benchlib.write_run(path, b"x", size // 20, b"=y")
    else:
        raise ValueError(kind)


# --- tools -------------------------------------------------------------------

def _pkg_flags(package, fallback):
    try:
        out = subprocess.run(["pkg-config", "--cflags", "--libs", package], check=True,
                             capture_output=True, text=True).stdout.split()
        return out or fallback
    except (OSError, subprocess.CalledProcessError):
        return fallback


def _build(driver_dir, name, source, compiler, flags):
    """Compiles a driver unless an up-to-date one is there; returns its path
    or raises RuntimeError with the compiler's complaint."""
    os.makedirs(driver_dir, exist_ok=True)
    exe = os.path.join(driver_dir, name)
    src = os.path.join(HERE, source)
    if os.path.exists(exe) and os.path.getmtime(exe) >= os.path.getmtime(src):
        return exe
    cmd = compiler + ["-O2", "-o", exe, src] + flags
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("cannot build %s: %s" % (name, (r.stderr.strip().splitlines() or ["?"])[-1]))
    return exe


def find_tools(args):
    """tool -> (argv prefix, version) for the tools that can run; tool ->
    reason for the others."""
    found, missing = {}, {}
    prepis = os.path.abspath(args.prepis)
    if os.access(prepis, os.X_OK):
        found["prepis"] = ([prepis], prepis)
    else:
        missing["prepis"] = "no executable at %s (build it first)" % prepis
    try:
        exe = _build(args.driver_dir, "pcre2_peer", "pcre2_peer.c", ["cc"],
                     _pkg_flags("libpcre2-8", ["-lpcre2-8"]))
        version = subprocess.run(["pkg-config", "--modversion", "libpcre2-8"],
                                 capture_output=True, text=True).stdout.strip()
        found["pcre2"] = ([exe], "PCRE2 %s, JIT" % version)
    except (OSError, RuntimeError) as e:
        missing["pcre2"] = "%s (apt-get install libpcre2-dev)" % e
    try:
        exe = _build(args.driver_dir, "re2_peer", "re2_peer.cpp", ["c++", "-std=c++17"],
                     _pkg_flags("re2", ["-lre2"]))
        # Debian's re2.pc says 0.0.0; the package knows the release.
        version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "libre2-[0-9]*"],
                                 capture_output=True, text=True).stdout.strip()
        found["re2"] = ([exe], "RE2 %s" % (version or "(version unknown)"))
    except (OSError, RuntimeError) as e:
        missing["re2"] = "%s (apt-get install libre2-dev)" % e
    if shutil.which("node"):
        v = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()
        found["node"] = (["node", os.path.join(HERE, "peer.js")], "node " + v)
    else:
        missing["node"] = "node not on PATH"
    if shutil.which("perl"):
        v = subprocess.run(["perl", "-e", "print $^V"], capture_output=True, text=True).stdout.strip()
        found["perl"] = (["perl", os.path.join(HERE, "peer.pl")], "perl " + v)
    else:
        missing["perl"] = "perl not on PATH"
    sed = shutil.which("sed")
    v = subprocess.run([sed, "--version"], capture_output=True, text=True).stdout if sed else ""
    if "GNU" in v:
        found["sed"] = ([sed, "-E", "-z", "-f"], v.splitlines()[0])
    else:
        missing["sed"] = "GNU sed not on PATH"
    return found, missing


def command(tool, prefix, document, output, rules_or_plan):
    """argv and stdout path for one run: every tool reads INPUT and writes
    OUTPUT, except sed, which writes standard output."""
    if tool == "sed":
        return prefix + [rules_or_plan, document], output
    return prefix + [document, output, rules_or_plan], None


def batch_script(path, tool, prefix, documents, outputs, plan):
    """A shell script that runs `tool` once per document, in order, and stops
    at the first failure with its exit status (3 stays "n/a")."""
    with open(path, "w") as f:
        f.write("set -e\n")
        for name in sorted(os.listdir(documents)):
            argv, stdout_path = command(tool, prefix, os.path.join(documents, name),
                                        os.path.join(outputs, name), plan)
            line = " ".join(shlex.quote(a) for a in argv)
            if stdout_path:
                line += " >" + shlex.quote(stdout_path)
            f.write(line + "\n")


# --- comparison --------------------------------------------------------------

def _files(path):
    """The files to compare: the file itself, or a directory's in order."""
    if os.path.isdir(path):
        return [(name, os.path.join(path, name)) for name in sorted(os.listdir(path))]
    return [("", path)]


def digest(path):
    h = hashlib.sha256()
    for name, file in _files(path):
        h.update(name.encode() + b"\0%d\0" % os.path.getsize(file))
        with open(file, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
    return h.hexdigest()


def first_difference(path_a, path_b):
    """Where two outputs (files, or directories of them) first differ: a
    label (the file's name within a directory, with the byte offset) and a
    little of each file there."""
    files_b = dict(_files(path_b))
    for name, file_a in _files(path_a):
        file_b = files_b.get(name)
        if file_b is None:
            return "%s missing" % name, b"", b""
        with open(file_a, "rb") as a, open(file_b, "rb") as b:
            offset = 0
            while True:
                x, y = a.read(1 << 20), b.read(1 << 20)
                if x != y:
                    n = min(len(x), len(y))
                    i = next((k for k in range(n) if x[k] != y[k]), n)
                    at = offset + i
                    a.seek(max(0, at - 20))
                    b.seek(max(0, at - 20))
                    label = "byte %d" % at if not name else "%s, byte %d" % (name, at)
                    return label, a.read(60), b.read(60)
                if not x:
                    break
                offset += len(x)
    return None


def show(data):
    """A snippet of output for the notes: UTF-8 shown as text, anything else
    and the blanks that would hide in a table as escapes."""
    text = data.decode("utf-8", "backslashreplace")
    for blank, escape in (("\t", "\\t"), ("\r", "\\r"), ("\v", "\\v"), ("\f", "\\f")):
        text = text.replace(blank, escape)
    return "`%s`" % text


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.exists(path):
        os.remove(path)


def human(size):
    """10^6-based, as the document sizes are given."""
    for unit, scale in (("MB", 10**6), ("KB", 10**3)):
        if size >= scale:
            return ("%.3g %s" % (size / scale, unit))
    return "%d B" % size


# --- main --------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = ap.add_mutually_exclusive_group()
    mode.add_argument("--quick", action="store_true", help="2 MB documents, shorter time limit")
    mode.add_argument("--full", action="store_true", help="20 MB documents (the default)")
    ap.add_argument("--prepis", default=os.path.join(REPO, "build", "prepis"),
                    help="the prepis binary (default: build/prepis)")
    ap.add_argument("--size-mb", type=float, help="document size in MB (10^6 bytes)")
    ap.add_argument("--batch", type=int, help="documents in the batch workload (default 1000, quick 20)")
    ap.add_argument("--repeat", type=int, default=3, help="runs per tool, the best counts (default 3)")
    ap.add_argument("--timeout", type=float, help="seconds per run (default 60, quick 10; "
                                                  "the batch gets ten times as long)")
    ap.add_argument("--tools", default=",".join(TOOLS), help="comma-separated subset of " + ",".join(TOOLS))
    ap.add_argument("--workloads", default="", help="comma-separated keys, e.g. a,c,f,0 (default all)")
    ap.add_argument("--rules", help="run this rules file instead of the built-in workloads")
    ap.add_argument("--document", help="with --rules: this document instead of a generated one "
                                       "(give it already joined: no line feeds)")
    ap.add_argument("--driver-dir", default=os.path.join(REPO, "build", "bench-peers"),
                    help="where the PCRE2 and RE2 drivers are built")
    ap.add_argument("--workdir", help="where to make the directory for documents and outputs "
                                         "(default: the temp directory)")
    ap.add_argument("--keep", action="store_true", help="keep the work directory (its path is printed)")
    ap.add_argument("--markdown", help="also write the report to this file")
    args = ap.parse_args()

    size = int((args.size_mb or (2 if args.quick else 20)) * 1e6)
    # Quick: the runaway peers of workload f are most of the time it takes.
    timeout = args.timeout or (10 if args.quick else 60)
    batch_count = args.batch or (20 if args.quick else 1000)
    wanted_tools = [t for t in args.tools.split(",") if t]
    for t in wanted_tools:
        if t not in TOOLS:
            ap.error("unknown tool %s" % t)
    if args.rules:
        with open(args.rules, "rb") as f:
            chosen = [Workload("x", os.path.basename(args.rules), benchlib.parse_rules(f.read()),
                               document="given" if args.document else "czech")]
    else:
        chosen = [w for w in workloads(size, batch_count)
                  if not args.workloads or w.key in args.workloads.split(",")]

    # Always a fresh directory of our own, since it is removed at the end.
    if args.workdir:
        os.makedirs(args.workdir, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="prepis-peers-", dir=args.workdir)
    free = shutil.disk_usage(workdir).free
    if free < 12 * size:
        sys.exit("only %d MB free in %s; need about %d MB" % (free // 10**6, workdir, 12 * size // 10**6))

    found, missing = find_tools(args)
    env = dict(os.environ, LC_ALL="C")
    rows, notes = [], []
    try:
        documents = {}

        def document(w):
            if w.document == "given":
                return os.path.abspath(args.document)
            doc_size = int(size * w.scale) if w.scale else size
            key = (w.document, doc_size, w.batch)
            if key not in documents:
                path = os.path.join(workdir, "document-%s-%d" % (w.document, doc_size))
                if w.batch:
                    kinds.write_small_documents(path + "-batch", w.batch)
                    path += "-batch"
                else:
                    make_document(w.document, path, doc_size)
                documents[key] = path
            return documents[key]

        for w in chosen:
            doc = document(w)
            doc_size = sum(os.path.getsize(f) for _, f in _files(doc))
            rules_path = os.path.join(workdir, "rules-%s.txt" % w.key)
            benchlib.write_rules(rules_path, w.rules)
            limit = timeout * 10 if w.batch else timeout
            results = {}      # tool -> (Run, digest or None)
            outputs = {}      # tool -> output path kept for comparison
            for tool in wanted_tools:
                label = "%s %s / %s" % (w.key, w.title, tool)
                if tool not in found:
                    results[tool] = (benchlib.Run("n/a", detail=missing[tool]), None)
                    continue
                prefix, _ = found[tool]
                if tool == "prepis":
                    plan = rules_path
                else:
                    try:
                        translated = translate.translate(tool, w.rules)
                    except translate.Untranslatable as e:
                        results[tool] = (benchlib.Run("n/a", detail=str(e)), None)
                        continue
                    plan = os.path.join(workdir, "plan-%s-%s" % (w.key, tool))
                    with open(plan, "wb") as f:
                        f.write(translated)
                out = os.path.join(workdir, "out-%s-%s" % (w.key, tool))
                if w.batch:
                    os.makedirs(out)
                    script = os.path.join(workdir, "batch-%s-%s.sh" % (w.key, tool))
                    batch_script(script, tool, prefix, doc, out, plan)
                    argv, stdout_path = ["/bin/sh", script], None
                else:
                    argv, stdout_path = command(tool, prefix, doc, out, plan)
                print("running %s ..." % label, file=sys.stderr, flush=True)
                run = benchlib.best_of(argv, args.repeat, limit, stdout_path, env)
                dig = digest(out) if run.ok else None
                results[tool] = (run, dig)
                if run.ok:
                    outputs[tool] = out
                else:
                    remove(out)
                print("  %s %s" % (run.status, "%.3f s" % run.seconds if run.ok else run.detail),
                      file=sys.stderr, flush=True)

            reference = None
            if results.get("prepis", (None, None))[1]:
                reference = "prepis"
            else:
                reference = next((t for t in FALLBACK_REFERENCES if results.get(t, (None, None))[1]), None)
            for tool in wanted_tools:
                run, dig = results[tool]
                if not run.ok:
                    verdict = "—"
                    if run.detail:
                        notes.append("%s / %s: %s: %s" % (w.key, tool, run.status, run.detail))
                elif tool == reference:
                    verdict = "reference"
                elif dig == results[reference][1]:
                    verdict = "same" if reference == "prepis" else "same as %s" % reference
                else:
                    verdict = "differs" if reference == "prepis" else "differs from %s" % reference
                    diff = first_difference(outputs[reference], outputs[tool])
                    if diff:
                        at, mine, theirs = diff
                        notes.append("%s / %s differs from %s at %s: %s gives %s, %s gives %s"
                                     % (w.key, tool, reference, at, reference, show(mine), tool, show(theirs)))
                rows.append((w, tool, run, doc_size, verdict))
            for path in outputs.values():
                remove(path)
            if w.batch:
                # What the batch costs without any tool: the shell starting
                # that many processes that do nothing.
                floor = os.path.join(workdir, "batch-floor.sh")
                with open(floor, "w") as f:
                    f.write("/bin/true\n" * w.batch)
                run = benchlib.best_of(["/bin/sh", floor], args.repeat, limit, None, env)
                if run.ok:
                    notes.append("%s: the same shell script running /bin/true instead takes %.3f s "
                                 "(%.1f ms per document): part of every tool's time here"
                                 % (w.key, run.seconds, run.seconds * 1e3 / w.batch))
                per_document = ["%s %.1f ms wall, %.1f ms CPU" % (tool, run.seconds * 1e3 / w.batch,
                                                                  run.cpu * 1e3 / w.batch)
                                for tool, (run, _) in results.items() if run.ok]
                if per_document:
                    notes.append("%s per document: %s" % (w.key, "; ".join(per_document)))
    finally:
        if args.keep:
            print("kept %s" % workdir, file=sys.stderr)
        else:
            shutil.rmtree(workdir, ignore_errors=True)

    report = format_report(args, size, timeout, wanted_tools, found, missing, chosen, rows, notes)
    sys.stdout.write(report)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(report)


def ratio_cell(by_tool, seconds=lambda run: run.seconds):
    """prepis's time over the best peer's whose output is prepis's own, and
    which peer that is; `seconds` picks wall or CPU time."""
    prepis = by_tool.get("prepis")
    if not prepis or not prepis[0].ok:
        return "—"
    best = None
    for tool, (run, verdict) in by_tool.items():
        if tool != "prepis" and run.ok and verdict == "same" and (best is None or seconds(run) < best[1]):
            best = (tool, seconds(run))
    if best is None:
        return "—"
    return "%.2f (%s)" % (seconds(prepis[0]) / max(best[1], 1e-9), best[0])


def format_report(args, size, timeout, wanted_tools, found, missing, chosen, rows, notes):
    lines = []
    lines.append("Peer comparison, %s, %s mode: %d-byte documents (unless the workload says "
                 "otherwise), best of %d, %g s per run; %s, %d CPUs."
                 % (datetime.date.today().isoformat(), "quick" if args.quick else "full", size,
                    args.repeat, timeout, platform.machine(), os.cpu_count()))
    lines.append("")
    for tool in wanted_tools:
        if tool in found:
            lines.append("- %s: %s" % (tool, found[tool][1]))
        else:
            lines.append("- %s: unavailable: %s" % (tool, missing[tool]))

    # One line per workload: every tool's best time, the fastest in bold, and
    # prepis's over the best peer's with the same output.
    lines.append("")
    lines.append("Best wall time in seconds; \"differs\": output not prepis's; ratio: prepis / the "
                 "fastest peer with prepis's output; CPU ratio: the same with CPU time (user + "
                 "system), which a busy machine disturbs less.")
    lines.append("")
    lines.append("| workload | %s | ratio | CPU ratio |" % " | ".join(wanted_tools))
    lines.append("|---|%s---|---|" % ("---|" * len(wanted_tools)))
    for w in chosen:
        by_tool = {tool: (run, verdict) for rw, tool, run, _, verdict in rows if rw is w}
        fastest = min((run.seconds for run, verdict in by_tool.values()
                       if run.ok and verdict in ("same", "reference")), default=None)
        cells = []
        for tool in wanted_tools:
            run, verdict = by_tool[tool]
            if not run.ok:
                cells.append(run.status)
                continue
            cell = "%.3f" % run.seconds
            if run.seconds == fastest:
                cell = "**%s**" % cell
            if verdict not in ("same", "reference"):
                cell += " (%s)" % verdict
            cells.append(cell)
        lines.append("| %s %s | %s | %s | %s |" % (w.key, w.title, " | ".join(cells), ratio_cell(by_tool),
                                                 ratio_cell(by_tool, lambda run: run.cpu)))

    lines.append("")
    lines.append("Each tool in detail: best and slowest of the runs (the spread shows how noisy the "
                 "machine was), CPU time (user + system) of the best run, throughput, peak RSS.")
    lines.append("")
    lines.append("| workload | tool | time (s) | slowest (s) | CPU (s) | MB/s | peak RSS (MB) | output vs prepis |")
    lines.append("|---|---|---|---|---|---|---|---|")
    for w, tool, run, doc_size, verdict in rows:
        if run.ok:
            rate = "%.1f" % (doc_size / 1e6 / max(run.seconds, 1e-9)) if doc_size else "—"
            cells = ["%.3f" % run.seconds, "%.3f" % run.slowest, "%.3f" % run.cpu, rate,
                     "%.1f" % (run.rss_kb * 1024 / 1e6)]
        else:
            cells = [run.status, "—", "—", "—", "—"]
        lines.append("| %s %s | %s | %s | %s |" % (w.key, w.title, tool, " | ".join(cells), verdict))
    workload_notes = [w for w in chosen if w.note]
    if workload_notes or notes:
        lines.append("")
        lines.append("Notes:")
        for w in workload_notes:
            lines.append("- %s: %s" % (w.key, w.note))
        for n in notes:
            lines.append("- " + n)
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    main()
