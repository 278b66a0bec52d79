#pragma once

// An options file holding display options of the "RHW" group, written before
// the game starts, so that it reads them rather than making a first run's.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/game/vels/options_file.h"
#include "app/vels/options.h"
#include "gfx/system/display_options.h"

namespace gametest {

using DisplayOption = std::pair<const char*, std::int32_t>;

// False when an option cannot be made or the file cannot be written.
inline bool writeDisplayOptions(const std::string& file, std::initializer_list<DisplayOption> values) {
  if (!vels::createRegistry()) return false;
  const char* group = gfx::system::kDisplayOptionGroup;
  bool ok = vels::addOptionGroup(group) != 0;
  for (const auto& [name, value] : values)
    ok = ok && vels::addIntOption(group, name) && vels::writeIntOption(group, name, value) == 1;
  ok = ok && vels::saveOptionsFile(file.c_str()) == 1;
  vels::destroyRegistry();
  return ok;
}

}  // namespace gametest
