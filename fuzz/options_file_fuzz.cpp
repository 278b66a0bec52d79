// Feeds arbitrary bytes to the options file's reader: it must load or refuse,
// never read past the end, and what it kept must save again.
#include <cstdint>
#include <vector>

#include "app/game/vels/options_file.h"
#include "app/vels/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX || !vels::createRegistry()) return 0;
  vels::MemoryOptionsSource source(data, static_cast<std::uint32_t>(size));
  vels::readOptions(source, "fuzz");
  std::vector<std::uint8_t> saved;
  vels::writeOptions(&saved);
  vels::destroyRegistry();
  return 0;
}
