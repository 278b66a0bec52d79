// Writes the seed files of the options file fuzz target into a folder: files
// the game itself saves, from the header alone to every kind of option.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/game/vels/options_file.h"
#include "app/vels/options.h"

namespace {

// Saves the current registry, then replaces it with a new one even if the save failed. Each seed
// therefore starts afresh, and pointers taken from the old registry are dead after this call.
bool save(const std::string& folder, const char* name) {
  bool ok = vels::saveOptionsFile((folder + "/" + name).c_str()) == 1;
  vels::destroyRegistry();
  return ok && vels::createRegistry();
}

void everyKind() {
  vels::addOptionGroup("RHW");
  vels::addIntOption("RHW", "Shadows");
  vels::writeIntOption("RHW", "Shadows", 2);
  vels::addFloatOption("RHW", "Gamma");
  vels::writeFloatOption("RHW", "Gamma", 1.2f);
  vels::addStringOption("RHW", "Adapter", 256);
  vels::writeStringOption("RHW", "Adapter", "llvmpipe");
  vels::addOptionGroup("Physics");
  vels::addBinaryOption("Physics", "Table", 16);
  // The length is passed because the data starts with a zero byte, where a string length would
  // stop at 0 instead of 5.
  vels::writeBinaryOption("Physics", "Table", "\x00\x01\x02\x03\xff", 5);
  vels::addVector2Option("Physics", "Grid");
  vels::addVector3Option("Physics", "Gravity");
  vels::addOption("Physics", "Untyped");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: options_file_seeds <folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  if (!vels::createRegistry()) return 1;
  bool ok = save(folder, "header_only.vel");
  // Set only after the first save, which replaced the registry; these headers go into the
  // empty_group seed alone.
  std::strcpy(vels::registry()->header1, "brakkon2");
  std::strcpy(vels::registry()->header2, "options");
  vels::addOptionGroup("Empty");
  // save stands left of the && so that it runs even when an earlier seed failed.
  ok = save(folder, "empty_group.vel") && ok;
  everyKind();
  ok = save(folder, "every_kind.vel") && ok;
  vels::destroyRegistry();
  return ok ? 0 : 1;
}
