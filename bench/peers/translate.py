"""Rewrites prepis rules (ECMAScript patterns over bytes, `$` replacements)
into each peer's own syntax, keeping the meaning where the peer can express it.

Every translator returns (pattern, replacement) bytes for the peer's driver or
raises Untranslatable with the reason; the harness then prints "n/a" for that
peer and workload instead of timing something that means something else.

What prepis means, and what each peer needs changed to mean the same:
  `.`   any byte but LF and CR. Perl, RE2 and sed let `.` match CR (and Perl,
        RE2 also LF where that matters), so it becomes a class there. The
        PCRE2 driver sets the newline convention to CR/LF/CRLF instead.
  `$`   only the very end of the text. Perl's `$` also matches before a final
        line feed: `\\z` there; the PCRE2 driver sets DOLLAR_ENDONLY.
  `\\s`  the six bytes 09-0D and 20. Node reads bytes as Latin-1, where
        U+00A0 (the byte A0, also the second byte of NBSP and of `Š` in UTF-8)
        is JavaScript white space; RE2 lacks \\v. Both get the explicit class
        ([\\s\\S], every byte, stays as it is).
  `\\d`  GNU sed has no `\\d`: `[0-9]`.
  `(?=`, `(?!` and back-references exist in neither RE2 nor GNU sed.
  Replacement `$&`, `$n` (two digits always read), `$$`, `$'` map one to one
  where the peer has them; the backquote form (text since the previous match)
  exists in no peer and is refused.
"""

SPACE_CLASS = b"\\t\\n\\v\\f\\r "


class Untranslatable(Exception):
    pass


# --- pattern tokens ----------------------------------------------------------

def tokens(pattern):
    """Splits an ECMAScript pattern into (kind, bytes) tokens.

    kinds: esc (a backslash and what it escapes), class (a whole [...]),
    open ("(", "(?:", "(?=", "(?!"), close, dot, caret, dollar, quant, alt, lit.
    """
    out = []
    i = 0
    n = len(pattern)
    while i < n:
        c = pattern[i:i + 1]
        if c == b"\\":
            j = min(i + 2, n)
            out.append(("esc", pattern[i:j]))
            i = j
        elif c == b"[":
            j = i + 1
            if pattern[j:j + 1] == b"^":
                j += 1
            while j < n and pattern[j:j + 1] != b"]":
                j += 2 if pattern[j:j + 1] == b"\\" else 1
            if j >= n:
                raise Untranslatable("unterminated class")
            out.append(("class", pattern[i:j + 1]))
            i = j + 1
        elif c == b"(":
            if pattern[i + 1:i + 2] == b"?":
                out.append(("open", pattern[i:i + 3]))
                i += 3
            else:
                out.append(("open", c))
                i += 1
        elif c == b")":
            out.append(("close", c))
            i += 1
        elif c == b".":
            out.append(("dot", c))
            i += 1
        elif c == b"^":
            out.append(("caret", c))
            i += 1
        elif c == b"$":
            out.append(("dollar", c))
            i += 1
        elif c in (b"*", b"+", b"?") or (c == b"{" and _brace_end(pattern, i)):
            j = _brace_end(pattern, i) if c == b"{" else i + 1
            if pattern[j:j + 1] == b"?":
                j += 1
            out.append(("quant", pattern[i:j]))
            i = j
        elif c == b"|":
            out.append(("alt", c))
            i += 1
        else:
            out.append(("lit", c))
            i += 1
    return out


def _brace_end(pattern, i):
    """End of a {m}, {m,} or {m,n} quantifier at i, or 0 if it is none."""
    j = i + 1
    digits = 0
    while pattern[j:j + 1].isdigit():
        j += 1
        digits += 1
    if digits == 0:
        return 0
    if pattern[j:j + 1] == b",":
        j += 1
        while pattern[j:j + 1].isdigit():
            j += 1
    return j + 1 if pattern[j:j + 1] == b"}" else 0


def group_count(pattern):
    """Capturing groups, group 0 included."""
    return 1 + sum(1 for kind, t in tokens(pattern) if kind == "open" and t == b"(")


def _class_items(cls):
    """The inside of a [...] token as (is_escape, bytes) items."""
    body = cls[1:-1]
    negated = body[:1] == b"^"
    if negated:
        body = body[1:]
    items = []
    i = 0
    while i < len(body):
        if body[i:i + 1] == b"\\":
            items.append((True, body[i:i + 2]))
            i += 2
        else:
            items.append((False, body[i:i + 1]))
            i += 1
    return negated, items


