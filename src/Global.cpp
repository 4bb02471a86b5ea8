/*
 * Gives each channel one static Output, retagged with every call's priority.
 */
#include "Global.h"

Output& Global::out(int priority) {
    static Output output(1, false);
    output.priority = priority;
    return output;
}

Output& Global::err(int priority) {
    static Output output(10, true);
    output.priority = priority;
    return output;
}
