"""Shared pieces of the peer comparison and the big-document run.

Standard library only: a deterministic Czech-like document generator, the
rules-file reading of prepis, and a way to run one command with a time limit
while measuring its wall time and peak resident memory.
"""

import os
import resource
import signal
import subprocess
import tempfile
import threading
import time

# --- document generator ------------------------------------------------------
#
# The same kind of prose as bench/textgen.cpp (not the same bytes): words with
# diacritics in UTF-8, one-letter prepositions, numbers with units, dates,
# number ranges, straight quotes, parentheses with inner spaces, stray spaces
# before commas, doubled spaces, tabs and non-breaking spaces. It holds no line
# feed (the lines are already joined the way prepis joins them) and never '#'.

WORDS = (
    "město řeka náměstí počasí hrad zámek kostel škola učitel žák úřad nádraží vlak autobus "
    "cesta silnice dálnice pole louka les hora údolí potok rybník dům byt pokoj kuchyně zahrada "
    "strom květina kůň pes kočka myš ptáček večer ráno poledne týden měsíc rok čtvrtek pátek "
    "sobota neděle pondělí úterý středa svátek hospodářství společnost obyvatel starosta "
    "zastupitelstvo rozpočet výstava knihovna divadlo koncert příběh zpráva noviny časopis "
    "kniha dopis otázka odpověď práce rodina přítel soused dítě člověk žena muž babička "
    "dědeček jídlo chléb mléko pivo káva čaj polévka oběd večeře snídaně velký malý nový "
    "starý krásný dlouhý krátký rychlý pomalý žluťoučký příliš úpěl ďábelské ódy šel přišel "
    "viděl řekl psal četl koupil prodal pracoval bydlel jel letěl zpíval hrál stavěl "
    "opravoval jsme jste jsou byl byla bylo bude není také ještě už velmi dnes včera zítra "
    "tady tam proto protože když který která které jeho její jejich náš váš marketing "
    "parking camping meeting taxi text maximum expert Škoda Šumava Ústí Praha Brno Ostrava "
    "Plzeň Žďár"
).split()
PREPOSITIONS = "v k s z o u a i v k s z ve na do po".split()
UNITS = ["km", "kg", "h", "%", "m", "Kč", "km", "%"]
ENDINGS = [".", ".", ".", ".", "!", "?", "...", " ."]
NBSP = "\u00a0"

MASK = (1 << 64) - 1


class Random:
    """splitmix64: the same sequence on every machine and Python version."""

    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def pick(self, items):
        return items[self.below(len(items))]


def sentence(r, extra=None):
    """One sentence. `extra(r)`, when given, is asked first for each token and
    may return one of its own (or None): the documents of other kinds add
    their tokens this way, while the plain prose stays byte for byte what it
    always was (no extra random draws without `extra`)."""
    out = []
    for i in range(4 + r.below(12)):
        t = extra(r) if extra else None
        if t is not None:
            out.append(t)
            continue
        k = r.below(100)
        if k < 60:
            t = r.pick(WORDS)
        elif k < 70:
            t = r.pick(PREPOSITIONS) + " " + r.pick(WORDS)
        elif k < 74:
            t = "%d %s" % (1 + r.below(500), r.pick(UNITS))
        elif k < 75:
            t = "%d%s%s" % (1 + r.below(100), NBSP, r.pick(UNITS))
        elif k < 77:
            t = "%d.%d.%d" % (1 + r.below(28), 1 + r.below(12), 1990 + r.below(40))
        elif k < 79:
            t = "%d-%d" % (1 + r.below(50), 1 + r.below(900))
        elif k < 82:
            t = '"%s %s"' % (r.pick(WORDS), r.pick(WORDS))
        elif k < 83:
            t = "'%s'" % r.pick(WORDS)
        elif k < 84:
            t = "( %s %s )" % (r.pick(WORDS), r.pick(WORDS))
        elif k < 88:
            t = r.pick(WORDS) + (" ," if r.below(2) else ",")
        elif k < 90:
            t = "-"
        elif k < 92:
            t = r.pick(WORDS) + " "
        elif k < 93:
            t = r.pick(WORDS) + "\t"
        else:
            t = r.pick(WORDS)
        out.append(t)
    s = " ".join(out)
    if s[0].isascii() and s[0].islower():
        s = s[0].upper() + s[1:]
    return s + r.pick(ENDINGS) + " "


def line_pool(seed, count=4096, extra=None):
    r = Random(seed)
    pool = []
    for _ in range(count):
        line = "".join(sentence(r, extra) for _ in range(1 + r.below(3)))
        pool.append(line.encode("utf-8"))
    return pool


def write_document(path, size, seed=1, extra=None):
    """Writes exactly `size` bytes of joined Czech-like prose to `path`.

    Lines come from a pool of a few thousand generated ones, picked at random;
    the last is followed by spaces up to the size, so quotes stay balanced.
    `extra` adds tokens of its own to the sentences (see `sentence`).
    """
    write_from_pool(path, size, line_pool(seed, extra=extra), seed)


def write_from_pool(path, size, pool, seed=1):
    """Exactly `size` bytes of pieces from `pool` (bytes) picked at random,
    whole pieces only, then spaces up to the size."""
    r = Random(seed ^ 0x5EED)
    written = 0
    chunk = []
    chunk_size = 0
    with open(path, "wb") as f:
        while True:
            line = pool[r.below(len(pool))]
            if written + chunk_size + len(line) > size:
                break
            chunk.append(line)
            chunk_size += len(line)
            if chunk_size >= 1 << 20:
                f.write(b"".join(chunk))
                written += chunk_size
                chunk, chunk_size = [], 0
        f.write(b"".join(chunk))
        written += chunk_size
        f.write(b" " * (size - written))