def _space_class_inside(cls):
    """A class with \\s spelt out; \\S inside a class cannot be, except
    beside \\s: [\\s\\S] is every byte (and [^\\s\\S] none) whatever \\s
    means, so it stands as it is."""
    negated, items = _class_items(cls)
    escapes = {t for esc, t in items if esc}
    if b"\\s" not in escapes and b"\\S" not in escapes:
        return cls
    if b"\\s" in escapes and b"\\S" in escapes:
        return cls
    body = b""
    for esc, t in items:
        if esc and t == b"\\S":
            raise Untranslatable("\\S inside a class")
        body += SPACE_CLASS if esc and t == b"\\s" else t
    return b"[" + (b"^" if negated else b"") + body + b"]"


def _check_common(toks):
    for kind, t in toks:
        if kind == "esc" and t[1:2] in (b"u", b"c"):
            raise Untranslatable("%s escape" % t.decode("latin-1"))
        if kind == "class" and t in (b"[]", b"[^]"):
            raise Untranslatable("empty class")


# --- replacement pieces ------------------------------------------------------

def replacement_pieces(replacement, groups):
    """The prepis `$` format as ("lit", bytes) / ("group", n) / ("prefix",) /
    ("suffix",) pieces; references to groups the pattern lacks are dropped."""
    pieces = []

    def lit(b):
        if pieces and pieces[-1][0] == "lit":
            pieces[-1] = ("lit", pieces[-1][1] + b)
        else:
            pieces.append(("lit", b))

    i = 0
    n = len(replacement)
    while i < n:
        c = replacement[i:i + 1]
        if c != b"$":
            lit(c)
            i += 1
            continue
        i += 1
        if i == n:
            lit(b"$")
            break
        d = replacement[i:i + 1]
        if d == b"$":
            lit(b"$")
            i += 1
        elif d == b"&":
            pieces.append(("group", 0))
            i += 1
        elif d == b"`":
            pieces.append(("prefix",))
            i += 1
        elif d == b"'":
            pieces.append(("suffix",))
            i += 1
        elif d.isdigit():
            num = int(d)
            i += 1
            if replacement[i:i + 1].isdigit():
                num = num * 10 + int(replacement[i:i + 1])
                i += 1
            if num < groups:
                pieces.append(("group", num))
        else:
            lit(b"$")  # the next byte is read again as an ordinary one
    return pieces


# --- per peer ----------------------------------------------------------------

def for_node(pattern, replacement):
    toks = tokens(pattern)
    out = b""
    for kind, t in toks:
        if kind == "esc" and t == b"\\s":
            out += b"[" + SPACE_CLASS + b"]"
        elif kind == "esc" and t == b"\\S":
            out += b"[^" + SPACE_CLASS + b"]"
        elif kind == "class":
            out += _space_class_inside(t)
        else:
            out += t
    rep = b""
    for piece in replacement_pieces(replacement, group_count(pattern)):
        if piece[0] == "lit":
            rep += piece[1].replace(b"$", b"$$")
        elif piece[0] == "group":
            # Two digits: `$01` is group 1 even when a digit follows.
            rep += b"$&" if piece[1] == 0 else b"$%02d" % piece[1]
        elif piece[0] == "suffix":
            rep += b"$'"
        else:
            raise Untranslatable("$` (JavaScript's is the text since the start)")
    return out, rep


def for_perl(pattern, replacement):
    """Pattern for qr//a; replacement as the inside of a double-quoted string
    (the driver puts it in s///gp)."""
    toks = tokens(pattern)
    _check_common(toks)
    out = b""
    for kind, t in toks:
        if kind == "dot":
            out += b"[^\\n\\r]"
        elif kind == "dollar":
            out += b"\\z"
        else:
            out += t
    rep = b""
    for piece in replacement_pieces(replacement, group_count(pattern)):
        if piece[0] == "lit":
            for byte in piece[1]:
                ch = bytes([byte])
                rep += ch if ch.isalnum() and byte < 0x80 or ch == b" " else b"\\x{%02x}" % byte
        elif piece[0] == "group":
            rep += b"${^MATCH}" if piece[1] == 0 else b"${%d}" % piece[1]
        elif piece[0] == "suffix":
            rep += b"${^POSTMATCH}"
        else:
            raise Untranslatable("$` (Perl's is the text since the start)")
    return out, rep


