// Every engine of the library by name, in one list (engines.def), for the
// plan's own use and for tests, fuzzers and benchmarks that want one
// engine's answer and nothing else: a pattern the engine cannot run is
// refused (EngineRefused) when it is compiled, and a search the engine
// cannot answer when it is made (Engine::search), instead of being handed
// to another engine.
#ifndef RX_REGISTRY_H
#define RX_REGISTRY_H

#include <memory>
#include <string_view>
#include <vector>

#include "regex/matcher.h"
#include "regex/programs.h"

namespace rx {

// The programs an engine reads beside the forward one.
enum class Needs { Forward, Reversed, Loose };

struct EngineEntry {
    const char* name;
    Needs needs;
    bool (*supports)(const Programs&);
    std::unique_ptr<Engine> (*make)(const Programs&, Slots&);
};

// All of them, in the order of engines.def.
const std::vector<const EngineEntry*>& engines();
// The one named so; throws std::invalid_argument for an unknown name.
const EngineEntry& engineNamed(std::string_view name);

#define RX_ENGINE(name) const EngineEntry& name##Engine();
#include "regex/engines.def"
#undef RX_ENGINE

}  // namespace rx

#endif