def write_run(path, byte, count, tail=b""):
    """A run of one byte, then `tail`: the pathological workloads' text."""
    with open(path, "wb") as f:
        block = byte * (1 << 20)
        left = count
        while left > 0:
            f.write(block[: min(left, len(block))])
            left -= min(left, len(block))
        f.write(tail)


# --- rules files -------------------------------------------------------------

def _blank(line):
    return all(c == 0x20 or 0x09 <= c <= 0x0D for c in line)


def parse_rules(data):
    """(pattern, replacement) byte pairs, read the way prepis reads RULES."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    rules = []
    pattern = None
    for line in lines:
        if _blank(line) or line[:1] == b"#":
            continue
        if line.endswith(b"\r"):
            line = line[:-1]
        if pattern is None:
            pattern = line
        else:
            rules.append((pattern, line))
            pattern = None
    return rules


def write_rules(path, rules):
    with open(path, "wb") as f:
        for p, r in rules:
            f.write(p + b"\n" + r + b"\n")


# --- measured runs -----------------------------------------------------------

class Run:
    """The outcome of one command: status is "ok", "timeout", "crash (SIGx)",
    "n/a" (the tool cannot express the rules: exit status 3) or "error (...)".
    """

    def __init__(self, status, seconds=None, rss_kb=None, detail="", cpu=None):
        self.status = status
        self.seconds = seconds      # wall time (best_of: the fastest run's)
        self.slowest = seconds      # best_of: the slowest run's wall time
        self.cpu = cpu              # user + system time, children included
        self.rss_kb = rss_kb
        self.detail = detail

    @property
    def ok(self):
        return self.status == "ok"


def _no_core_files():
    """A crash of a process holding hundreds of MB must not leave a core file.
    The limit is set on this process and inherited: a preexec_fn would force
    subprocess to fork the whole interpreter, some 30 ms per run."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (0, hard))


GNU_TIME = "/usr/bin/time"


def run_measured(argv, timeout, stdout_path=None, env=None):
    """Runs argv in its own process group; kills the whole group after
    `timeout` seconds. Wall time runs from the spawn to the reaping.

    Peak RSS comes from GNU time (%M) when /usr/bin/time exists: a child's
    ru_maxrss starts at the RSS of the process that forked it, which for this
    script is some 14 MB of Python, but only about 1 MB for time. Without it
    the figure is wait4's and includes that floor."""
    use_time = os.access(GNU_TIME, os.X_OK)
    rss_file = None
    if use_time:
        fd, rss_file = tempfile.mkstemp(prefix="rss-")
        os.close(fd)
        argv = [GNU_TIME, "-o", rss_file, "-f", "%M"] + list(argv)
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        _no_core_files()
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.PIPE, env=env,
                                start_new_session=True)
        fired = threading.Event()
        # The group id stays ours only until the leader is reaped: nothing may
        # signal it after that.
        lock = threading.Lock()
        reaped = False

        def kill():
            with lock:
                if reaped:
                    return
                fired.set()
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

        timer = threading.Timer(timeout, kill)
        err_chunks = []
        reader = threading.Thread(target=lambda: err_chunks.append(proc.stderr.read()))
        try:
            timer.start()
            # Drain stderr on a thread so a chatty tool cannot block on a full pipe.
            reader.start()
            # Wait without reaping first, so the timer can still kill the group.
            os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)
        except BaseException:
            # Ctrl-C reaches only this process (the child has its own
            # session): take the child down with us.
            kill()
            raise
        finally:
            elapsed = time.perf_counter() - start
            timer.cancel()
            with lock:
                _, status, usage = os.wait4(proc.pid, 0)
                reaped = True
            if reader.is_alive() or reader.ident is not None:
                reader.join()
            proc.stderr.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
        stderr = b"".join(c for c in err_chunks if c).decode("utf-8", "replace").strip()
        rss_kb = usage.ru_maxrss
        signalled = os.WTERMSIG(status) if os.WIFSIGNALED(status) else None
        code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else None
        if use_time and not fired.is_set():
            with open(rss_file) as f:
                report = f.read().split("\n")
            for line in report:
                if line.startswith("Command terminated by signal "):
                    signalled, code = int(line.split()[-1]), None
            numbers = [line for line in report if line.strip().isdigit()]
            if numbers:
                rss_kb = int(numbers[-1])
    finally:
        if stdout_path:
            out.close()
        if rss_file:
            os.remove(rss_file)
    tail = stderr.splitlines()[-1][:200] if stderr else ""
    if fired.is_set():
        return Run("timeout", detail="killed after %g s" % timeout)
    if signalled is not None:
        try:
            name = signal.Signals(signalled).name
        except ValueError:
            name = str(signalled)
        return Run("crash (%s)" % name, detail=tail)
    if code == 3:
        return Run("n/a", detail=tail)
    if code != 0:
        return Run("error (exit %s)" % code, detail=tail)
    return Run("ok", elapsed, rss_kb, cpu=usage.ru_utime + usage.ru_stime)


def best_of(argv, repeat, timeout, stdout_path=None, env=None):
    """The fastest of `repeat` runs, with the slowest one's time and the
    largest peak RSS of all; the first run that fails is the result."""
    best = None
    slowest = 0
    rss_kb = 0
    for _ in range(repeat):
        r = run_measured(argv, timeout, stdout_path, env)
        if not r.ok:
            return r
        slowest = max(slowest, r.seconds)
        rss_kb = max(rss_kb, r.rss_kb)
        if best is None or r.seconds < best.seconds:
            best = r
    best.slowest = slowest
    best.rss_kb = rss_kb
    return best
