#!/usr/bin/env python3
"""Big-document run: prepis on one single-line document of 200 MB (--quick:
20 MB) with rules whose single match spans the whole text, a pattern nested
100 000 deep, and the typography rule set, all under a small stack (256 KiB
unless --stack-kb says otherwise). Reports wall time, peak RSS and peak RSS
divided by the document size: the whole text, the rewritten copy and the
matcher's own memory are all in that figure, so about 2 is the floor for a
rule that rewrites the text.

    bench/big_document.py [--quick] [--prepis build/prepis] [--size-mb N] [--stack-kb K]

Checks free disk space first and deletes the document and every output
afterwards, also after a failure or Ctrl-C.
"""

import argparse
import os
import resource
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "peers"))

import benchlib  # noqa: E402


def rule_sets():
    with open(os.path.join(HERE, "workloads", "typography.rules"), "rb") as f:
        typography = benchlib.parse_rules(f.read())
    # Each set: name, rules, and what the output must be given document D
    # (None: not checked). After the one match that covers D, the search goes
    # on at the end, where `.*` and `[^#]*` match once more, empty.
    deep = b"(?:" * 100000 + b"\\.\\.\\." + b")" * 100000
    return [
        ("`.*` -> `[$&]`", [(b".*", b"[$&]")], (b"[", b"][]")),
        ("`[^#]*` -> `[$&]`", [(b"[^#]*", b"[$&]")], (b"[", b"][]")),
        ("`(.*)` -> `$1`", [(b"(.*)", b"$1")], (b"", b"")),
        ("`(a|[^a])*` -> `<$1>`", [(b"(a|[^a])*", b"<$1>")], last_byte_only),
        ("`a.*?$` -> `<$&>`", [(b"a.*?$", b"<$&>")], None),
        ("`(?:` x 100 000 `\\.\\.\\.` `)` x 100 000 -> `…`", [(deep, "…".encode())], None),
        ("typography (%d rules)" % len(typography), typography, None),
    ]


def last_byte_only(path, document):
    """`(a|[^a])*` takes the whole text, its group the last byte; the empty
    match at the end adds `<>`."""
    with open(document, "rb") as doc:
        doc.seek(-1, os.SEEK_END)
        last = doc.read(1)
    with open(path, "rb") as out:
        return out.read() == b"<" + last + b"><>"


def output_is(path, document, prefix, suffix):
    """True when the file at `path` is prefix + the document + suffix."""
    if os.path.getsize(path) != len(prefix) + os.path.getsize(document) + len(suffix):
        return False
    with open(path, "rb") as out, open(document, "rb") as doc:
        if out.read(len(prefix)) != prefix:
            return False
        for block in iter(lambda: doc.read(1 << 20), b""):
            if out.read(len(block)) != block:
                return False
        return out.read() == suffix


def mem_available():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true", help="20 MB instead of 200 MB, shorter time limit")
    ap.add_argument("--prepis", default=os.path.join(REPO, "build", "prepis"))
    ap.add_argument("--size-mb", type=float, help="document size in MB (10^6 bytes)")
    ap.add_argument("--timeout", type=float, help="seconds per run (default 600, quick 120)")
    ap.add_argument("--workdir", help="where the document goes (default: the temp directory)")
    ap.add_argument("--stack-kb", type=int, default=256,
                    help="stack limit for prepis in KiB (default 256; 0 leaves it as it is)")
    args = ap.parse_args()
    if args.stack_kb:
        # Set here and inherited by every run, like the core-file limit.
        _, hard = resource.getrlimit(resource.RLIMIT_STACK)
        resource.setrlimit(resource.RLIMIT_STACK, (args.stack_kb * 1024, hard))

    size = int((args.size_mb or (20 if args.quick else 200)) * 1e6)
    timeout = args.timeout or (120 if args.quick else 600)
    prepis = os.path.abspath(args.prepis)
    if not os.access(prepis, os.X_OK):
        sys.exit("no prepis executable at %s" % prepis)

    base = args.workdir or tempfile.gettempdir()
    # The document, one output of about its size, and room to spare.
    need = 3 * size + (512 << 20)
    free = shutil.disk_usage(base).free
    if free < need:
        sys.exit("only %d MB free in %s, need %d MB" % (free // 10**6, base, need // 10**6))
    avail = mem_available()
    if avail is not None and avail < 4 * size:
        print("warning: only %d MB of memory available for a %d MB document"
              % (avail // 10**6, size // 10**6), file=sys.stderr)

    workdir = tempfile.mkdtemp(prefix="prepis-big-", dir=base)
    rows = []
    try:
        document = os.path.join(workdir, "document.txt")
        print("writing a %d-byte document ..." % size, file=sys.stderr, flush=True)
        benchlib.write_document(document, size)
        output = os.path.join(workdir, "output.txt")
        for name, rules, expected in rule_sets():
            rules_path = os.path.join(workdir, "rules.txt")
            benchlib.write_rules(rules_path, rules)
            print("running %s ..." % name, file=sys.stderr, flush=True)
            run = benchlib.run_measured([prepis, document, output, rules_path], timeout)
            check = "—"
            if run.ok and callable(expected):
                check = "ok" if expected(output, document) else "WRONG"
            elif run.ok and expected is not None:
                check = "ok" if output_is(output, document, *expected) else "WRONG"
            if os.path.exists(output):
                os.remove(output)
            rows.append((name, run, check))
            print("  %s" % (run.status if not run.ok else "%.2f s" % run.seconds), file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    print("Big document: %d bytes on one line, %g s per run, stack limit %s; prepis %s."
          % (size, timeout, "%d KiB" % args.stack_kb if args.stack_kb else "unchanged", prepis))
    print()
    print("| rules | time (s) | MB/s | peak RSS (MB) | peak RSS / document | output |")
    print("|---|---|---|---|---|---|")
    for name, run, check in rows:
        if run.ok:
            rss = run.rss_kb * 1024
            print("| %s | %.2f | %.1f | %.0f | %.2f | %s |"
                  % (name, run.seconds, size / 1e6 / max(run.seconds, 1e-9), rss / 1e6, rss / size, check))
        else:
            print("| %s | %s | — | — | — | %s |" % (name, run.status, run.detail or "—"))


if __name__ == "__main__":
    main()
