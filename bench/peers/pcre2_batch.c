/* PCRE2 batch peer: pcre2_batch PLAN (--do FOLDER | --in-place) DOCUMENT...
 *
 * The one-process loop a user would write for many documents: every rule of
 * PLAN (pattern and replacement lines in turn, as for pcre2_peer) compiled
 * and JIT-compiled once, then each document read, rewritten rule by rule
 * with pcre2_substitute, and written under its own name into FOLDER, or
 * over itself, with plain stdio and no flush to disk. Rules and matching
 * options are pcre2_peer's.
 *
 * Exit status: 0 done, 3 a rule PCRE2 cannot compile, 4 a matching error,
 * 1 I/O, 2 usage. */
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads the whole file into a malloc'd buffer that starts at 64 KiB and doubles whenever a read
   fills it. Any open, allocation or read error exits with status 1. */
static char *slurp(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (!f) { perror(path); exit(1); }
    size_t cap = 1 << 16, len = 0, n;
    char *data = malloc(cap);
    while (data && (n = fread(data + len, 1, cap - len, f)) > 0) {
        len += n;
        /* For example, a file of 100000 bytes fills the first 65536, grows the buffer to 131072
           and then reads the other 34464. The loop ends when fread returns 0. */
        if (len == cap) data = realloc(data, cap *= 2);
    }
    if (!data || ferror(f)) { perror(path); exit(1); }
    fclose(f);
    *size = len;
    return data;
}

/* Prints PCRE2's message for the error code after what, then exits with the given status. */
static void fail(int code, const char *what, int error) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    fprintf(stderr, "%s: %s\n", what, (const char *)message);
    exit(code);
}

/* One compiled rule. md is sized for re and reused for every document. rep points into the plan
   buffer, which is therefore never freed. */
struct rule { pcre2_code *re; pcre2_match_data *md; const char *rep; size_t repLen; };

int main(int argc, char **argv) {
    if (argc < 3) { fputs("usage: pcre2_batch PLAN (--do FOLDER | --in-place) DOCUMENT...\n", stderr); return 2; }
    const char *folder = NULL;
    int first;
    /* With --do the documents start after FOLDER; otherwise they start right after the flag. A
       "--do" with no folder falls through to the usage error. */
    if (strcmp(argv[2], "--do") == 0 && argc >= 4) { folder = argv[3]; first = 4; }
    else if (strcmp(argv[2], "--in-place") == 0) first = 3;
    else { fputs("usage: pcre2_batch PLAN (--do FOLDER | --in-place) DOCUMENT...\n", stderr); return 2; }

    size_t planLen;
    char *plan = slurp(argv[1], &planLen);
    pcre2_compile_context *cc = pcre2_compile_context_create(NULL);
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_match_context *mc = pcre2_match_context_create(NULL);
    /* One JIT stack, from 32 KiB up to 256 MiB, shared by all rules through mc. */
    pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 256 * 1024 * 1024, NULL);
    pcre2_jit_stack_assign(mc, NULL, stack);

    struct rule *rules = NULL;
    size_t count = 0;
    char *line = plan, *end = plan + planLen;
    /* Each rule is a pattern line and a replacement line, each ended by a line feed. A pattern
       without a complete replacement line after it is ignored. */
    while (line < end) {
        char *nl1 = memchr(line, '\n', (size_t)(end - line));
        if (!nl1) break;
        char *rep = nl1 + 1;
        char *nl2 = memchr(rep, '\n', (size_t)(end - rep));
        if (!nl2) break;
        int error;
        PCRE2_SIZE offset;
        pcre2_code *re = pcre2_compile((PCRE2_SPTR)line, (PCRE2_SIZE)(nl1 - line), PCRE2_DOLLAR_ENDONLY,
                                       &error, &offset, cc);
        if (!re) fail(3, "unsupported", error);
        int jit = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
        if (jit != 0) fail(3, "unsupported (no JIT)", jit);
        rules = realloc(rules, (count + 1) * sizeof *rules);
        rules[count].re = re;
        rules[count].md = pcre2_match_data_create_from_pattern(re, NULL);
        rules[count].rep = rep;
        rules[count].repLen = (size_t)(nl2 - rep);
        ++count;
        line = nl2 + 1;
    }

    size_t spareCap = 1 << 16, textCap = 1 << 16;
    char *spare = malloc(spareCap), *text = malloc(textCap);
    char path[4096];
    for (int d = first; d < argc; ++d) {
        size_t textLen;
        /* Only the previous document's text is freed; the spare buffer is kept for reuse. */
        free(text);
        text = slurp(argv[d], &textLen);
        textCap = textLen;
        for (size_t k = 0; k < count; ++k) {
            const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH |
                                     PCRE2_SUBSTITUTE_UNSET_EMPTY;
            PCRE2_SIZE outLen = spareCap;
            int rc = pcre2_substitute(rules[k].re, (PCRE2_SPTR)text, textLen, 0, options, rules[k].md, mc,
                                      (PCRE2_SPTR)rules[k].rep, rules[k].repLen, (PCRE2_UCHAR *)spare, &outLen);
            /* With OVERFLOW_LENGTH, outLen now holds the size needed. The retry gets twice that,
               so slightly longer later outputs fit without allocating again. */
            if (rc == PCRE2_ERROR_NOMEMORY) {
                free(spare);
                spare = malloc(spareCap = 2 * outLen);
                if (!spare) { perror("malloc"); return 1; }
                rc = pcre2_substitute(rules[k].re, (PCRE2_SPTR)text, textLen, 0, options, rules[k].md, mc,
                                      (PCRE2_SPTR)rules[k].rep, rules[k].repLen, (PCRE2_UCHAR *)spare, &outLen);
            }
            if (rc < 0) fail(4, "matching failed", rc);
            /* The result becomes the text, and the old text becomes the spare for the next rule. */
            char *old = text;
            size_t oldCap = textCap;
            text = spare;
            textLen = outLen;
            textCap = spareCap;
            spare = old;
            spareCap = oldCap;
        }
        const char *out = argv[d];
        if (folder) {
            const char *slash = strrchr(argv[d], '/');
            /* With FOLDER "out", both "docs/a.txt" and "a.txt" are written to "out/a.txt". */
            snprintf(path, sizeof path, "%s/%s", folder, slash ? slash + 1 : argv[d]);
            out = path;
        }
        FILE *f = fopen(out, "wb");
        /* A failed open, a short write or a failed close exits with status 1. Documents already
           processed stay written. */
        if (!f || fwrite(text, 1, textLen, f) != textLen || fclose(f) != 0) { perror(out); return 1; }
    }
    return 0;
}
