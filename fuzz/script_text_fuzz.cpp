// Runs arbitrary bytes as a script chunk in a fresh script state per input,
// with a small instruction budget: whatever the text does (compile errors,
// runaway loops, the closed libraries, the bindings), the state reports it
// and stays sound.
#include <cstdint>

#include "pickle_support.h"

namespace {

constexpr std::uint64_t kBudget = 200000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lua::vm::State* state = picklefuzz::startScripts();
  if (!state) return 0;
  state->setInstructionBudget(kBudget);
  if (state->loadBuffer(reinterpret_cast<const char*>(data), size, "=script_text_fuzz"))
    state->pcall(state->luaState(), 0, 0);
  lua::system::shutdown();
  return 0;
}
