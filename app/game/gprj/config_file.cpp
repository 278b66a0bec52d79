/*
 * Builds the options file's path from the configuration folder and passes it to the options loader
 * or saver, neither of which is called when no path could be built.
 */
#include "app/game/gprj/config_file.h"

#include <cstdio>

#include "app/game/vels/options_file.h"
#include "core/vel/output.h"
#include "fs/raw/raw_file.h"

namespace gprj {

namespace {

constexpr char kFileFormat[] = "%s/config.vel";

// Cut, the path would name another file: a path that does not fit is refused.
bool configPath(const char* folder, char (&path)[fs::raw::kPathCapacity]) {
  if (!folder || !folder[0]) return false;
  int n = std::snprintf(path, sizeof path, kFileFormat, folder);
  // snprintf gives the length of the whole text without its terminator, so a length equal to the
  // buffer size already means a cut path.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof path) return true;
  vel::kernelLog().Print(vel::MSG_ERROR, "The options file's path is too long: ", folder);
  return false;
}

}  // namespace

bool loadConfigFile(const char* configFolder) {
  char path[fs::raw::kPathCapacity];
  if (configPath(configFolder, path)) vels::loadOptionsFile(path);
  return true;
}

void saveConfigFile(const char* configFolder) {
  char path[fs::raw::kPathCapacity];
  if (configPath(configFolder, path)) vels::saveOptionsFile(path);
}

}  // namespace gprj
