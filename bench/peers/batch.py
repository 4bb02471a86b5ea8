#!/usr/bin/env python3
"""Many documents at once: prepis-davka against the one-process PCRE2-JIT
loop a user would write (bench/peers/pcre2_batch.c: the rules compiled
once, each file read, rewritten and written with stdio, no flush), with
identical outputs; and the other ways of the same work.

Rows (each the best of --repeat runs, wall time, CPU, peak RSS):

  A  N documents of 2 KB (Czech prose, LF lines), rules/typografie.pravidla,
     into a folder: prepis-davka --do, the PCRE2 loop, and their ratio
  B  the same in place (the documents laid anew before every run)
  C  the README's GNU parallel recipe with prepis-radky (one process per
     document, as many at a time as there are cores), into a folder
  D  10 x N documents given with -0 on standard input, in place: per
     document beside A's, which says whether the time grows linearly
  E  a 200 MB document (one line): prepis-davka --spojit --do against
     prepis, time and peak RSS

    bench/peers/batch.py [--quick] [--davka build/prepis-davka] [--rows A,B,...]

Prints Markdown on standard output, progress on standard error.
"""

import argparse
import datetime
import os
import platform
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import benchlib  # noqa: E402
import kinds  # noqa: E402
import translate  # noqa: E402

RULES = os.path.join(REPO, "rules", "typografie.pravidla")


def build_pcre2_batch(driver_dir):
    os.makedirs(driver_dir, exist_ok=True)
    exe = os.path.join(driver_dir, "pcre2_batch")
    src = os.path.join(HERE, "pcre2_batch.c")
    if not (os.path.exists(exe) and os.path.getmtime(exe) >= os.path.getmtime(src)):
        subprocess.run(["cc", "-O2", "-o", exe, src, "-lpcre2-8"], check=True)
    return exe


def same_tree(a, b):
    names = sorted(os.listdir(a))
    if names != sorted(os.listdir(b)):
        return False
    for name in names:
        with open(os.path.join(a, name), "rb") as x, open(os.path.join(b, name), "rb") as y:
            if x.read() != y.read():
                return False
    return True


def lay(source, target):
    """A fresh copy of the documents of `source` at `target`, on disk."""
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target)
    os.sync()


def measured(argv, repeat, timeout, before=None, stdin_path=None):
    """The best of `repeat` runs; `before` runs before each (untimed)."""
    best = None
    rss = 0
    slowest = 0
    for _ in range(repeat):
        if before:
            before()
        if stdin_path:
            shell = " ".join(shlex.quote(a) for a in argv) + " < " + shlex.quote(stdin_path)
            run = benchlib.run_measured(["/bin/sh", "-c", shell], timeout)
        else:
            run = benchlib.run_measured(argv, timeout)
        if not run.ok:
            return run
        rss = max(rss, run.rss_kb)
        slowest = max(slowest, run.seconds)
        if best is None or run.seconds < best.seconds:
            best = run
    best.rss_kb = rss
    best.slowest = slowest
    return best


