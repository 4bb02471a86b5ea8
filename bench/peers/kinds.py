"""Documents and rule sets of other kinds than plain prose, for the peer
comparison: prose full of numbers, generated HTML, a diacritics dictionary
with text typed without diacritics, and a batch of small documents.

All of it generated, deterministically (benchlib.Random), with no line feed in
any document (the lines already joined the way prepis joins them) and never
the byte '#'. Standard library only.
"""

import os

import benchlib
from benchlib import Random

# --- prose full of numbers ----------------------------------------------------
#
# For rules/cisla-a-data.pravidla and the backreference set: large numbers with and
# without (ordinary) spaces between thousands, amounts with a decimal comma,
# dates with and without leading zeros and spaces, version numbers and account
# numbers (which the number rules must leave alone), years; and doubled words,
# a clause after " že", runs of one letter and quotes of both kinds, for the
# backreference rules. Every other token is ordinary prose.

DOUBLED = ("je", "to", "se", "na", "text", "taxi", "expert", "velmi", "město", "dnes")
LETTER_RUNS = ("hmmm", "jooo", "ahaaa", "nee", "brrrr", "pssst", "haaalo", "uuuuf")
SPEAKERS = ("řekl", "psal", "viděl", "přišel", "četl", "zpráva", "otázka", "jisté", "víme")


def _digits(r, count):
    return str(1 + r.below(9)) + "".join(str(r.below(10)) for _ in range(count - 1))


def _spaced(number):
    """1234567 -> 1 234 567 (ordinary spaces)."""
    head = len(number) % 3 or 3
    return " ".join([number[:head]] + [number[i:i + 3] for i in range(head, len(number), 3)])


def number_token(r):
    """A token of the numbers document, or None for an ordinary prose token
    (about half the time)."""
    k = r.below(100)
    if k < 50:
        return None
    if k < 58:
        return _digits(r, 4 + r.below(12))
    if k < 63:
        return _spaced(_digits(r, 4 + r.below(10)))
    if k < 67:
        return "%s,%02d %s" % (_digits(r, 3 + r.below(5)), r.below(100), r.pick(("Kč", "€", "m", "kg")))
    if k < 71:
        day, month, year = 1 + r.below(31), 1 + r.below(12), 1950 + r.below(80)
        form = r.below(4)
        if form == 0:
            return "%02d.%02d.%d" % (day, month, year)
        if form == 1:
            return "%d.%d.%d" % (day, month, year)
        if form == 2:
            return "%d. %d. %d" % (day, month, year)
        return "%d.%d.%d.%d" % (1 + r.below(3), day, month, year)  # a version, not a date
    if k < 73:
        return "%s/%04d" % (_digits(r, 6 + r.below(5)), r.below(10000))
    if k < 76:
        return "v roce %d" % (1900 + r.below(130))
    if k < 78:
        return "%d,%s" % (r.below(10), _digits(r, 5))
    if k < 83:
        word = r.pick(DOUBLED)
        return word + " " + word
    if k < 88:
        return "%s že %s" % (r.pick(SPEAKERS), r.pick(benchlib.WORDS))
    if k < 91:
        return r.pick(LETTER_RUNS)
    if k < 95:
        q = r.pick(('"', "'"))
        return "%s%s %s%s" % (q, r.pick(benchlib.WORDS), r.pick(benchlib.WORDS), q)
    return "%s %s" % (_digits(r, 4 + r.below(4)), r.pick(benchlib.UNITS))


def write_numbers_document(path, size, seed=3):
    benchlib.write_document(path, size, seed, extra=number_token)


# --- HTML ---------------------------------------------------------------------
#
# Pages of the shape of real help pages: a doctype, a head with a title, meta
# tags, a style and a script, a body of nested blocks (div, section, tables,
# lists, headings, pre) holding paragraphs with inline tags, links whose
# attributes are quoted with either quote and may hold `>` or `&amp;`, images,
# line breaks, entities named and numeric, comments (some holding tags), and a
# stray `a < b` in the text. About one page in five is written in capitals, as
# older pages are. Each source line ends in CR: a CRLF file whose LFs prepis
# dropped.

