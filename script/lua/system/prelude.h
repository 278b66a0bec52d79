#pragma once

#include <cstddef>

namespace lua::vm {
class State;
}

namespace lua::system {

// The prelude's texts in the order they run, each a file "NAME.lua" in the
// folder "prelude" below the script root.
inline constexpr const char* kPreludeTexts[] = {
    "import", "class", "weak_set", "pool", "string_split", "serialisers", "threading", "assertions", "events_handler",
};
inline constexpr char kPreludeFolder[] = "prelude";

// Runs every text in its own protected call; one that is missing or fails
// is reported and the others still run.
void runPrelude(vm::State* state, const char* root);

}  // namespace lua::system
