#!/usr/bin/env python3
"""Writes src/regex/unicode/tables.cpp from the Unicode Character Database.

    tools/ucd/generate.py [--ucd /usr/share/unicode] [--out src/regex/unicode/tables.cpp]
                          [--test-out tests/regex/unicode/new_in_version.inc]

Reads the files of Debian's unicode-data package (UnicodeData.txt, Scripts.txt,
ScriptExtensions.txt, PropList.txt, DerivedCoreProperties.txt,
DerivedNormalizationProps.txt, extracted/DerivedBinaryProperties.txt,
emoji/emoji-data.txt, PropertyAliases.txt, PropertyValueAliases.txt,
CaseFolding.txt, DerivedAge.txt) and writes the tables the regular-expression
library reads (their layout is src/regex/unicode/tables.h). The output is
committed, so that a build needs no Unicode package; run this again, and
commit its output, to move to another Unicode version.

For the tests it also writes the code points first assigned in this version
(DerivedAge.txt): the oracles the tests compare with may know an older one.

Python 3 standard library only. The output depends on nothing but the input
files: the same files give the same bytes.
"""

import argparse
import os
import re
import sys

MAX_CP = 0x10FFFF

# The binary properties ECMAScript lets \p{...} name (ECMA-262, table
# "Binary Unicode property aliases"), by long name, with the file each comes
# from. Any, ASCII and Assigned are computed.
BINARY_SOURCES = {
    "PropList.txt": [
        "ASCII_Hex_Digit", "Bidi_Control", "Dash", "Deprecated", "Diacritic", "Extender", "Hex_Digit",
        "IDS_Binary_Operator", "IDS_Trinary_Operator", "Ideographic", "Join_Control",
        "Logical_Order_Exception", "Noncharacter_Code_Point", "Pattern_Syntax", "Pattern_White_Space",
        "Quotation_Mark", "Radical", "Regional_Indicator", "Sentence_Terminal", "Soft_Dotted",
        "Terminal_Punctuation", "Unified_Ideograph", "Variation_Selector", "White_Space",
    ],
    "DerivedCoreProperties.txt": [
        "Alphabetic", "Case_Ignorable", "Cased", "Changes_When_Casefolded", "Changes_When_Casemapped",
        "Changes_When_Lowercased", "Changes_When_Titlecased", "Changes_When_Uppercased",
        "Default_Ignorable_Code_Point", "Grapheme_Base", "Grapheme_Extend", "ID_Continue", "ID_Start",
        "Lowercase", "Math", "Uppercase", "XID_Continue", "XID_Start",
    ],
    "DerivedNormalizationProps.txt": ["Changes_When_NFKC_Casefolded"],
    "extracted/DerivedBinaryProperties.txt": ["Bidi_Mirrored"],
    "emoji/emoji-data.txt": [
        "Emoji", "Emoji_Component", "Emoji_Modifier", "Emoji_Modifier_Base", "Emoji_Presentation",
        "Extended_Pictographic",
    ],
}
COMPUTED_BINARY = ["Any", "ASCII", "Assigned"]

# Script values ECMAScript does not accept (no code point has them).
EXCLUDED_SCRIPTS = {"Katakana_Or_Hiragana"}


def fail(message):
    sys.exit("generate.py: " + message)


def data_lines(path):
    """The data lines of a UCD file, comments and blanks removed, split at ';'."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_points(field):
    """'0041' or '0041..005A' -> (lo, hi)."""
    if ".." in field:
        lo, hi = field.split("..")
        return int(lo, 16), int(hi, 16)
    return int(field, 16), int(field, 16)


def version_of(path):
    """The version in a UCD file's first line ('# Scripts-15.0.0.txt')."""
    with open(path, encoding="utf-8") as f:
        first = f.readline()
    m = re.search(r"-(\d+\.\d+\.\d+)\.txt", first)
    return m.group(1) if m else None


def normalize(ranges):
    """Sorted, disjoint, non-adjacent ranges covering the same code points."""
    out = []
    for lo, hi in sorted(ranges):
        if out and lo <= out[-1][1] + 1:
            if hi > out[-1][1]:
                out[-1] = (out[-1][0], hi)
        else:
            out.append((lo, hi))
    return out


