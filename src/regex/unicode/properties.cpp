/*
 * Turns the names inside \p{…} into code point sets read from the generated tables. Each set is a
 * Slice of LEB128 range deltas, which readNumber and addSlice decode into a CodePointSet. Each
 * table is searched by a linear scan, with the text matched exactly against every space-separated
 * alias. property splits the text at the first '=' and sends it to the matching lookup.
 * wordCharacters and whiteSpace build their sets once, on first call, as function-local statics.
 */
#include "regex/unicode/properties.h"

#include "regex/unicode/tables.h"

namespace rx::unicode {

namespace {

// Advances p past the number. Example: bytes 0x85 0x01 give 5 | (1 << 7) = 133.
std::uint32_t readNumber(const unsigned char*& p) {
    std::uint32_t v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        v |= std::uint32_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) return v;
    }
}

// Example: deltas (3,2) then (1,0) decode to [3,5] and [7,7]. The ranges come in rising order, so
// append builds them without merging. Only the final add merges, because out may already hold
// other ranges, such as the members of a category group.
void addSlice(const tables::Slice& s, CodePointSet& out) {
    CodePointSet set;
    const unsigned char* p = tables::kRangeBytes + s.offset;
    char32_t next = 0;  // one past the previous range
    for (std::uint32_t i = 0; i < s.count; ++i) {
        const char32_t lo = next + readNumber(p);
        const char32_t hi = lo + readNumber(p);
        set.append(lo, hi);
        next = hi + 1;
    }
    out.add(set);
}

// Whether `name` is one of the space-separated `names`.
bool named(const char* names, std::string_view name) {
    std::string_view all(names);
    while (!all.empty()) {
        // With no space left, substr(0, npos) takes the rest, so the last alias is compared too.
        const std::size_t space = all.find(' ');
        if (all.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        all.remove_prefix(space + 1);
    }
    return false;
}

// Returns the first leaf category that has value among its aliases, or nullptr.
const tables::Category* leafCategory(std::string_view value) {
    for (std::size_t i = 0; i < tables::kCategoryCount; ++i)
        if (named(tables::kCategories[i].names, value)) return &tables::kCategories[i];
    return nullptr;
}

}  // namespace

const char* version() { return tables::kUnicodeVersion; }

// A leaf category is tried first. Otherwise a group's members, which are short names of leaf
// categories, are looked up and added one by one into one set.
std::optional<CodePointSet> generalCategory(std::string_view value) {
    CodePointSet out;
    if (const tables::Category* c = leafCategory(value)) {
        addSlice(c->ranges, out);
        return out;
    }
    for (std::size_t i = 0; i < tables::kCategoryGroupCount; ++i) {
        const tables::CategoryGroup& g = tables::kCategoryGroups[i];
        if (!named(g.names, value)) continue;
        std::string_view members(g.members);
        while (!members.empty()) {
            const std::size_t space = members.find(' ');
            addSlice(leafCategory(members.substr(0, space))->ranges, out);
            if (space == std::string_view::npos) break;
            members.remove_prefix(space + 1);
        }
        return out;
    }
    return std::nullopt;
}

std::optional<CodePointSet> script(std::string_view value, bool extensions) {
    for (std::size_t i = 0; i < tables::kScriptCount; ++i) {
        const tables::Script& s = tables::kScripts[i];
        if (!named(s.names, value)) continue;
        CodePointSet out;
        // extensions picks the Script_Extensions slice instead of the Script slice.
        addSlice(extensions ? s.extensions : s.script, out);
        return out;
    }
    return std::nullopt;
}

std::optional<CodePointSet> binaryProperty(std::string_view name) {
    for (std::size_t i = 0; i < tables::kBinaryPropertyCount; ++i) {
        if (!named(tables::kBinaryProperties[i].names, name)) continue;
        CodePointSet out;
        addSlice(tables::kBinaryProperties[i].ranges, out);
        return out;
    }
    return std::nullopt;
}

bool property(std::string_view text, CodePointSet& out, std::string& reason) {
    const std::size_t eq = text.find('=');
    std::optional<CodePointSet> found;
    // Without '=', the text is tried as a general category before a binary property, so a name
    // found in both tables gives the category.
    if (eq == std::string_view::npos) {
        found = generalCategory(text);
        if (!found) found = binaryProperty(text);
        if (!found) reason = "neznámá vlastnost Unicode \\p{" + std::string(text) + "}";
    } else {
        const std::string_view name = text.substr(0, eq);
        const std::string_view value = text.substr(eq + 1);
        if (name == "General_Category" || name == "gc") {
            found = generalCategory(value);
        } else if (name == "Script" || name == "sc") {
            found = script(value, false);
        } else if (name == "Script_Extensions" || name == "scx") {
            found = script(value, true);
        } else {
            reason = "neznámá vlastnost Unicode \\p{" + std::string(text) +
                     "} (hodnotu za = mají jen General_Category, Script a Script_Extensions)";
            return false;
        }
        if (!found) reason = "neznámá hodnota vlastnosti Unicode \\p{" + std::string(text) + "}";
    }
    // out is written only on success and is left untouched on failure.
    if (!found) return false;
    out = std::move(*found);
    return true;
}

const CodePointSet& wordCharacters() {
    static const CodePointSet set = [] {
        CodePointSet s;
        addSlice(tables::kWord, s);
        return s;
    }();
    return set;
}

const CodePointSet& whiteSpace() {
    // Dereferences the optional, so White_Space is expected in the binary property table.
    static const CodePointSet set = *binaryProperty("White_Space");
    return set;
}

}  // namespace rx::unicode
