// The process's two output channels. Each accessor owns one function-local
// channel, made on first use, and sets its priority for the message that the
// caller is about to write.
#ifndef PREPIS_GLOBAL_H
#define PREPIS_GLOBAL_H

#include <ostream>  // std::endl, which ends every message

#include "Output.h"

class Global {
public:
    // Standard output, threshold 1: progress (4) and the echo (7) stay silent.
    static Output& out(int priority);
    // Standard error, threshold 10: every error (1) is shown.
    static Output& err(int priority);
};

#endif
