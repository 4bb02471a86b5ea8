// A broken invariant in a fuzz target: a crash that libFuzzer reports with
// the input that caused it.
#ifndef PREPIS_FUZZ_CHECK_H
#define PREPIS_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                               \
        }                                                                               \
    } while (false)

#endif