ENTITIES = ("&nbsp;", "&ndash;", "&mdash;", "&hellip;", "&bdquo;", "&ldquo;", "&lt;", "&gt;",
            "&amp;", "&quot;", "&copy;", "&euro;", "&shy;", "&#8211;", "&#x2013;", "&#160;",
            "&#39;", "&rsquo;", "&amp;lt;", "&auml;")
INLINE = ("b", "i", "em", "strong", "span", "code", "abbr", "small", "u")
BLOCKS = ("div", "section", "article", "aside", "blockquote")
STYLE = ("body { font-family: Verdana, sans-serif; margin: 0 } p > a { color: #036 } "
         "td + td { padding: 2px } .pozn:before { content: \"> \" } ")
SCRIPT = ("function ukaz(id) { var e = document.getElementById(id); if (e && e.offsetWidth > 0) "
          "{ e.style.display = 'none'; } else { e.innerHTML = '<p>' + id + '</p>'; } } "
          "for (var i = 0; i < 3; i++) { pocet += i > 1 ? 2 : 1; } ")


class _Page:
    def __init__(self, r, upper):
        self.r = r
        self.upper = upper
        self.parts = []

    def tag(self, name):
        return name.upper() if self.upper else name

    def line(self, text):
        self.parts.append(text + "\r")

    def words(self, lo, hi):
        r = self.r
        return " ".join(r.pick(benchlib.WORDS) for _ in range(lo + r.below(hi - lo + 1)))

    def attr(self, name, value):
        q = "'" if self.r.below(5) == 0 else '"'
        return ' %s=%s%s%s' % (self.tag(name), q, value, q)

    def link(self):
        r = self.r
        href = "%s.html" % r.pick(benchlib.WORDS)
        if r.below(3) == 0:
            href += "?id=%d&amp;strana=%d" % (r.below(1000), r.below(20))
        attrs = self.attr("href", href)
        if r.below(3) == 0:
            attrs += self.attr("title", "%s > %s" % (self.words(1, 2), self.words(1, 2)))
        if r.below(6) == 0:
            attrs += self.attr("onclick", "return pocet > %d;" % r.below(10))
        a = self.tag("a")
        return "<%s%s>%s</%s>" % (a, attrs, self.words(1, 3), a)

    def inline_text(self):
        r = self.r
        out = []
        for _ in range(3 + r.below(8)):
            k = r.below(100)
            if k < 55:
                out.append(self.words(1, 6))
            elif k < 67:
                t = self.tag(r.pick(INLINE))
                attrs = self.attr("class", r.pick(("pozn", "tucne", "kod"))) if r.below(4) == 0 else ""
                out.append("<%s%s>%s</%s>" % (t, attrs, self.words(1, 3), t))
            elif k < 75:
                out.append(self.link())
            elif k < 87:
                out.append(r.pick(ENTITIES) + self.words(1, 2))
            elif k < 90:
                out.append("%d < %d" % (r.below(100), r.below(100)))
            elif k < 93:
                out.append("<%s>" % self.tag("br") if r.below(2) else "<%s/>" % self.tag("br"))
            elif k < 95:
                img = self.tag("img")
                out.append("<%s%s%s%s%s>" % (img, self.attr("src", "obr/%s.png" % r.pick(benchlib.WORDS)),
                                             self.attr("alt", "%s > %s" % (self.words(1, 1), self.words(1, 1))),
                                             self.attr("width", str(16 + r.below(300))),
                                             self.attr("height", str(16 + r.below(200)))))
            else:
                out.append(benchlib.sentence(r).strip())
        return " ".join(out)

    def paragraph(self):
        p = self.tag("p")
        attrs = self.attr("class", "pozn") if self.r.below(5) == 0 else ""
        self.line("<%s%s>%s</%s>" % (p, attrs, self.inline_text(), p))

    def table(self):
        r = self.r
        t, tr, td, th = (self.tag(x) for x in ("table", "tr", "td", "th"))
        self.line("<%s%s%s>" % (t, self.attr("class", "prehled"), self.attr("border", "1")))
        self.line("<%s>%s</%s>" % (tr, "".join("<%s>%s</%s>" % (th, self.words(1, 2), th)
                                              for _ in range(3)), tr))
        for _ in range(2 + r.below(6)):
            self.line("<%s>%s</%s>" % (tr, "".join("<%s%s>%s</%s>" % (td, self.attr("align", "right") if i else "",
                                                                      self.words(1, 4), td)
                                                  for i in range(3)), tr))
        self.line("</%s>" % t)

    def listing(self):
        r = self.r
        ul, li = self.tag(r.pick(("ul", "ol"))), self.tag("li")
        self.line("<%s>" % ul)
        for _ in range(2 + r.below(6)):
            self.line("<%s>%s</%s>" % (li, self.inline_text(), li))
        self.line("</%s>" % ul)

    def comment(self):
        if self.r.below(2):
            self.line("<!-- %s -->" % self.words(2, 6))
        else:
            self.line("<!-- <p>%s</p>\r<div class=\"stare\">%s</div> -->" % (self.words(2, 5), self.words(1, 3)))

    def block(self, depth):
        r = self.r
        b = self.tag(r.pick(BLOCKS))
        self.line("<%s%s>" % (b, self.attr("class", r.pick(("obsah", "sloupec", "ramecek", "pozn")))))
        h = self.tag("h%d" % min(6, depth + 2))
        self.line("<%s%s>%s</%s>" % (h, self.attr("id", "k%d" % r.below(10000)), self.words(1, 4), h))
        for _ in range(1 + r.below(4)):
            k = r.below(100)
            if k < 50:
                self.paragraph()
            elif k < 62:
                self.listing()
            elif k < 70:
                self.table()
            elif k < 78:
                self.comment()
            elif k < 83:
                pre = self.tag("pre")
                self.line("<%s>%s &lt;%s&gt;</%s>" % (pre, self.words(2, 5), self.words(1, 1), pre))
            elif k < 86:
                s = self.tag("script")
                self.line("<%s>document.write('<b>' + %d + '</b>');</%s>" % (s, r.below(100), s))
            elif depth < 4:
                self.block(depth + 1)
            else:
                self.paragraph()
        self.line("</%s>" % b)


