/*
 * Looks up engines by name in one list, built from engines.def on first use, by a linear scan
 * comparing names.
 */
#include "regex/registry.h"

#include <stdexcept>
#include <string>

namespace rx {

const std::vector<const EngineEntry*>& engines() {
    static const std::vector<const EngineEntry*> all = {
#define RX_ENGINE(name) &name##Engine(),
#include "regex/engines.def"
#undef RX_ENGINE
    };
    return all;
}

const EngineEntry& engineNamed(std::string_view name) {
    for (const EngineEntry* e : engines())
        if (name == e->name) return *e;
    throw std::invalid_argument("no engine is named " + std::string(name));
}

}  // namespace rx