def complement(ranges):
    out = []
    next_lo = 0
    for lo, hi in ranges:
        if lo > next_lo:
            out.append((next_lo, lo - 1))
        next_lo = hi + 1
    if next_lo <= MAX_CP:
        out.append((next_lo, MAX_CP))
    return out


def runs(values, wanted):
    """Ranges of the indexes i with values[i] in `wanted` (a set)."""
    out = []
    start = None
    for cp in range(MAX_CP + 2):
        inside = cp <= MAX_CP and values[cp] in wanted
        if inside and start is None:
            start = cp
        elif not inside and start is not None:
            out.append((start, cp - 1))
            start = None
    return out


def general_categories(ucd):
    """Per code point, the general category's short name (Cn where unlisted)."""
    gc = ["Cn"] * (MAX_CP + 1)
    first = None
    for fields in data_lines(os.path.join(ucd, "UnicodeData.txt")):
        cp = int(fields[0], 16)
        name, category = fields[1], fields[2]
        if name.endswith(", First>"):
            first = cp
            continue
        if name.endswith(", Last>"):
            if first is None:
                fail("UnicodeData.txt: a range ends before it begins at %04X" % cp)
            for c in range(first, cp + 1):
                gc[c] = category
            first = None
            continue
        gc[cp] = category
    return gc


def value_aliases(ucd, prop):
    """PropertyValueAliases.txt for one property: [(names, comment)], names short first."""
    out = []
    with open(os.path.join(ucd, "PropertyValueAliases.txt"), encoding="utf-8") as f:
        for line in f:
            body, _, comment = line.partition("#")
            fields = [x.strip() for x in body.split(";")]
            if len(fields) < 3 or fields[0] != prop:
                continue
            out.append((fields[1:], comment.strip()))
    return out


def property_aliases(ucd):
    """Long property name -> its names, short first."""
    out = {}
    for fields in data_lines(os.path.join(ucd, "PropertyAliases.txt")):
        out[fields[1]] = fields
    return out


def binary_property_ranges(ucd, path, names):
    found = {name: [] for name in names}
    for fields in data_lines(os.path.join(ucd, path)):
        if len(fields) >= 2 and fields[1] in found:
            found[fields[1]].append(code_points(fields[0]))
    for name, ranges in found.items():
        if not ranges:
            fail("%s has no code point with %s" % (path, name))
    return {name: normalize(ranges) for name, ranges in found.items()}


def fold_orbits(ucd):
    """The classes of simple case folding (statuses C and S): sorted lists."""
    fold = {}
    for fields in data_lines(os.path.join(ucd, "CaseFolding.txt")):
        if fields[1] in ("C", "S"):
            fold[int(fields[0], 16)] = int(fields[2], 16)
    for source, target in fold.items():
        # Folding twice gives what folding once does, so a class is one
        # target with the code points that fold to it.
        if fold.get(target, target) != target:
            fail("CaseFolding.txt: %04X folds to %04X, which folds further" % (source, target))
    classes = {}
    for source, target in fold.items():
        classes.setdefault(target, {target}).add(source)
    return sorted(sorted(c) for c in classes.values())


class Writer:
    """Collects the range lists into one byte array (tables.h says how they
    are stored), each list stored once."""

    def __init__(self):
        self.bytes = bytearray()
        self.slices = {}
        self.range_count = 0

    def number(self, n):
        while True:
            low = n & 0x7F
            n >>= 7
            if n:
                self.bytes.append(low | 0x80)
            else:
                self.bytes.append(low)
                return

    def slice(self, ranges):
        key = tuple(ranges)
        if key not in self.slices:
            self.slices[key] = (len(self.bytes), len(ranges))
            previous = -1
            for lo, hi in ranges:
                if lo <= previous + 1 and previous >= 0:
                    fail("ranges must be sorted and apart")
                self.number(lo - (previous + 1))
                self.number(hi - lo)
                previous = hi
            self.range_count += len(ranges)
        return "{%d, %d}" % self.slices[key]


