// "pickle_load" over outside bytes, in a fresh script state per input. The
// bytes sit in a block of exactly their size, so AddressSanitizer sees any
// read past them.
#include <cstring>
#include <memory>

#include "pickle_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lua::vm::State* state = picklefuzz::startScripts();
  if (!state) return 0;
  lua_State* L = state->luaState();
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);
  picklefuzz::exposeBlock(L, "input", exact.get(), size);
  static const char kLoad[] = "local reader = pickle.DataReader.new_local(input) if reader then pickle_load(reader) end";
  if (state->loadBuffer(kLoad, sizeof kLoad - 1, "=pickle_fuzz")) state->pcall(L, 0, 0);
  lua::wrap::unregisterMemoryBlock(exact.get());
  lua::system::shutdown();
  return 0;
}
