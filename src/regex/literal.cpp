/*
 * Registers the literal engine, which needs only the forward program, qualifies when
 * Literal::supports accepts it and is built as one static entry.
 */
#include "regex/literal.h"

#include "regex/registry.h"

namespace rx {

const EngineEntry& literalEngine() {
    static const EngineEntry entry{
        "literal", Needs::Forward, [](const Programs& p) { return Literal::supports(p.forward); },
        [](const Programs& p, Slots&) -> std::unique_ptr<Engine> { return std::make_unique<Literal>(p.forward); }};
    return entry;
}

}  // namespace rx
