#pragma once

#include <cstddef>
#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/vel/path.h"

namespace sbf2 {
class SBF_LOADER_FAST;
}

namespace gprj {

// Answers of the load and unload steps and of the hooks they call: done (go
// on), failed, and anything else (kStepWait) to run the step again next frame.
inline constexpr std::int32_t kStepDone = 0;
inline constexpr std::int32_t kStepWait = 2;
inline constexpr std::int32_t kStepFailed = 3;

// Loads and unloads levels one step a frame, as a timer handler, so the main
// loop keeps running while the scene file is read in the background. A load
// counts up from step 0 to step 56; an unload counts down from the step the
// loader stands on to 0, and a request always unloads first. Most steps are
// hooks a game loader fills in. One loader at a time; main thread only.
class LOADER : public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 130;
  static constexpr std::int32_t kLastStep = 56;
  static constexpr std::uint32_t kSliceBudgetMs = 100000;
  static constexpr std::size_t kLevelPathCapacity = 256;
  static constexpr std::size_t kEntryCapacity = 64;
  static constexpr char kDefaultEntry[] = "LevelEntry";
  static constexpr char kSceneFolder[] = "ScenePath";

  enum : std::int32_t { kIdle = 0, kLoading = 1, kUnloading = 2 };

  // Filled by load step 5 for the game loader's own use.
  struct Budget {
    std::int32_t values[7];
  };

  // The level being loaded, as map-init handlers read it through the loader.
  struct MapRequest {
    char levelPath[kLevelPathCapacity];  // empty when no level is pending
    char entryName[kEntryCapacity];
    std::uint8_t menuFlag;
  };

  LOADER();
  ~LOADER() override;
  LOADER(const LOADER&) = delete;
  LOADER& operator=(const LOADER&) = delete;

  // Loading: one load step; unloading: one unload step; idle: a time slice of
  // the level's scene file, whose failure asks RequestMap for nothing.
  void OnTimer(float step) override;

  virtual bool RequestMap(const char* map, const char* entry) = 0;
  virtual bool LoadSbfFile(sbf2::SBF_LOADER_FAST* loader, std::uint8_t fileIndex, std::int32_t number) = 0;
  virtual bool UnloadSbfFile(sbf2::SBF_LOADER_FAST* loader, std::uint8_t fileIndex) = 0;
  virtual std::int32_t BeforeLoadStep(float step, std::int32_t loadTicks);
  // Turns whatever is going on into an unload with nothing to load after it.
  virtual bool UnloadLevel();
  virtual bool OnLoadStep14() = 0;
  virtual std::int32_t LoadStepScripts();
  virtual std::int32_t FillLoadBudget(Budget* budget);
  virtual std::int32_t OnLoadStep11();
  virtual std::int32_t OnLoadStep20();
  // Finds the level's scene file ("ScenePath") and starts reading it.
  virtual std::int32_t SetScenePath();
  virtual std::int32_t OnLoadStep23();
  virtual std::int32_t OnLoadStep34();
  virtual std::int32_t OnLoadStep49();
  virtual std::int32_t OnLoadStep45();
  virtual void OnLoadFinished();
  virtual void OnLoadError(std::int32_t step, const char* text);
  virtual std::int32_t BeforeUnloadStep(float step, std::int32_t unloadTicks);
  virtual void OnUnloadStart();
  virtual void UnloadSceneFile();
  virtual std::int32_t OnUnloadStep49();
  virtual std::int32_t OnUnloadStep34();
  virtual std::int32_t OnUnloadStep20();
  virtual std::int32_t OnUnloadStep11();
  virtual std::int32_t OnUnloadStep45();
  virtual void OnUnloadStep14() = 0;
  virtual void UnloadStepScripts();
  virtual void OnUnloadDoneLoadNext();
  virtual void OnUnloadDoneIdle();

  // Refused (false) unless idle, and for a path or entry that does not fit.
  // Without an entry the level's is "LevelEntry".
  bool StartLevelLoad(bool menu, const char* levelPath, const char* entry);
  // While loading, step * 100 / 56; otherwise 0.
  std::int32_t GetLoadProgress() const;

  static LOADER* Instance();
  static sbf2::SBF_LOADER_FAST* GetSBFLoader();

  std::int32_t State() const { return state_; }
  std::int32_t Step() const { return step_; }
  std::int32_t LoadTicks() const { return loadTicks_; }
  std::int32_t UnloadTicks() const { return unloadTicks_; }
  const MapRequest& GetMapRequest() const { return request_; }
  const char* ScenePath() const { return scenePath_; }
  sbf2::SBF_LOADER_FAST* SceneFile() const { return sceneFile_; }
  const Budget& GetBudget() const { return budget_; }

 private:
  void LoadMachine(float step);
  void UnloadMachine(float step);
  std::int32_t RunLoadStep();
  std::int32_t RunUnloadStep();
  void ClearRequest();

  Budget budget_{};
  sbf2::SBF_LOADER_FAST* sceneFile_ = nullptr;
  MapRequest request_{};
  char scenePath_[vel::path::kMaxPath] = {};
  std::int32_t loadTicks_ = 0;
  std::int32_t unloadTicks_ = 0;
  std::int32_t step_ = 0;
  std::int32_t state_ = kIdle;
};

}  // namespace gprj