def cell(run):
    if not run.ok:
        return "%s %s" % (run.status, run.detail)
    return "%.3f s (slowest %.3f, CPU %.3f s, %.1f MB)" % (run.seconds, run.slowest, run.cpu, run.rss_kb / 1024)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true", help="200 documents, a 20 MB document, 3 runs")
    ap.add_argument("--davka", default=os.path.join(REPO, "build", "prepis-davka"))
    ap.add_argument("--prepis", default=os.path.join(REPO, "build", "prepis"))
    ap.add_argument("--radky", default=os.path.join(REPO, "build", "prepis-radky"))
    ap.add_argument("--documents", type=int, help="N (default 1000, quick 200)")
    ap.add_argument("--big-mb", type=float, help="row E's document in MB (default 200, quick 20)")
    ap.add_argument("--repeat", type=int, help="runs per row, the best counts (default 5, quick 3)")
    ap.add_argument("--rows", default="A,B,C,D,E")
    ap.add_argument("--driver-dir", default=os.path.join(REPO, "build", "bench-peers"))
    ap.add_argument("--workdir", help="where to make the work folder (default: build/, on the documents' disk)")
    args = ap.parse_args()
    n = args.documents or (200 if args.quick else 1000)
    big = int((args.big_mb or (20 if args.quick else 200)) * 1e6)
    repeat = args.repeat or (3 if args.quick else 5)
    rows = set(args.rows.split(","))
    timeout = 600

    workroot = args.workdir or os.path.join(REPO, "build")
    os.makedirs(workroot, exist_ok=True)
    work = tempfile.mkdtemp(prefix="prepis-batch-", dir=workroot)
    lines = []
    try:
        pcre2 = build_pcre2_batch(args.driver_dir)
        docs = os.path.join(work, "docs")
        kinds.write_small_documents(docs, n, line_feeds=True)
        names = sorted(os.listdir(docs))
        rules = benchlib.parse_rules(open(RULES, "rb").read())
        plan = os.path.join(work, "plan")
        with open(plan, "wb") as f:
            f.write(translate.translate("pcre2", rules))
        lines.append("Many documents, %s, %d documents of 2000 bytes (LF lines), %s; best of %d; %s, %d CPUs."
                     % (datetime.date.today().isoformat(), n, os.path.relpath(RULES, REPO), repeat,
                        platform.machine(), os.cpu_count()))
        lines.append("")
        lines.append("| row | prepis-davka | peer | ratio (wall) | ratio (CPU) | outputs |")
        lines.append("|---|---|---|---|---|---|")

        def row(key, title, mine, peer, same):
            ratio = "%.2f" % (mine.seconds / peer.seconds) if mine.ok and peer and peer.ok else "—"
            cpu = "%.2f" % (mine.cpu / peer.cpu) if mine.ok and peer and peer.ok and peer.cpu else "—"
            lines.append("| %s %s | %s | %s | %s | %s | %s |" % (key, title, cell(mine), cell(peer) if peer else "—",
                                                                ratio, cpu, same))
            print("%s: %s / %s" % (key, cell(mine), cell(peer) if peer else "—"), file=sys.stderr, flush=True)

        inputs = [os.path.join(docs, name) for name in names]
        if "A" in rows:
            out_mine, out_peer = os.path.join(work, "out-davka"), os.path.join(work, "out-pcre2")

            def fresh(path):
                return lambda: (shutil.rmtree(path, ignore_errors=True), os.makedirs(path))

            mine = measured([args.davka, "--do", out_mine, "-p", RULES] + inputs, repeat, timeout, fresh(out_mine))
            peer = measured([pcre2, plan, "--do", out_peer] + inputs, repeat, timeout, fresh(out_peer))
            row("A", "into a folder", mine, peer, "same" if same_tree(out_mine, out_peer) else "DIFFER")
        if "B" in rows:
            here_mine, here_peer = os.path.join(work, "in-davka"), os.path.join(work, "in-pcre2")
            mine = measured([args.davka, "-p", RULES] + [os.path.join(here_mine, x) for x in names], repeat,
                            timeout, lambda: lay(docs, here_mine))
            peer = measured([pcre2, plan, "--in-place"] + [os.path.join(here_peer, x) for x in names], repeat,
                            timeout, lambda: lay(docs, here_peer))
            row("B", "in place", mine, peer, "same" if same_tree(here_mine, here_peer) else "DIFFER")
        if "C" in rows and shutil.which("parallel"):
            out = os.path.join(work, "out-parallel")

            def fresh_out():
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)

            argv = ["parallel", args.radky, "{}", out + "/{/}", RULES, ":::"] + inputs
            mine = measured(argv, min(repeat, 3), timeout, fresh_out)
            row("C", "GNU parallel + prepis-radky, into a folder", mine, None,
                "same as A" if "A" not in rows or same_tree(out, os.path.join(work, "out-davka")) else "DIFFER")
        if "D" in rows:
            many = os.path.join(work, "many")
            kinds.write_small_documents(many, 10 * n, line_feeds=True)
            listing = os.path.join(work, "list")
            with open(listing, "wb") as f:
                for name in sorted(os.listdir(many)):
                    f.write(os.path.join(many, name).encode() + b"\0")
            laid = os.path.join(work, "many-laid")
            with open(listing, "rb") as f:
                entries = f.read().replace(many.encode(), laid.encode())
            with open(listing, "wb") as f:
                f.write(entries)
            big_run = measured([args.davka, "-0", "--seznam", "-", "-p", RULES], min(repeat, 3), timeout,
                               lambda: lay(many, laid), stdin_path=listing)
            small_run = measured([args.davka, "-p", RULES] + [os.path.join(work, "small-laid", x) for x in names],
                                 min(repeat, 3), timeout, lambda: lay(docs, os.path.join(work, "small-laid")))
            per_big = big_run.seconds / (10 * n) * 1e3 if big_run.ok else float("nan")
            per_small = small_run.seconds / n * 1e3 if small_run.ok else float("nan")
            row("D", "%d documents in place, -0 on standard input (%.3f ms per document; %d in place: %.3f ms)"
                % (10 * n, per_big, n, per_small), big_run, None, "—")
        if "E" in rows:
            doc = os.path.join(work, "big.txt")
            benchlib.write_document(doc, big)
            out_dir = os.path.join(work, "big-out")
            os.makedirs(out_dir, exist_ok=True)
            mine = measured([args.davka, "--spojit", "--do", out_dir, "-p", RULES, doc], min(repeat, 3), timeout)
            theirs = os.path.join(work, "big-prepis.txt")
            peer = measured([args.prepis, doc, theirs, RULES], min(repeat, 3), timeout)
            same = "same" if mine.ok and peer.ok and open(os.path.join(out_dir, "big.txt"), "rb").read() == \
                open(theirs, "rb").read() else "DIFFER"
            row("E", "one %d MB document, --spojit, against prepis" % (big // 10**6), mine, peer, same)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    lines.append("")
    lines.append("Peer: A and B the PCRE2-JIT loop (bench/peers/pcre2_batch.c, no flush), E prepis; C and D "
                 "have none. Each cell: best wall time, the slowest run, the best run's CPU (user + system), "
                 "peak RSS.")
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
