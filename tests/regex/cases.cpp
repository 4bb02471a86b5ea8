#include "regex/cases.h"

namespace cases {

namespace {

using namespace std::string_literals;

Case ok(std::string name, std::string p, std::string t, std::string r, std::string e) {
    return Case{std::move(name), std::move(p), std::move(t), std::move(r), std::move(e), true, false};
}

Case mended(std::string name, std::string p, std::string t, std::string r, std::string e) {
    return Case{std::move(name), std::move(p), std::move(t), std::move(r), std::move(e), true, true};
}

// `open` n times, then `close` n times.
std::string nested(const std::string& open, const std::string& close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    for (int i = 0; i < n; ++i) s += close;
    return s;
}

Case bad(std::string name, std::string p, bool isMended = false) {
    return Case{std::move(name), std::move(p), "", "x", "", false, isMended};
}

}  // namespace

const std::vector<Case>& all() {
    static const std::vector<Case> table = {
        // The replace loop and the format.
        ok("backquote_since_previous_match", "a", "xaya", "$`", "xxyy"),
        ok("nonempty_retry_after_empty", "|a", "ba", "[$&]", "[]b[][a][]"),
        ok("rule_never_rescans_output", "a", "aa", "aa", "aaaa"),
        ok("group_ten_is_not_group_one", "(a)", "a", "$10", ""),
        ok("suffix", "b", "abc", "[$']", "a[c]c"),
        ok("no_match_leaves_text", "z", "abc", "-", "abc"),
        ok("empty_text_one_insertion", "x*", "", "-", "-"),
        // Order of preference and repeats.
        ok("alternatives_left_to_right", "a|ab", "ab", "-", "-b"),
        ok("lazy_star", "a.*?b", "aXbYb", "-", "-Yb"),
        ok("lazy_plus", "a+?", "aaa", "-", "---"),
        ok("lazy_counted", "\\d{2,}?", "a123", "-", "a-3"),
        ok("greedy_backs_off", "(a+)(a)", "aaa", "[$1|$2]", "[aa|a]"),
        ok("captures_keep_last_iteration", "(a|b)*", "ab", "$1", "b"),
        ok("captures_kept_across_iterations", "(?:(a)|b)+", "ab", "[$1]", "[a]"),
        ok("nested_groups_last_iteration", "((a)|b)+", "ab", "[$1|$2]", "[b|a]"),
        ok("unset_group_in_loop_stays", "(a)(?:b|(c))*", "abcb", "[$1|$2]", "[a|c]"),
        ok("stacked_quantifiers", "a**", "aa", "-", "--"),
        ok("empty_loops_nested_eight_deep", "(?:(?:(?:(?:(?:(?:(?:(?:a*)*)*)*)*)*)*)*)b", "aab", "-", "-"),
        ok("counted_then_counted", "a{1}{2}", "aaa", "-", "-a"),
        ok("lazy_loop_of_counted", "(?:a{2})*?", "aaaaa", "[$&]", "[][aa][][aa][]a[]"),
        ok("lazy_groups", "([ab]*?)(b)?", "aab", "[$1|$2]", "[|][a|][|][a|b][|]"),
        ok("counted_lazy_inner", "(a*?){2}b", "aab", "[$&|$1]", "[aab|aa]"),
        ok("optional_counted_copies", "(?:a|b?){2,3}", "ab", "[$&]", "[ab][]"),
        // Empty iterations: a repeat may start its body twice at one position.
        ok("empty_iteration_plus", "(a*)+", "a", "[$&|$1]", "[a|][|]"),
        ok("empty_alternative_first", "(|c)+", "c", "[$&|$1]", "[|][c|][|]"),
        ok("empty_alternative_in_star", "(?:|a)*", "aa", "[$&]", "[][a][][a][]"),
        ok("empty_alternative_second", "(?:a|)*", "aa", "[$&]", "[aa][]"),
        ok("optional_in_plus", "(a?)+", "aa", "[$&|$1]", "[aa|][|]"),
        ok("optional_in_open_count", "(a?){1,}", "aa", "[$&|$1]", "[aa|][|]"),
        // A repeat of zero leaves its groups out of the program: they read
        // as unset, whatever engine answers.
        ok("group_under_repeat_of_zero", "(a){0}b", "cab", "[$1]", "ca[]"),
        ok("group_under_repeat_of_zero_at_end", "x(a){0}", "xy", "[$1]", "[]y"),
        ok("group_nested_under_repeat_of_zero", "(?:(a)){0}b", "cab", "[$1]", "ca[]"),
        ok("groups_under_lazy_repeat_of_zero", "((a){0,0}?b)", "ab", "[$1|$2]", "a[b|]"),
        ok("repeat_of_zero_with_suffixes", "((a{0,2}^aa){2}){0}a", "aabbcaba", "$1$'$2$'",
           "abbcabaabbcababbcababbcababbcbabab"),
        // Groups whose place the pattern's shape gives (no engine needed).
        ok("group_is_the_whole_match", "^(.*)$", "ab", "[$1]", "[ab]"),
        ok("groups_whole_and_inner", "((a|b)+)", "ab", "[$1|$2]", "[ab|b]"),
        ok("empty_group_before_everything", "()\\s+", "a  b", "[$1]", "a[]b"),
        ok("empty_group_after_everything", "a+()", "baa", "[$1]", "b[]"),
        ok("empty_group_between_reads", "a()b|c", "abc", "[$1]", "[][]"),
        // Backreferences.
        ok("backref", "(a+)\\1", "aaaa", "-", "-"),
        ok("backref_to_unset_group_fails", "(a)?\\1b", "b", "[$&]", "b"),
        ok("backref_two_digits", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", "abcdefghijj", "-", "-"),
        // Anchors and word boundaries over the whole text.
        ok("caret_only_at_start", "^a", "aa", "-", "-a"),
        ok("dollar_only_at_end", "a$", "aa", "-", "a-"),
        ok("caret_on_empty_text", "^", "", "-", "-"),
        ok("dollar_inserts_at_end", "$", "ab", "-", "ab-"),
        ok("word_boundary", "\\b", "ab_cd e", "|", "|ab_cd| |e|"),
        ok("not_word_boundary", "\\B", "ab_c", "|", "a|b|_|c"),
        ok("high_bytes_are_not_word", "\\b", "a\xC3\xA1", "|", "|a|\xC3\xA1"),
        // A string with assertions at fixed places: the first place it
        // stands where they hold, however many places before fail them.
        ok("whole_word_skips_places_inside_words", "\\bcat\\b", "concat cats cat,cat", "-", "concat cats -,-"),
        ok("whole_word_overlapping_places", "\\baa\\b", "aaa aa a aa", "-", "aaa - a -"),
        ok("whole_word_at_text_edges", "\\bab\\b", "ab", "-", "-"),
        ok("not_boundary_before_suffix", "\\Bing\\b", "ing sing singer", "-", "ing s- singer"),
        ok("boundary_inside_string", "a\\b-", "aa-b a- -a", "X", "aXb X -a"),
        ok("boundary_before_high_byte", "\\b\xC3\xA1", "a\xC3\xA1 \xC3\xA1", "-", "a- \xC3\xA1"),
        // A one-byte group and its backreference first: attempts only
        // where two equal bytes stand, found sixteen places at a time.
        ok("runs_of_one_letter", "([a-z])\\1\\1+", "aab bbb, xyzzzz", "<$&>", "aab <bbb>, xy<zzzz>"),
        ok("equal_pair_outside_class_skipped", "([ab])\\1", "ccxxaa", "-", "ccxx-"),
        ok("equal_pair_at_text_end", "(.)\\1", "abcdd", "-", "abc-"),
        ok("equal_pairs_overlapping", "(a)\\1", "aaa", "-", "-a"),
        ok("equal_pairs_across_sixteen_byte_blocks", "(\\w)\\1", "0123456789abcdexxghijklmnopqrstyyz", "-",
           "0123456789abcde-ghijklmnopqrst-z"),
        // Branches and loop bodies that fail on their first byte or ^ are
        // passed over without a choice point; the way after them, and the
        // groups it sets, stay as the full search gives them.
        ok("caret_branch_passed_over_inside_text", "(^| )(\\w+) \\2", "ab ab cd cd", "<$1|$2>",
           "<|ab>< |cd>"),
        ok("branch_failing_first_byte_keeps_later_groups", "(?:(x)|(a))\\2\\1?", "aa xa", "[$1$2]", "[a] xa"),
        ok("loop_body_failing_first_byte_then_exit", "(?:(ab)|c)*(a)\\2", "ababaa caa", "[$1$2]", "[aba] [a]"),
        ok("string_with_empty_group_and_lookahead", "()\\r(?!\\n)", "a\r\nb\rc\r", "[$1]", "a\r\nb[]c[]"),
        // One run of a class: the whole run, whatever its length; groups
        // empty at its start or end, or spanning it; a lazy run is one byte.
        ok("class_run_with_empty_group_first", "()[ \\t\\f\\v]+", "a  b\t \vc d ", "<$1>", "a<>b<>c<>d<>"),
        ok("class_run_groups_at_both_ends", "(\\s+)()", " a\r\n\n b", "[$1|$2]", "[ |]a[\r\n\n |]b"),
        ok("class_run_of_one_byte_across_blocks", "x+", "axxxxxxxxxxxxxxxxxxxxxxb xx", "<$&>", "a<xxxxxxxxxxxxxxxxxxxxxx>b <xx>"),
        ok("class_run_of_a_large_class", "[^<]+", "<<ab<c d<", "[$&]", "<<[ab]<[c d]<"),
        ok("lazy_class_run_is_one_byte", "[ab]+?", "aab", "<$&>", "<a><a><b>"),
        // A run that may be empty: empty where the class's byte is not,
        // and not again empty where a run has just ended.
        ok("class_run_may_be_empty", "x*", "axxbx", "<$&>", "<>a<xx><>b<x><>"),
        ok("class_run_may_be_empty_with_groups", "(\\s*)()", " a  b", "[$1|$2]", "[ |][|]a[  |][|]b[|]"),
        // With \\b: a run that a word byte outside the class stops, or
        // that one precedes, is no match, nor is any part of it.
        ok("class_run_word_boundaries", "\\b([a-z]+)\\b", "ab c1 _de f_ gh-ij", "<$1>", "<ab> c1 _de f_ <gh>-<ij>"),
        ok("class_run_boundary_before", "\\b\\d+", "12a 3 x45 _6 7", "<$&>", "<12>a <3> x45 _6 <7>"),
        ok("class_run_boundary_after", "[a-c]+\\b", "abc dab abd ca_ cb.", "<$&>", "<abc> d<ab> abd ca_ <cb>."),
        ok("string_with_group_inside", "a(bc)d", "abcd xabcdx", "<$1>", "<bc> x<bc>x"),
        ok("string_with_nested_groups", "((a)b)c", "abc ab", "$1-$2", "ab-a ab"),
        ok("string_with_group_repeated_zero_times", "(a)(x){0}b", "ab", "[$1$2]", "[a]"),
        ok("string_with_two_byte_lookahead", "x(?=ab)", "xab xa xabc", "-", "-ab xa -abc"),
        ok("string_with_lookahead_at_text_end", "a(?!b)", "abab a", "-", "abab -"),
        ok("caret_string_with_later_places", "^ab", "abab", "-", "-ab"),
        ok("caret_string_not_at_start", "^ab", "xab", "-", "xab"),
        ok("dollar_string_with_earlier_places", "ab$", "abab", "-", "ab-"),
        // Classes in the classic locale; bytes, not characters.
        ok("dot_skips_cr_and_lf", ".", "a\rb\nc", "-", "-\r-\n-"),
        ok("space_class_is_six_bytes", "\\s", "a \t\v\f\r\n\xC2\xA0" "b", "-", "a------\xC2\xA0" "b"),
        ok("digit_class_ascii", "\\d+", "a12\xD9\xA3", "-", "a-\xD9\xA3"),
        ok("word_class_ascii", "\\w+", "ab_9 \xC5\xA1", "-", "- \xC5\xA1"),
        ok("negated_classes", "\\D\\S\\W", "a\xC5\xA1 x", "-", "- x"),
        ok("utf8_in_brackets_is_bytes", "[\xC5\xA1]", "\xC5\xA1", "-", "--"),
        ok("named_class", "[[:alpha:]]+", "ab1", "-", "-1"),
        ok("named_class_upper_name", "[[:DIGIT:]]", "a1", "-", "a-"),
        ok("punct_class", "[[:punct:]]", "a,b_", "-", "a-b-"),
        ok("equivalence_class", "[[=a=]]", "aAb", "-", "--b"),
        ok("collating_element", "[[.a.][.space.]]", "a b", "-", "--b"),
        ok("collating_range", "[[.a.]-c]", "abcd", "-", "---d"),
        ok("class_escape_in_brackets", "[\\d-]", "1-a", "-", "--a"),
        ok("negated_class_escape_in_brackets", "[\\D]", "1a", "-", "1-"),
        ok("backspace_in_brackets", "[\\b]", "a\bb", "-", "a-b"),
        ok("dash_at_edges", "[-a][b-]", "-b-", "+", "+-"),
        ok("empty_brackets_match_nothing", "a[]", "ab", "-", "ab"),
        ok("negated_empty_brackets_match_all", "[^]", "\r\n", "-", "--"),
        ok("lone_closers_are_literal", "]}", "a]}b", "-", "a-b"),
        ok("nul_escape", "\\0", "a\0b"s, "-", "a-b"),
        ok("nul_then_digit", "\\01", "\0" "1"s, "-", "-"),
        ok("identity_escape", "\\q\\-\\/", "q-/", "x", "x"),
        ok("hex_escape", "\\x41\\u0042", "AB", "-", "-"),
        ok("nul_in_pattern", "a\0b"s, "xa\0b"s, "-", "x-"),
        // Mended: where std::regex itself is plainly wrong.
        mended("unsigned_byte_range", "[\\x00-\\xff]+", "ab\xE9", "-", "-"),
        mended("range_into_high_bytes", "[a-\\xe9]", "b\xE9\xEA", "-", "--\xEA"),
        mended("lookahead_caret_sees_real_text", "a(?=^)", "a", "-", "a"),
        mended("lookahead_boundary_sees_real_text", "a(?=\\b)", "ab a", "-", "ab -"),
        mended("empty_lookahead_body_in_retry", "|a(?!)", "a", "[$&]", "[]a[]"),
        // The retry after an empty first match keeps the previous byte in
        // view, as every other search does (std::regex_replace forgets it
        // there: ^ holds, \b and \B see a text's start).
        mended("retry_keeps_previous_byte_for_caret", "(?=c)|^c", "ac", "[$&]", "a[]c"),
        mended("retry_keeps_previous_byte_for_boundary", "(?=b)|\\bb", "ab", "[$&]", "a[]b"),
        mended("first_retry_caret_after_lookahead", "(?=y)|^y", "ay", "[$&]", "a[]y"),
        mended("first_retry_not_boundary", "\\Bc??", "cc", "[$&]", "c[][c]"),
        // The retry's ban on an empty match does not reach into a lookahead
        // (std::regex_replace makes (?=) fail there and (?!) hold).
        mended("empty_positive_lookahead_in_retry", "|(?=)>", ">", "[$&]", "[][>][]"),
        mended("empty_negative_lookahead_in_retry", "|(?!)x", "x", "[$&]", "[]x[]"),
        mended("lookahead_captures_undone", "(?=(a))x|a", "a", "[$1]", "[]"),
        mended("negative_lookahead_leaves_groups_unset", "(?!(a))a|a", "a", "[$1]", "[]"),
        mended("control_letter_is_control_byte", "\\cJ", "J\n", "-", "J-"),
        mended("counted_repeat_beyond_state_limit", "a{100001}", "aaa", "-", "aaa"),
        // Lookaheads.
        ok("lookahead", "a(?=b)", "abac", "-", "-bac"),
        ok("negative_lookahead", "a(?!b)", "abac", "-", "ab-c"),
        ok("lookahead_captures", "(?=(\\w+))a", "ab", "[$1]", "[ab]b"),
        // Lookaheads inside lookaheads.
        ok("lookahead_in_lookahead", "a(?=b(?=c))", "abd abc", "-", "abd -bc"),
        ok("negative_in_positive_lookahead", "a(?=b(?!c))", "abc abd", "-", "abc -bd"),
        ok("positive_in_negative_lookahead", "a(?!b(?=c))", "abc abd", "-", "abc -bd"),
        ok("lookahead_groups_nested", "(?=(a(?=(b))))a", "ab", "[$1|$2]", "[a|b]b"),
        ok("lookahead_nested_in_loop", "(?:a(?=a(?!b)))+", "aaab aaaa", "-", "-aab -a"),
        // Lookaheads with ^ $ \b \B inside, or bodies of more than two
        // bytes, short enough to be decided by the next bytes (the wider
        // form), and one past that length; \b and ^ at a body's start see
        // the text before it.
        ok("wide_stop_words", "\\b(?!(?:a|ale|aby)\\b)\\w+", "a ale aby alej abyss xa", "{$&}",
           "a ale aby {alej} {abyss} {xa}"),
        ok("wide_boundary_after_body_at_text_end", "\\w+(?=ab\\b)", "xabc xxab", "-", "xabc -ab"),
        ok("wide_not_boundary_inside", "a(?=b\\B)", "abc ab", "-", "-bc ab"),
        ok("wide_dollar_inside", "a(?=b$)", "ab ab", "-", "ab -b"),
        ok("wide_dollar_after_counted", "\\d(?=\\d{0,2}$)", "12345", "-", "12---"),
        ok("wide_negative_dollar", "x(?!y?$)", "xy x xyz x", "-", "-y - -yz x"),
        ok("wide_only_dollar", "a(?=$)", "aa", "-", "a-"),
        ok("wide_nested_negative_with_boundary", "a(?=b(?!c\\b))", "abc abcd abd", "-", "abc -bcd -bd"),
        ok("wide_nested_in_negative", "\\b\\w+(?=\\.(?!com\\b))", "x.com y.cz z.comx", "-", "x.com -.cz -.comx"),
        ok("wide_nested_twice", "\\w(?=(?!\\d)\\w(?=\\w\\b))", "ab1 abc a2cd", "[$&]", "[a]b1 [a]bc a[2]cd"),
        ok("wide_body_of_words", "\\w+(?=\\s\\w{3}\\s)", "one two six three big end", "<$&>",
           "<one> <two> six <three> big end"),
        ok("wide_body_before_group", "(\\w)(?=\\w{2}\\b)", "abc de f", "[$1]", "[a]bc de f"),
        ok("wide_body_past_the_limit", "x(?=\\w{40}\\b)", "x" + std::string(40, 'y') + " x" + std::string(41, 'y'),
           "-", "-" + std::string(40, 'y') + " x" + std::string(41, 'y')),
        ok("wide_boundary_at_body_start", "(?=\\ba)\\w+", "ab ba", "-", "- ba"),
        ok("wide_not_boundary_at_body_start", "(?=\\Bb\\b)\\w", "ab b", "-", "a- b"),
        ok("wide_caret_inside", "(?:x|(?=^a))a", "aa", "-", "-a"),
        ok("wide_after_string", "ab(?=c\\b)", "abc abcd", "-", "-c abcd"),
        // A lookahead that ends the pattern, which the search reads as
        // pattern: where the match ends comes from the part before it when
        // that has one length, from the lookahead's when it has, and from
        // an exact engine otherwise.
        ok("ending_lookahead_fixed_head", "(\\d)(?=(?:\\d{3})+(?!\\d))", "1234567 12", "$1 ", "1 234 567 12"),
        ok("ending_lookahead_fixed_tail", "[a-z]+(?= is[^a-z])", "this is it, what is?", "<$&>",
           "<this> is it, <what> is?"),
        ok("ending_lookahead_lazy_head", "a+?(?=ab)", "aaab", "-", "-ab"),
        ok("ending_lookahead_ranked_head", "(a|ab)(?=bc)", "abbc abc", "[$1]", "[ab]bc [a]bc"),
        ok("ending_lookahead_groups_inside", "(\\w)(?=(\\w\\w))", "abcd", "[$1$2]", "[abc][bcd]cd"),
        ok("ending_lookahead_empty_head", "a?(?=bc)", "bc abc", "[$&]", "[]bc [a][]bc"),
        ok("ending_lookahead_nested_counts", "a+(?=b(?=c))", "aab aabc", "-", "aab -bc"),
        ok("ending_lookahead_negative_inside", "a+(?=b(?!cd))", "aabcd aabce", "-", "aabcd -bce"),
        ok("ending_lookahead_after_boundary", "\\w+\\b(?=\\.)", "ab. cd", "-", "-. cd"),
        // Every match begins at the text's start or ends at its end: the
        // search reads the two ends only.
        ok("edges_space_at_either", "()(?:^ | $)", " a b ", "[$&]", "[ ]a b[ ]"),
        ok("edges_space_at_neither", "()(?:^ | $)", "a b", "[$&]", "a b"),
        ok("edges_one_space_both", "()(?:^ | $)", " ", "[$&]", "[ ]"),
        ok("edges_trim_both", "^\\s+|\\s+$", "  a b  ", "[$&]", "[  ]a b[  ]"),
        ok("edges_trim_all_space", "^\\s+|\\s+$", "   ", "[$&]", "[   ]"),
        ok("edges_groups_at_the_end", "^ab|(b)$", "abab", "[$&|$1]", "[ab|]a[b|b]"),
        ok("edges_empty_at_start_then_end", "^|a$", "ba", "[$&]", "[]b[a]"),
        ok("edges_empty_then_whole", "^|a$", "a", "[$&]", "[][a]"),
        ok("edges_with_short_lookahead", "^a(?=b)|c$", "abc", "[$&]", "[a]b[c]"),
        ok("edges_not_every_way", "(?:^|x)a*(?:$|y)", "aaxay xaa", "[$&]", "aa[xay] [xaa]"),
        // A string a few bytes into every match: the places before each
        // place it stands are tried in order, and a match may use a later
        // place than the first one seen.
        ok("inner_string_after_bounded_part", "[a-z]{0,3}xy", "abcdxy", "[$&]", "a[bcdxy]"),
        ok("inner_string_used_twice", "x.{0,4}ab", "xab ab", "[$&]", "[xab ab]"),
        ok("inner_string_windows_in_turn", "[xz]{1,2}ab", "zzab zxab", "[$&]", "[zzab] [zxab]"),
        ok("inner_string_after_caret_or_space", "(^|\\s)([A-Z])\\. ([A-Z])", "J. K. Tyl a P.Novak, X. y",
           "$1$2.~$3", "J.~K. Tyl a P.Novak, X. y"),
        ok("inner_string_between_boundaries", "\\b\\w{2}\\.com\\b", "ab.com abc.com x.com", "<$&>",
           "<ab.com> abc.com x.com"),
        ok("ending_lookahead_variable_both", "[a-z]+(?=\\d+(?!x))", "ab12 cd3x", "-", "-12 cd3x"),
        // Rejected patterns.
        bad("backref_before_group", "\\1(a)"),
        bad("backref_inside_group", "(a\\1)"),
        bad("backref_above_count", "(a)\\8"),
        bad("class_as_range_end", "[a-\\d]"),
        bad("class_as_range_start", "[\\w-a]"),
        bad("brace_unclosed", "a{"),
        bad("brace_without_min", "a{,3}"),
        bad("brace_alone", "{"),
        bad("brace_after_caret", "^{"),
        bad("brace_reversed", "a{2,1}"),
        bad("brace_not_number", "a{1x}"),
        bad("quantified_lookahead", "(?=a)*"),
        bad("quantified_caret", "^*"),
        bad("quantifier_first", "*a"),
        bad("quantifier_after_bar", "a|+"),
        bad("lookbehind", "(?<=a)b"),
        bad("named_group", "(?<n>a)"),
        bad("word_boundary_in_brackets", "[\\B]"),
        bad("backref_in_brackets", "[\\1]"),
        bad("trailing_backslash", "a\\"),
        bad("trailing_control", "\\c"),
        bad("short_hex", "\\x4"),
        bad("short_unicode", "\\u12"),
        bad("reversed_range", "[b-a]"),
        bad("open_paren", "(a"),
        bad("close_paren", "a)"),
        bad("open_bracket", "[a"),
        bad("unknown_class", "[[:nope:]]"),
        bad("unknown_collating", "[[.nope.]]"),
        bad("signed_reversed_range", "[\\xc5-a]", true),
        bad("control_non_letter", "\\c1", true),
        bad("unicode_above_byte", "\\u0100", true),
        bad("count_beyond_int", "a{4294967296}", true),
        bad("backref_beyond_int", "(a)\\4294967297", true),
        // Our own limits, at their bound and just past it.
        bad("empty_loops_nested_too_deep", "(?:(?:(?:(?:(?:(?:(?:(?:(?:a*)*)*)*)*)*)*)*)*)*", true),
        ok("empty_loops_in_all_at_limit", "(?:(?:(?:a*?)*){0,9})*", "ab", "[$&]", "[][a][]b[]"),
        bad("empty_loops_in_all_past_limit", "(?:(?:(?:a*?)*){0,10})*", true),
        bad("empty_loops_one_after_another_past_limit", "(?:0?+){0,11}$", true),
        mended("repeat_count_at_limit", "a{1000000}", "aaa", "-", "aaa"),
        bad("repeat_count_past_limit", "a{1000001}"),
        mended("program_size_at_limit", "(?:a{999999}){2}", "aa", "-", "aa"),
        bad("program_size_past_limit", "(?:a{999999}){2}a"),
        ok("lookaheads_nested_at_limit", nested("(?=", ")", 64) + "a", "ab", "-", "-b"),
        bad("lookaheads_nested_past_limit", nested("(?=", ")", 65) + "a", true),
    };
    return table;
}

}  // namespace cases