def html_page(r):
    upper = r.below(5) == 0
    page = _Page(r, upper)
    t = page.tag
    page.line("<!DOCTYPE html>" if not upper else "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">")
    page.line("<%s%s>" % (t("html"), page.attr("lang", "cs")))
    page.line("<%s>" % t("head"))
    page.line("<%s%s>" % (t("meta"), page.attr("charset", "utf-8")))
    page.line("<%s>Nápověda &ndash; %s</%s>" % (t("title"), page.words(2, 5), t("title")))
    page.line("<%s%s%s>" % (t("meta"), page.attr("name", "description"), page.attr("content", page.words(3, 8))))
    page.line("<%s%s%s>" % (t("link"), page.attr("rel", "stylesheet"), page.attr("href", "styl.css")))
    page.line("<%s%s>" % (t("style"), page.attr("type", "text/css")))
    page.line(STYLE)
    page.line("</%s>" % t("style"))
    page.line("<%s%s>" % (t("script"), page.attr("type", "text/javascript")))
    page.line(SCRIPT)
    page.line("</%s>" % t("script"))
    page.line("</%s>" % t("head"))
    page.line("<%s%s>" % (t("body"), page.attr("class", "napoveda")))
    page.comment()
    nav, ul, li = t("nav"), t("ul"), t("li")
    page.line("<%s><%s>%s</%s></%s>" % (nav, ul, "".join("<%s>%s</%s>" % (li, page.link(), li)
                                                      for _ in range(3 + r.below(4))), ul, nav))
    page.line("<%s>%s</%s>" % (t("h1"), page.words(2, 5), t("h1")))
    for _ in range(2 + r.below(5)):
        page.block(1)
    page.line("<%s><%s>&copy; %d %s</%s></%s>" % (t("footer"), t("p"), 1995 + r.below(30),
                                                   page.words(1, 3), t("p"), t("footer")))
    page.line("</%s></%s>" % (t("body"), t("html")))
    return "".join(page.parts).encode("utf-8")


def write_html(path, size, seed=5):
    """Exactly `size` bytes: whole pages from a pool of a few hundred, picked
    at random, then spaces."""
    r = Random(seed)
    pool = [html_page(r) for _ in range(300)]
    benchlib.write_from_pool(path, size, pool, seed)


# --- diacritics dictionary ----------------------------------------------------
#
# About a thousand made-up Czech-looking words with diacritics, each with a
# rule `\bslovo\b` -> `slovo` with its diacritics back; the text is prose typed
# without diacritics in which about a third of the words are in the
# dictionary.

ONSETS = ("b", "c", "č", "d", "ď", "h", "ch", "j", "k", "l", "m", "n", "ň", "p", "r", "ř", "s", "š",
          "t", "ť", "v", "z", "ž", "br", "dr", "kr", "pr", "tr", "st", "sl", "sm", "sk", "zn", "hl",
          "ml", "vl", "dv", "tř", "př", "kř", "čt", "šk", "žl", "zř")
VOWELS = ("a", "á", "e", "é", "ě", "i", "í", "o", "u", "ú", "ů", "y", "ý")
CODAS = ("", "", "", "", "n", "k", "l", "s", "t", "ř", "ž", "š", "ch", "st", "ň", "m")
PLAIN = str.maketrans("áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ", "acdeeinorstuuyzACDEEINORSTUUYZ")


def strip_diacritics(text):
    return text.translate(PLAIN)


def dictionary(count=1000, seed=7):
    """[(plain, with diacritics)], `count` of them, every plain form distinct
    and different from the words with diacritics themselves."""
    r = Random(seed)
    seen = set()
    words = []
    while len(words) < count:
        word = "".join(r.pick(ONSETS) + r.pick(VOWELS) for _ in range(2 + r.below(2))) + r.pick(CODAS)
        plain = strip_diacritics(word)
        if plain == word or plain in seen:
            continue
        seen.add(plain)
        words.append((plain, word))
    return words


def dictionary_rules(count=1000):
    return [(b"\\b" + plain.encode() + b"\\b", word.encode("utf-8")) for plain, word in dictionary(count)]


def write_plain_document(path, size, seed=9):
    """Prose typed without diacritics: a third of the words from the
    dictionary, the rest the usual ones with their diacritics taken off."""
    entries = dictionary()

    def extra(r):
        return entries[r.below(len(entries))][0] if r.below(3) == 0 else None

    pool = [strip_diacritics(line.decode("utf-8")).encode("utf-8")
            for line in benchlib.line_pool(seed, extra=extra)]
    benchlib.write_from_pool(path, size, pool, seed)


# --- word lists as one rule ----------------------------------------------------
#
# A glossary, names to anonymise, stop words: many words in one alternation.
# The lists start with the words the prose uses, so that short lists match
# often; the rest are made-up words of the dictionary above, which share
# beginnings and endings with them and with one another.

# Czech stop words without diacritics (ASCII: `\w` and `\b` see every byte).
STOP_WORDS = (
    "a i k o s u v z ale aby ani ano asi az bez by byl byla byli bylo byt co do jak jake jako je jeho "
    "jej jen jeste jsem jsi jsme jsou jste kam kde kdo kdy kdyz ke ktera ktere kteri ktery ma mate mi "
    "mit mne mu na nad nam nas ne nebo neni nez o od ode on ona oni ono pak po pod podle pokud pro "
    "proc proto protoze pred pri se si sve svuj ta tak take taky tam te tedy ten tento tim to tu ty "
    "tyto u uz ve vsak za ze"
).split()


def glossary(count):
    """`count` distinct words with diacritics (UTF-8 bytes): the prose's own
    words first, then made-up ones."""
    words = []
    seen = set()
    for w in benchlib.WORDS + [w for _, w in dictionary(max(count, 1000))]:
        if w not in seen:
            seen.add(w)
            words.append(w)
    return [w.encode("utf-8") for w in words[:count]]


def ascii_words(count):
    """`count` distinct ASCII words: the stop words first, then the made-up
    ones without their diacritics."""
    words = []
    seen = set()
    for w in STOP_WORDS + [plain for plain, _ in dictionary(max(count, 1000))]:
        if w not in seen:
            seen.add(w)
            words.append(w)
    return [w.encode("ascii") for w in words[:count]]


def write_glossary_document(path, size, seed=13, count=10000):
    """The prose with a third of its words drawn from glossary(count): a text
    in which a long list of words keeps finding some of them."""
    words = [w.decode("utf-8") for w in glossary(count)]

    def extra(r):
        return words[r.below(len(words))] if r.below(3) == 0 else None

    benchlib.write_document(path, size, seed, extra=extra)


def alternation(words):
    return b"(?:" + b"|".join(words) + b")"


# --- backreferences and lookaheads ---------------------------------------------

BACKREFERENCE_RULES = [
    # A doubled word (letters of ASCII only: \w is ASCII) said once.
    (rb"\b(\w+) \1\b", b"$1"),
    # A doubled word with diacritics: the byte class takes in UTF-8 letters.
    (rb"(^| )([\w\x80-\xFF]+) \2(?=[ ,.])", b"$1$2"),
    # Quotes paired by a backreference: the same quote closes.
    (rb"([\"'])([^\"']*)\1", "„$2“".encode()),
    # A run of one letter, three or more, cut to two.
    (rb"([a-z])\1\1+", b"$1$1"),
    # A date's day and month get a space: lookahead for the rest of a date.
    (rb"\b(\d{1,2})\.(?=\d{1,2}\.\d{4}\b)", b"$1. "),
    # A thousands separator by lookahead: a no-break space before every
    # group of three digits up to the end of the number.
    (rb"(\d)(?=(?:\d{3})+(?!\d))", "$1\u00a0".encode()),
    # A comma before " že", where the word before has none.
    (r"([\w\x80-\xFF]+)(?= že[^\w\x80-\xFF])".encode(), b"$1,"),
    # No space before a punctuation mark: a one-byte lookahead.
    (rb"() +(?=[,.;!?])", b"$1"),
]


# --- small documents ----------------------------------------------------------

def write_small_documents(directory, count, size=2000, seed=11, line_feeds=False):
    """`count` documents of exactly `size` bytes of prose each (whole
    sentences, then spaces), doc-00000.txt and on; with `line_feeds`, each
    line of sentences ends in LF, as a text file's lines do."""
    os.makedirs(directory, exist_ok=True)
    pool = benchlib.line_pool(seed)
    if line_feeds:
        pool = [line.rstrip(b" ") + b"\n" for line in pool]
    r = Random(seed)
    for i in range(count):
        lines = []
        length = 0
        while True:
            line = pool[r.below(len(pool))]
            if length + len(line) > size:
                break
            lines.append(line)
            length += len(line)
        with open(os.path.join(directory, "doc-%05d.txt" % i), "wb") as f:
            f.write(b"".join(lines) + b" " * (size - length))
