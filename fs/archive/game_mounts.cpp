/*
 * Builds the drivers for the game's archives and enters them in the mount table, one prefix for
 * each content folder. Where a folder draws on several archives, they go into one multi-mount
 * driver in the order they are to answer. The results of the mount helper make up what the two
 * public functions return.
 */
#include "fs/archive/game_mounts.h"

#include <cstdio>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "fs/archive/game_archive_random_access_driver.h"
#include "fs/async/mount_table.h"
#include "fs/async/multi_mount_driver.h"
#include "fs/async/remap_driver.h"

namespace fs::async::gamearchive {

namespace {

using multimount::DriverRef;

constexpr const char* kTextureMount = "/Textures/";

struct LanguagePrefix {
  const char* language;
  const char* prefix;
};

constexpr LanguagePrefix kTexturePrefixes[] = {
    {"english", ""}, {"french", "fr_"}, {"spanish", "sp_"}, {"german", "ger_"}, {"italian", "ita_"}, {"russian", "ru_"},
};

DriverRef archive(const char* path) { return createRandomAccessDriver(kGameArchiveSlots, path, false); }

// Gives false for a null driver, so memory running out while a driver is made shows up here and
// callers need no test of their own.
bool mount(const DriverRef& driver, const char* prefix) {
  MountTable* table = MountTable::get();
  return table && driver && table->mount(driver, prefix);
}

}  // namespace

const char* texturePrefix(const char* language) {
  for (const LanguagePrefix& l : kTexturePrefixes)
    if (language && cstl::compareNoCase(language, l.language) == 0) return l.prefix;
  return "";
}

bool mountGameArchives() {
  bool ok = true;
  // Joined with &=, not &&: a failed mount does not keep the later ones from being tried.
  ok &= mount(multimount::createMultiMountDriver2(archive("/geometry_addn001.ga"), archive("/geometry.ga")),
              "/geometry/");
  ok &= mount(archive("scripts.ga"), "/scripts/");
  ok &= mount(archive("dswf.ga"), "/dswf/");
  ok &= mount(multimount::createMultiMountDriver3(archive("/menu.ga"), archive("/scenes_addn001.ga"),
                                                  archive("/scenes.ga")),
              "/scenes/");
  ok &= mount(multimount::createMultiMountDriver2(archive("/common_addn001.ga"), archive("/common.ga")),
              "/common/");
  return ok;
}

bool mountTextureArchives(const char* language) {
  char target[vel::path::kMaxPath];
  // For "french" the target is "/Textures/fr_", for "english" plain "/Textures/"; both lie under
  // the prefix mounted below.
  std::snprintf(target, sizeof target, "%s%s", kTextureMount, texturePrefix(language));
  DriverRef remapped = remap::createRemapDriver(target);
  return mount(multimount::createMultiMountDriver3(remapped, archive("/textures_addn001.ga"), archive("/Textures.ga")),
               kTextureMount);
}

}  // namespace fs::async::gamearchive
