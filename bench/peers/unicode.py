#!/usr/bin/env python3
"""The companions' Unicode mode against its peers: prepis-radky -u beside
PCRE2-JIT with PCRE2_UTF | PCRE2_UCP and perl with its text decoded from
UTF-8 (qr//u), on the Czech prose, each rule alone; and prepis-radky
without -u on the same rule, for what the mode costs. Outputs of the
Unicode runs are compared byte for byte with prepis-radky -u's.

    bench/peers/unicode.py [--quick] [--prepis-radky build/prepis-radky]

Prints a Markdown table on standard output (wall time of the best of
--repeat runs, its CPU time in brackets), progress on standard error.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import benchlib  # noqa: E402
import run  # noqa: E402

# (key, title, pattern, replacement for prepis, PCRE2, perl); the patterns
# mean the same in the three dialects on this text (no digits of other
# scripts, whose \d differs).
RULES = [
    ("u1", "words", r"\b\w+\b", "[$&]", "[$0]", "[${^MATCH}]"),
    ("u2", "one word", r"\bčas\b", "<$&>", "<$0>", "<${^MATCH}>"),
    ("u3", "words ending -ou", r"\b\w+ou\b", "[$&]", "[$0]", "[${^MATCH}]"),
    ("u4", "capitalised words", r"\b\p{Lu}\w+", "[$&]", "[$0]", "[${^MATCH}]"),
    ("u5", "words in any case", r"(?i)\b(?:město|řeka|potok|babička|praha)\b", "<$&>", "<$0>", "<${^MATCH}>"),
    ("u6", "runs of á to ž", r"[á-ž]+", "[$&]", "[$0]", "[${^MATCH}]"),
]


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true", help="2 MB document instead of 20 MB")
    ap.add_argument("--prepis-radky", default=os.path.join(REPO, "build", "prepis-radky"))
    ap.add_argument("--repeat", type=int, default=3, help="runs per tool, the best counts (default 3)")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--driver-dir", default=os.path.join(REPO, "build", "bench-peers"))
    args = ap.parse_args()
    size = 2 * 10**6 if args.quick else 20 * 10**6

    radky = os.path.abspath(args.prepis_radky)
    tools = {"prepis-radky -u": lambda doc, out, rules, plans: [radky, "-u", doc, out, rules],
             "prepis-radky (bytes)": lambda doc, out, rules, plans: [radky, doc, out, rules]}
    try:
        pcre2 = run._build(args.driver_dir, "pcre2_peer", "pcre2_peer.c", ["cc"],
                           run._pkg_flags("libpcre2-8", ["-lpcre2-8"]))
        tools["PCRE2-JIT UTF+UCP"] = lambda doc, out, rules, plans: [pcre2, doc, out, plans["pcre2"], "utf"]
    except (OSError, RuntimeError) as e:
        print("PCRE2 unavailable: %s" % e, file=sys.stderr)
    if shutil.which("perl"):
        peer = os.path.join(HERE, "peer.pl")
        tools["perl (utf8)"] = lambda doc, out, rules, plans: ["perl", peer, doc, out, plans["perl"], "utf8"]

    work = tempfile.mkdtemp(prefix="prepis-unicode-")
    try:
        doc = os.path.join(work, "czech.txt")
        benchlib.write_document(doc, size)
        print("| rule | %s | prepis -u / best peer | -u / bytes | same output |" % " | ".join(tools), flush=True)
        print("|---|%s---|---|---|" % ("---|" * len(tools)))
        for key, title, pattern, rep, rep_pcre2, rep_perl in RULES:
            rules = os.path.join(work, key + ".rules")
            with open(rules, "wb") as f:
                f.write((pattern + "\n" + rep + "\n").encode("utf-8"))
            plans = {}
            for tool, replacement in (("pcre2", rep_pcre2), ("perl", rep_perl)):
                plans[tool] = os.path.join(work, key + "." + tool)
                with open(plans[tool], "wb") as f:
                    f.write((pattern + "\n" + replacement + "\n").encode("utf-8"))
            times, same = {}, []
            reference = None
            for name, argv_of in tools.items():
                out = os.path.join(work, "out")
                print("%s %s ..." % (key, name), file=sys.stderr, flush=True)
                r = benchlib.best_of(argv_of(doc, out, rules, plans), args.repeat, args.timeout)
                times[name] = "%.2f s (%.2f)" % (r.seconds, r.cpu) if r.ok else r.status
                if r.ok and name != "prepis-radky (bytes)":
                    d = digest(out)
                    if reference is None:
                        reference = d
                    elif d != reference:
                        same.append(name + " differs")
                times[name + "#"] = r.seconds if r.ok else None
            ours = times["prepis-radky -u#"]
            peers = [times[n + "#"] for n in tools if not n.startswith("prepis") and times[n + "#"]]
            ratio = "%.2f" % (ours / min(peers)) if ours and peers else "-"
            mode = times["prepis-radky (bytes)#"]
            cost = "%.2f" % (ours / mode) if ours and mode else "-"
            print("| `%s` → `%s` (%s) | %s | %s | %s | %s |" % (
                pattern, rep, title, " | ".join(times[n] for n in tools), ratio, cost,
                "yes" if not same else ", ".join(same)), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
