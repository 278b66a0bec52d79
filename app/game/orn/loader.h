#pragma once

#include <cstddef>
#include <cstdint>

#include "app/game/gprj/loader.h"

namespace orn {

// The game's level loader: takes map requests by name, turns a bare name into
// its scene file "scenes/NAME/NAME.sbf", holds a load back while the loading
// screen or the common data is busy, and starts and stops the level's scripts
// and sound through the subsystem entries. "-loadtest" ends the process with
// the result of the first load: 0 loaded, -1 failed.
class LOADER : public gprj::LOADER {
 public:
  static constexpr std::size_t kMapCapacity = 256;
  static constexpr char kMenuPrefix[] = "Menu";
  static constexpr char kMenuEntry[] = "MenuEntry";
  static constexpr char kLoadTestArg[] = "-loadtest";

  // True when the game loader exists afterwards.
  static bool Create();
  static void Destroy();
  static LOADER* Instance();
  // Requests the current level again; false without a loader or when refused.
  static bool ReloadMap();

  LOADER();
  ~LOADER() override;

  bool LoadMap(const char* map) { return RequestMap(map, nullptr); }

  void OnTimer(float step) override;
  // Keeps one request until the framework loader is idle. False while one is
  // pending, and for a name that is missing, too long or not a plain name (a
  // bare name holding "..", "/" or "\", a path with a ".." component); a name
  // beginning with "Menu" gets the entry "MenuEntry".
  bool RequestMap(const char* map, const char* entry) override;
  // Single scene files are not loaded on their own in the game.
  bool LoadSbfFile(sbf2::SBF_LOADER_FAST*, std::uint8_t, std::int32_t) override { return false; }
  bool UnloadSbfFile(sbf2::SBF_LOADER_FAST*, std::uint8_t) override { return false; }
  bool OnLoadStep14() override { return true; }
  // Waits one frame (the loading screen comes up first), then sets up the
  // level's share of every subsystem: scripts, bindings, sound.
  std::int32_t LoadStepScripts() override;
  std::int32_t FillLoadBudget(Budget* budget) override;
  void OnLoadFinished() override;
  void OnLoadError(std::int32_t step, const char* text) override;
  void OnUnloadStart() override;
  void OnUnloadStep14() override {}
  void UnloadStepScripts() override;

  bool RequestPending() const { return requestPending_; }
  const char* RequestedMap() const { return requestedMap_; }
  const char* RequestedEntry() const { return requestedEntry_; }

 private:
  bool StartPendingRequest();

  bool scriptsPending_ = false;
  bool requestPending_ = false;
  char requestedMap_[kMapCapacity] = {};
  char requestedEntry_[kMapCapacity] = {};
};

}  // namespace orn
