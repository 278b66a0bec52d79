#pragma once

#include <cstddef>
#include <cstdint>

#include "app/game/gprj/loader.h"
#include "core/mem/allocation.h"

namespace orn {

// The game's level loader: takes map requests by name, turns a bare name into
// its scene file "scenes/NAME/NAME.sbf", holds a load back while AdvanceLoading
// answers busy, and sets the level's share of the game up and releases it
// through SetUpLevel and ReleaseLevel, which the game's start-up, built above
// what they reach, overrides. "-loadtest" ends the process with the result of
// the first load: 0 loaded, -1 failed.
class LOADER : public gprj::LOADER {
 public:
  static constexpr std::size_t kMapCapacity = 256;
  static constexpr char kMenuPrefix[] = "Menu";
  static constexpr char kMenuEntry[] = "MenuEntry";
  static constexpr char kLoadTestArg[] = "-loadtest";

  // True when the game loader exists afterwards; Loader is the class made.
  template <typename Loader = LOADER>
  static bool Create() {
    if (instance_) return true;
    void* block = mem::allocate(sizeof(Loader), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16);
    if (block) instance_ = new (block) Loader;
    return instance_ != nullptr;
  }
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
  // Waits one frame (the loading screen comes up first), then SetUpLevel.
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

 protected:
  // The level's scripts and sound, started at the scripts step and stopped at
  // the unload's; the loads of the loader's own kind advanced every frame,
  // true while one is still busy. None here.
  virtual void SetUpLevel() {}
  virtual void ReleaseLevel() {}
  virtual bool AdvanceLoading(float) { return false; }

 private:
  static inline LOADER* instance_ = nullptr;

  bool StartPendingRequest();

  bool scriptsPending_ = false;
  bool requestPending_ = false;
  char requestedMap_[kMapCapacity] = {};
  char requestedEntry_[kMapCapacity] = {};
};

}  // namespace orn
