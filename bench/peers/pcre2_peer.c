/* PCRE2 peer: pcre2_peer INPUT OUTPUT PLAN [utf]
 *
 * PLAN holds pattern and replacement lines in turn (translate.py), the
 * replacement in pcre2_substitute's syntax. Each rule is compiled without
 * UTF (bytes), with DOLLAR_ENDONLY and CR, LF or CRLF as newline so that `$`
 * is only the end of the text and `.` matches neither CR nor LF, then
 * JIT-compiled, and applied with one global pcre2_substitute. With `utf`
 * as the fourth argument, compiled with PCRE2_UTF | PCRE2_UCP instead (text
 * and patterns UTF-8, \w and \b over Unicode characters): the peer of the
 * companions' Unicode mode.
 *
 * Exit status: 0 done, 3 a rule PCRE2 cannot compile, 4 a matching error
 * (the match or depth limit: PCRE2 gives up on a runaway pattern), 1 I/O. */
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char *slurp(const char *path, size_t *size, size_t *capacity) {
    FILE *f = fopen(path, "rb");
    if (!f) { perror(path); exit(1); }
    size_t cap = 1 << 20, len = 0;
    char *data = malloc(cap);
    size_t n;
    while (data && (n = fread(data + len, 1, cap - len, f)) > 0) {
        len += n;
        if (len == cap) data = realloc(data, cap *= 2);
    }
    if (!data || ferror(f)) { perror(path); exit(1); }
    fclose(f);
    *size = len;
    *capacity = cap;
    return data;
}

static void fail(int code, const char *what, int error) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    fprintf(stderr, "%s: %s\n", what, (const char *)message);
    exit(code);
}

int main(int argc, char **argv) {
    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "utf") == 0)) {
        fputs("usage: pcre2_peer INPUT OUTPUT PLAN [utf]\n", stderr);
        return 2;
    }
    const uint32_t unicode = argc == 5 ? PCRE2_UTF | PCRE2_UCP : 0;
    size_t textLen, textCap, planLen, planCap;
    char *text = slurp(argv[1], &textLen, &textCap);
    char *plan = slurp(argv[3], &planLen, &planCap);
    /* Each rule writes into the spare buffer, which then changes places with
     * the text: buffers of a megabyte or more come straight from mmap, and
     * allocating a fresh one per rule would cost page faults over the whole
     * output for every rule, a cost of this driver and not of PCRE2. */
    char *spare = NULL;
    size_t spareCap = 0;

    pcre2_compile_context *cc = pcre2_compile_context_create(NULL);
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_match_context *mc = pcre2_match_context_create(NULL);
    /* Deep backtracking in JIT code needs more than the default 32 KiB. */
    pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 256 * 1024 * 1024, NULL);
    pcre2_jit_stack_assign(mc, NULL, stack);

    char *line = plan, *end = plan + planLen;
    while (line < end) {
        char *nl1 = memchr(line, '\n', (size_t)(end - line));
        if (!nl1) break;
        char *rep = nl1 + 1;
        char *nl2 = memchr(rep, '\n', (size_t)(end - rep));
        if (!nl2) break;

        int error;
        PCRE2_SIZE offset;
        pcre2_code *re = pcre2_compile((PCRE2_SPTR)line, (PCRE2_SIZE)(nl1 - line), PCRE2_DOLLAR_ENDONLY | unicode,
                                       &error, &offset, cc);
        if (!re) fail(3, "unsupported", error);
        int jit = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
        if (jit != 0) fail(3, "unsupported (no JIT)", jit);
        pcre2_match_data *md = pcre2_match_data_create_from_pattern(re, NULL);

        /* Room for the text to grow by half; twice that when allocating, so
         * that a text growing a little with every rule does not make every
         * rule allocate again. */
        const size_t guess = textLen + textLen / 2 + 4096;
        if (spareCap < guess) {
            free(spare);
            spare = malloc(spareCap = 2 * guess);
        }
        PCRE2_SIZE outLen = spareCap;
        const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH |
                                 PCRE2_SUBSTITUTE_UNSET_EMPTY;
        int rc = pcre2_substitute(re, (PCRE2_SPTR)text, textLen, 0, options, md, mc, (PCRE2_SPTR)rep,
                                  (PCRE2_SIZE)(nl2 - rep), (PCRE2_UCHAR *)spare, &outLen);
        if (rc == PCRE2_ERROR_NOMEMORY) {
            /* outLen now holds the size needed: run again into a buffer that fits. */
            free(spare);
            spare = malloc(spareCap = outLen);
            rc = pcre2_substitute(re, (PCRE2_SPTR)text, textLen, 0, options, md, mc, (PCRE2_SPTR)rep,
                                  (PCRE2_SIZE)(nl2 - rep), (PCRE2_UCHAR *)spare, &outLen);
        }
        if (!spare) { perror("malloc"); return 1; }
        if (rc < 0) fail(4, "matching failed", rc);
        char *old = text;
        const size_t oldCap = textCap;
        text = spare;
        textLen = outLen;
        textCap = spareCap;
        spare = old;
        spareCap = oldCap;
        pcre2_match_data_free(md);
        pcre2_code_free(re);
        line = nl2 + 1;
    }

    FILE *f = fopen(argv[2], "wb");
    if (!f || fwrite(text, 1, textLen, f) != textLen || fclose(f) != 0) { perror(argv[2]); return 1; }
    return 0;
}