def c_string(s):
    return '"' + s + '"'


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", default="/usr/share/unicode")
    root = os.path.join(here, "..", "..")
    parser.add_argument("--out", default=os.path.join(root, "src", "regex", "unicode", "tables.cpp"))
    parser.add_argument("--test-out", default=os.path.join(root, "tests", "regex", "unicode", "new_in_version.inc"))
    args = parser.parse_args()
    ucd = args.ucd

    inputs = ["UnicodeData.txt", "Scripts.txt", "ScriptExtensions.txt", "PropList.txt",
              "DerivedCoreProperties.txt", "DerivedNormalizationProps.txt",
              "extracted/DerivedBinaryProperties.txt", "emoji/emoji-data.txt", "PropertyAliases.txt",
              "PropertyValueAliases.txt", "CaseFolding.txt", "DerivedAge.txt"]
    for name in inputs:
        if not os.path.exists(os.path.join(ucd, name)):
            fail("%s is missing (Debian: apt-get install unicode-data)" % os.path.join(ucd, name))
    versions = {version_of(os.path.join(ucd, name)) for name in
                ["Scripts.txt", "ScriptExtensions.txt", "PropList.txt", "DerivedCoreProperties.txt",
                 "CaseFolding.txt", "PropertyValueAliases.txt", "PropertyAliases.txt"]}
    if len(versions) != 1 or None in versions:
        fail("the UCD files are of different versions: %s" % sorted(map(str, versions)))
    version = versions.pop()

    w = Writer()

    # General categories: the leaf values, then the groups as lists of them.
    gc = general_categories(ucd)
    leaves, groups = [], []
    for names, comment in value_aliases(ucd, "gc"):
        if comment:
            groups.append((names, comment.replace("|", " ").split()))
        else:
            leaves.append(names)
    leaf_ranges = {}
    for names in leaves:
        leaf_ranges[names[0]] = runs(gc, {names[0]})
    unknown = set(gc) - set(leaf_ranges)
    if unknown:
        fail("UnicodeData.txt has categories PropertyValueAliases.txt lacks: %s" % sorted(unknown))
    for names, members in groups:
        for m in members:
            if m not in leaf_ranges:
                fail("the group %s names an unknown category %s" % (names[0], m))

    # Scripts, and their extensions: a code point listed in
    # ScriptExtensions.txt has the scripts listed there, any other the one
    # script Scripts.txt gives it (Unknown where none).
    script_names = [names for names, _ in value_aliases(ucd, "sc") if names[1] not in EXCLUDED_SCRIPTS]
    short_of = {}
    for names in script_names:
        for n in names:
            short_of[n] = names[0]
    script = ["Zzzz"] * (MAX_CP + 1)
    for fields in data_lines(os.path.join(ucd, "Scripts.txt")):
        lo, hi = code_points(fields[0])
        if fields[1] not in short_of:
            fail("Scripts.txt names an unknown script %s" % fields[1])
        for c in range(lo, hi + 1):
            script[c] = short_of[fields[1]]
    extensions = {}
    for fields in data_lines(os.path.join(ucd, "ScriptExtensions.txt")):
        lo, hi = code_points(fields[0])
        listed = fields[1].split()
        for s in listed:
            if s not in short_of:
                fail("ScriptExtensions.txt names an unknown script %s" % s)
        for c in range(lo, hi + 1):
            extensions[c] = [short_of[s] for s in listed]
    script_ranges = {}
    for names in script_names:
        script_ranges[names[0]] = runs(script, {names[0]})
    extension_ranges = {}
    for names in script_names:
        short = names[0]
        ranges = [r for r in script_ranges[short]]
        # Out: code points of this script whose extensions leave it out.
        out = [(c, c) for c, listed in extensions.items() if script[c] == short and short not in listed]
        inside = [(c, c) for c, listed in extensions.items() if short in listed]
        kept = normalize(ranges)
        if out:
            removed = set(c for c, _ in out)
            pieces = []
            for lo, hi in kept:
                start = None
                for c in range(lo, hi + 2):
                    keep = c <= hi and c not in removed
                    if keep and start is None:
                        start = c
                    elif not keep and start is not None:
                        pieces.append((start, c - 1))
                        start = None
            kept = pieces
        extension_ranges[short] = normalize(kept + inside)

    # Binary properties.
    aliases = property_aliases(ucd)
    binary = {}
    for path, names in BINARY_SOURCES.items():
        binary.update(binary_property_ranges(ucd, path, names))
    binary["Any"] = [(0, MAX_CP)]
    binary["ASCII"] = [(0, 0x7F)]
    binary["Assigned"] = complement(leaf_ranges["Cn"])

    # The word characters of Unicode Technical Standard #18 (Annex C):
    # Alphabetic, marks, decimal numbers, connector punctuation, and the
    # joiners ZWJ and ZWNJ.
    word = normalize(binary["Alphabetic"] + leaf_ranges["Mn"] + leaf_ranges["Mc"] + leaf_ranges["Me"] +
                     leaf_ranges["Nd"] + leaf_ranges["Pc"] + binary["Join_Control"])

    orbits = fold_orbits(ucd)

    # Output.
    out = []
    emit = out.append
    emit("// Generated by tools/ucd/generate.py from the Unicode Character Database %s" % version)
    emit("// (Debian's unicode-data). Do not edit: run the generator and commit its output.")
    emit("// Layout: tables.h.")
    emit('#include "regex/unicode/tables.h"')
    emit("")
    emit("namespace rx::unicode::tables {")
    emit("")
    emit('const char kUnicodeVersion[] = "%s";' % version)
    emit("")

    body = []
    body.append("const Category kCategories[] = {")
    for names in leaves:
        body.append("    {%s, %s}," % (c_string(" ".join(names)), w.slice(leaf_ranges[names[0]])))
    body.append("};")
    body.append("const std::size_t kCategoryCount = %d;" % len(leaves))
    body.append("")
    body.append("const CategoryGroup kCategoryGroups[] = {")
    for names, members in groups:
        body.append("    {%s, %s}," % (c_string(" ".join(names)), c_string(" ".join(members))))
    body.append("};")
    body.append("const std::size_t kCategoryGroupCount = %d;" % len(groups))
    body.append("")
    body.append("const Script kScripts[] = {")
    for names in script_names:
        short = names[0]
        body.append("    {%s, %s, %s}," % (c_string(" ".join(names)), w.slice(script_ranges[short]),
                                          w.slice(extension_ranges[short])))
    body.append("};")
    body.append("const std::size_t kScriptCount = %d;" % len(script_names))
    body.append("")
    body.append("const BinaryProperty kBinaryProperties[] = {")
    for long_name in sorted(binary):
        names = aliases.get(long_name, [long_name])
        # The long name first, as ECMAScript lists them; then the aliases.
        names = [long_name] + [n for n in names if n != long_name]
        body.append("    {%s, %s}," % (c_string(" ".join(names)), w.slice(binary[long_name])))
    body.append("};")
    body.append("const std::size_t kBinaryPropertyCount = %d;" % len(binary))
    body.append("")
    body.append("const Slice kWord = %s;" % w.slice(word))
    body.append("")
    body.append("// Each class of simple case folding as a cycle, in increasing order.")
    body.append("const FoldLink kFoldLinks[] = {")
    links = []
    for orbit in orbits:
        for i, c in enumerate(orbit):
            links.append((c, orbit[(i + 1) % len(orbit)]))
    links.sort()
    for i in range(0, len(links), 6):
        body.append("    " + " ".join("{0x%X, 0x%X}," % link for link in links[i:i + 6]))
    body.append("};")
    body.append("const std::size_t kFoldLinkCount = %d;" % len(links))
    body.append("")

    emit("const unsigned char kRangeBytes[] = {")
    for i in range(0, len(w.bytes), 16):
        emit("    " + " ".join("%d," % b for b in w.bytes[i:i + 16]))
    emit("};")
    emit("")
    out.extend(body)
    emit("}  // namespace rx::unicode::tables")

    text = "\n".join(out) + "\n"
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    # The code points whose Age is this version.
    major_minor = ".".join(version.split(".")[:2])
    recent = normalize([code_points(f[0]) for f in data_lines(os.path.join(ucd, "DerivedAge.txt"))
                        if f[1] == major_minor])
    lines = ["// Generated by tools/ucd/generate.py from DerivedAge.txt %s: the code points" % version,
             "// first assigned in Unicode %s, for tests whose oracles may know an older version." % major_minor,
             "// Do not edit."]
    for i in range(0, len(recent), 6):
        lines.append(" ".join("{0x%X, 0x%X}," % r for r in recent[i:i + 6]))
    with open(args.test_out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")

    print("%s: Unicode %s, %d ranges in %d bytes, %d fold links" %
          (os.path.normpath(args.out), version, w.range_count, len(w.bytes), len(links)))


if __name__ == "__main__":
    main()
