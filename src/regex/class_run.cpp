/*
 * Registers the class-run engine as "classrun", offered when ClassRun::supports accepts the
 * forward program, and built from that program.
 */
#include "regex/class_run.h"

#include "regex/registry.h"

namespace rx {

const EngineEntry& classRunEngine() {
    static const EngineEntry entry{
        "classrun", Needs::Forward, [](const Programs& p) { return ClassRun::supports(p.forward); },
        [](const Programs& p, Slots&) -> std::unique_ptr<Engine> { return std::make_unique<ClassRun>(p.forward); }};
    return entry;
}

}  // namespace rx
