// Writes the seeds of the pickle fuzz target: values saved by the prelude's
// binary writers, in the full and the compact form.
#include <cstdio>
#include <string>
#include <vector>

#include "pickle_support.h"

namespace {

// The writer and the value are pasted into a script as source text, so the value must be a valid
// Lua expression, with quotes of its own if it is a string.
struct Seed {
  const char* name;
  const char* writer;
  const char* value;
};

const Seed kSeeds[] = {
    {"compact_flag", "CompactBinaryDataWriter", "{a = true}"},
    {"full_flag", "BinaryDataWriter", "{a = true}"},
    {"compact_save", "CompactBinaryDataWriter",
     "{name = 'player', laps = {61.5, 59.25, 60}, unlocked = {car1 = true, car2 = false}, deep = {{{}}}}"},
    {"full_save", "BinaryDataWriter", "{1, 'two', 3.5, {x = false}, nested = {list = {0.1, -7}}}"},
    {"compact_number", "CompactBinaryDataWriter", "42"},
    {"full_text", "BinaryDataWriter", "'a text'"},
};

constexpr std::size_t kBlockSize = 4096;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pickle_seeds <folder>\n");
    return 2;
  }
  lua::vm::State* state = picklefuzz::startScripts();
  if (!state) return 1;
  lua_State* L = state->luaState();
  std::vector<std::uint8_t> block(kBlockSize);
  // Scripts write straight into the vector's memory, which is reused for each seed, so it must not
  // be resized while exposed.
  picklefuzz::exposeBlock(L, "block", block.data(), block.size());
  int failures = 0;
  for (const Seed& seed : kSeeds) {
    // For compact_number this gives: local w = CompactBinaryDataWriter(block) Saver(42):dump(w)
    // size = w:getSizeWritten(). Here size is a global, so that the code below can fetch it.
    std::string code = std::string("local w = ") + seed.writer + "(block) Saver(" + seed.value +
                       "):dump(w) size = w:getSizeWritten()";
    // Clears the size left by the previous seed, so it cannot be taken for this one's.
    lua_pushnil(L);
    lua_setglobal(L, "size");
    if (!state->loadBuffer(code.data(), code.size(), "=pickle_seeds") || !state->pcall(L, 0, 0)) {
      ++failures;
      continue;
    }
    lua_getglobal(L, "size");
    auto size = static_cast<std::size_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    std::FILE* f = std::fopen((std::string(argv[1]) + "/" + seed.name).c_str(), "wb");
    // A failed open skips the fwrite and counts once.
    if (!f || std::fwrite(block.data(), 1, size, f) != size) ++failures;
    if (f && std::fclose(f) != 0) ++failures;
  }
  // Unregistered by the address it was exposed under, while the script state still exists and
  // before the vector is freed.
  lua::wrap::unregisterMemoryBlock(block.data());
  lua::system::shutdown();
  fs::async::MountTable::destroy();
  return failures ? 1 : 0;
}