def for_pcre2(pattern, replacement):
    """The driver compiles with DOLLAR_ENDONLY and CR/LF/CRLF newlines, so the
    pattern stands as it is."""
    _check_common(tokens(pattern))
    rep = b""
    for piece in replacement_pieces(replacement, group_count(pattern)):
        if piece[0] == "lit":
            rep += piece[1].replace(b"$", b"$$")
        elif piece[0] == "group":
            rep += b"${%d}" % piece[1]
        else:
            raise Untranslatable("$` and $' have no pcre2_substitute form")
    return pattern, rep


def for_re2(pattern, replacement):
    toks = tokens(pattern)
    _check_common(toks)
    out = b""
    for kind, t in toks:
        if kind == "open" and t in (b"(?=", b"(?!"):
            raise Untranslatable("lookaheads")
        if kind == "esc" and t[1:2].isdigit() and t[1:2] != b"0":
            raise Untranslatable("back-references")
        if kind == "dot":
            out += b"[^\\n\\r]"
        elif kind == "esc" and t == b"\\s":
            out += b"[" + SPACE_CLASS + b"]"
        elif kind == "esc" and t == b"\\S":
            out += b"[^" + SPACE_CLASS + b"]"
        elif kind == "class":
            out += _space_class_inside(t)
        else:
            out += t
    rep = b""
    for piece in replacement_pieces(replacement, group_count(pattern)):
        if piece[0] == "lit":
            rep += piece[1].replace(b"\\", b"\\\\")
        elif piece[0] == "group":
            if piece[1] > 9:
                raise Untranslatable("RE2 rewrites reach only \\0-\\9")
            rep += b"\\%d" % piece[1]
        else:
            raise Untranslatable("$` and $' have no RE2 rewrite form")
    return out, rep


SED_DELIMITERS = [b"/", b"|", b",", b"!", b"@", b"%", b"~", b"\x01"]


def for_sed(pattern, replacement):
    """One `s<d>pattern<d>replacement<d>g` command for GNU sed -E -z in the C
    locale. POSIX finds the leftmost-longest match, not the leftmost-first:
    keep to rules where the two coincide."""
    toks = tokens(pattern)
    _check_common(toks)
    out = b""
    for kind, t in toks:
        if kind == "open" and t != b"(":
            raise Untranslatable("%s groups" % t.decode("latin-1"))
        if kind == "quant" and len(t) > 1 and t.endswith(b"?"):
            raise Untranslatable("lazy quantifiers")
        if kind == "class" and b"\\" in t:
            raise Untranslatable("escapes inside a class")
        if kind == "esc" and t[1:2].isdigit():
            raise Untranslatable("back-references")
        if kind == "dot":
            out += b"[^\r]"  # the text never holds LF: prepis removed them
        elif kind == "esc" and t == b"\\d":
            out += b"[0-9]"
        elif kind == "esc" and t == b"\\D":
            out += b"[^0-9]"
        else:
            out += t
    rep = b""
    for piece in replacement_pieces(replacement, group_count(pattern)):
        if piece[0] == "lit":
            rep += piece[1].replace(b"\\", b"\\\\").replace(b"&", b"\\&")
        elif piece[0] == "group":
            if piece[1] > 9:
                raise Untranslatable("sed references reach only \\1-\\9")
            rep += b"&" if piece[1] == 0 else b"\\%d" % piece[1]
        else:
            raise Untranslatable("$` and $' have no sed form")
    for d in SED_DELIMITERS:
        if d not in out and d not in rep:
            return b"s" + d + out + d + rep + d + b"g"
    raise Untranslatable("no free delimiter")


TRANSLATORS = {
    "node": for_node,
    "perl": for_perl,
    "pcre2": for_pcre2,
    "re2": for_re2,
    "sed": for_sed,
}


def translate(tool, rules):
    """The plan file contents for `tool` (pattern and replacement lines in
    turn; for sed, a script), or raises Untranslatable."""
    lines = []
    for pattern, replacement in rules:
        if tool == "sed":
            lines.append(for_sed(pattern, replacement))
        else:
            p, r = TRANSLATORS[tool](pattern, replacement)
            if b"\n" in p or b"\n" in r:
                raise Untranslatable("line feed in a translated rule")
            lines += [p, r]
    return b"".join(line + b"\n" for line in lines)
