/*
 * Runs level changes as a state machine that takes at most one step per timer tick. StartLevelLoad
 * and UnloadLevel only store the request and switch to unloading; OnTimer then counts step_ down
 * to 0 and, if the request holds a level path, turns to loading and counts up to 56. Unload work
 * sits under the number of the load step it undoes, such as 8 for the scene file, so an unload can
 * start from whatever step a load reached. For that reason step_ is kept when a load ends or
 * fails.
 */
#include "app/game/gprj/loader.h"

#include <cstring>

#include "app/game/gprj/config_params.h"
#include "app/game/gprj/config_params_imp.h"
#include "app/game/gprj/loader_instance.h"
#include "app/gprj/application_base.h"
#include "app/gprj/hdl_map_init.h"
#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"

namespace gprj {

LOADER* gLoader = nullptr;

namespace {

constexpr char kLogChannel[] = "loader";

// A load raises idle at step 2 and lowers it at step 56, while an unload raises it at 56 and
// lowers it at 2. A load broken off between the two is therefore lowered by the unload that
// follows it.
void raiseIdle() {
  if (APPLICATION_BASE* app = currentFrameworkBase()) app->SetIdle();
}

void lowerIdle() {
  if (APPLICATION_BASE* app = currentFrameworkBase()) app->ClearIdle();
}

// Copies the text with its terminator or not at all: a text of exactly capacity characters is
// refused and dst stays untouched.
bool copyWhole(char* dst, std::size_t capacity, const char* src) {
  std::size_t n = std::strlen(src);
  if (n >= capacity) return false;
  std::memcpy(dst, src, n + 1);
  return true;
}

bool isPending(std::int32_t rc) { return rc == sbf2::SBF_RC_IN_PROGRESS || rc == sbf2::SBF_RC_PENDING; }

// The highest level of the folder's entries, so the search starts where the
// folders are rather than counting down from the largest level there could be.
std::int32_t highestLevel(const CONFIG_PARAMS& config, const char* folder) {
  std::int32_t highest = 0;
  for (const _CONFIG_PARAMS_IMP::Folder& f : config.Implementation()->Folders())
    if (cstl::compareNoCase(f.name.c_str(), folder) == 0 && f.level > highest) highest = f.level;
  return highest;
}

bool findScene(char* result, const char* name) {
  CONFIG_PARAMS* config = CONFIG_PARAMS::get();
  if (!config || !config->Implementation()) return false;
  return config->FindFile(result, LOADER::kSceneFolder, name, nullptr, highestLevel(*config, LOADER::kSceneFolder),
                          true);
}

// "menu.sbf" (of any folder) becomes "menu/menu.sbf".
bool nestedSceneName(char* out, const char* levelPath) {
  const char* file = vel::path::getFileName(levelPath);
  if (!file || !file[0] || !copyWhole(out, vel::path::kMaxPath, file)) return false;
  const char* extension = vel::path::getExtension(out);
  // For "menu.sbf" the extension starts at index 5, so the cut falls on the dot at index 4 and
  // leaves "menu". A name without a dot stays whole and gives "menu/menu"; ".sbf" leaves an empty
  // folder name and is refused below.
  if (extension > out && extension[-1] == '.') out[extension - out - 1] = '\0';
  return out[0] && vel::path::append(out, file);
}

}  // namespace

LOADER::LOADER() : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) { gLoader = this; }

LOADER::~LOADER() {
  if (sceneFile_) mem::deleteFromPool(sceneFile_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  sceneFile_ = nullptr;
  // A loader built later has taken the global over, and it must stay reachable when this one goes.
  if (gLoader == this) gLoader = nullptr;
}

LOADER* LOADER::Instance() { return gLoader; }

sbf2::SBF_LOADER_FAST* LOADER::GetSBFLoader() { return gLoader ? gLoader->sceneFile_ : nullptr; }

void LOADER::ClearRequest() { request_ = MapRequest{}; }

bool LOADER::StartLevelLoad(bool menu, const char* levelPath, const char* entry) {
  if (state_ != kIdle) return false;
  const char* entryName = entry && entry[0] ? entry : kDefaultEntry;
  const char* path = levelPath ? levelPath : "";
  // Both lengths are checked before the first assignment, so a refused call changes nothing and
  // the strcpy calls below fit.
  if (std::strlen(entryName) >= kEntryCapacity || std::strlen(path) >= kLevelPathCapacity) return false;
  state_ = kUnloading;
  ClearRequest();
  std::strcpy(request_.entryName, entryName);
  std::strcpy(request_.levelPath, path);
  request_.menuFlag = menu ? 1 : 0;
  loadTicks_ = 0;
  unloadTicks_ = 0;
  return true;
}

bool LOADER::UnloadLevel() {
  // step_ is left alone: during a load only the steps reached so far are undone, and during an
  // unload the countdown goes on with the pending level dropped.
  state_ = kUnloading;
  ClearRequest();
  loadTicks_ = 0;
  unloadTicks_ = 0;
  return true;
}

// The integer division rounds down: step 45 gives 4500 / 56 = 80.
std::int32_t LOADER::GetLoadProgress() const { return state_ == kLoading ? step_ * 100 / kLastStep : 0; }

void LOADER::OnTimer(float step) {
  switch (state_) {
    case kLoading: LoadMachine(step); return;
    case kUnloading: UnloadMachine(step); return;
    default: break;
  }
  if (sceneFile_ && sceneFile_->ProcessYield(kSliceBudgetMs) == sbf2::SBF_RC_FAIL) RequestMap(nullptr, nullptr);
}

void LOADER::LoadMachine(float step) {
  std::int32_t before = BeforeLoadStep(step, loadTicks_);
  ++loadTicks_;
  if (before == kStepWait) return;
  std::int32_t result = before == kStepFailed ? kStepFailed : RunLoadStep();
  // A hook that called UnloadLevel also leaves here. step_ must not grow in either case, because
  // the unload starts from it.
  if (state_ != kLoading) return;  // step 56 ended the load
  if (result == kStepDone) {
    ++step_;
  } else if (result == kStepFailed) {
    // step_ stays on the failed step, so the unload also undoes what that step left half done. The
    // emptied path makes the unload end idle instead of loading again.
    OnLoadError(step_, "");
    state_ = kUnloading;
    request_.levelPath[0] = '\0';
  }
}

std::int32_t LOADER::RunLoadStep() {
  HDL_MAP_INIT_COLLECTION* mapInit = getMapInitCollection();
  switch (step_) {
    case 2: raiseIdle(); return kStepDone;
    case 4: return LoadStepScripts();
    case 5:
      budget_ = Budget{};
      return FillLoadBudget(&budget_);
    case 8: return SetScenePath();
    case 11: OnLoadStep11(); return kStepDone;
    case 14: return OnLoadStep14() ? kStepDone : kStepFailed;
    case 17: return mapInit ? mapInit->InitMap(request_.levelPath) : kStepDone;
    case 20: return OnLoadStep20();
    case 23: return OnLoadStep23();
    case 28: {
      if (!sceneFile_) return kStepFailed;
      // This answer is ignored because the slice only drives the reading: the step ends once the
      // primary file is loaded. Step 31 then waits until ProcessYield itself answers success.
      sceneFile_->ProcessYield(kSliceBudgetMs);
      std::int32_t rc = sceneFile_->IsPrimarySBFLoad();
      if (rc == sbf2::SBF_RC_SUCCESS) return kStepDone;
      return isPending(rc) ? kStepWait : kStepFailed;
    }
    case 31: {
      if (!sceneFile_) return kStepFailed;
      std::int32_t rc = sceneFile_->ProcessYield(kSliceBudgetMs);
      if (rc == sbf2::SBF_RC_SUCCESS) return kStepDone;
      return isPending(rc) ? kStepWait : kStepFailed;
    }
    case 34: return OnLoadStep34();
    case 45: return OnLoadStep45();
    case 47: return mapInit ? mapInit->MapLoaded(request_.levelPath) : kStepDone;
    case 49: return OnLoadStep49();
    case kLastStep:
      // The state is idle before the hook runs, so OnLoadFinished may call StartLevelLoad, which
      // refuses in any other state.
      state_ = kIdle;
      lowerIdle();
      OnLoadFinished();
      return kStepDone;
    default: return kStepDone;
  }
}

void LOADER::UnloadMachine(float step) {
  std::int32_t before = BeforeUnloadStep(step, unloadTicks_);
  ++unloadTicks_;
  if (before == kStepWait) return;
  // Step 0 has no unload work of its own; it only decides what follows. A new load begins on the
  // next tick with step_ already at 0.
  if (step_ == 0) {
    if (request_.levelPath[0]) {
      state_ = kLoading;
      OnUnloadDoneLoadNext();
    } else {
      state_ = kIdle;
      OnUnloadDoneIdle();
    }
    return;
  }
  // A failed step counts as done here, so only a wait can hold an unload back.
  if (RunUnloadStep() != kStepWait) --step_;
}

std::int32_t LOADER::RunUnloadStep() {
  HDL_MAP_INIT_COLLECTION* mapInit = getMapInitCollection();
  switch (step_) {
    case kLastStep:
      OnUnloadStart();
      raiseIdle();
      return kStepDone;
    case 55:
      // A scene that failed answers so for ever: nothing is left to wait for.
      return sceneFile_ && isPending(sceneFile_->ProcessYield(kSliceBudgetMs)) ? kStepWait : kStepDone;
    case 49: return OnUnloadStep49();
    case 47:
      if (mapInit) mapInit->UnloadMap();
      return kStepDone;
    case 45: return OnUnloadStep45();
    case 34: {
      std::int32_t result = OnUnloadStep34();
      if (sceneFile_) sceneFile_->UnloadPrimarySBF();
      return result;
    }
    case 31:
      // The scene loader answers in progress only while it moves on.
      while (sceneFile_ && sceneFile_->ProcessYield(kSliceBudgetMs) == sbf2::SBF_RC_IN_PROGRESS) {
      }
      return kStepDone;
    case 28:
      if (sceneFile_) sbf2::broadcastLevelUnload(sceneFile_);
      return kStepDone;
    case 20: return OnUnloadStep20();
    case 17:
      if (mapInit) mapInit->ReleaseMap();
      return kStepDone;
    case 14: OnUnloadStep14(); return kStepDone;
    case 11: return OnUnloadStep11();
    case 8: UnloadSceneFile(); return kStepDone;
    case 5: budget_ = Budget{}; return kStepDone;
    case 4: UnloadStepScripts(); return kStepDone;
    case 2: lowerIdle(); return kStepDone;
    default: return kStepDone;
  }
}

std::int32_t LOADER::SetScenePath() {
  if (!findScene(scenePath_, request_.levelPath)) {
    char nested[vel::path::kMaxPath];
    if (!nestedSceneName(nested, request_.levelPath) || !findScene(scenePath_, nested)) {
      vel::logSinkf(vel::MSG_ERROR, kLogChannel, "no scene file for \"%s\" in \"%s\"", request_.levelPath,
                    kSceneFolder);
      return kStepFailed;
    }
  }
  if (sceneFile_) mem::deleteFromPool(sceneFile_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  sceneFile_ = new (MEM_NEW_IN(mem::getSystemDefaultPool())) sbf2::SBF_LOADER_FAST(0, 0);
  if (!sceneFile_) return kStepFailed;
  std::int32_t rc = sceneFile_->LoadPrimarySBF(scenePath_);
  // A pending answer is enough, since step 28 waits for the file. After a failure sceneFile_ stays
  // set, and unload step 8 frees it.
  return rc == sbf2::SBF_RC_SUCCESS || isPending(rc) ? kStepDone : kStepFailed;
}

void LOADER::UnloadSceneFile() {
  if (!sceneFile_) return;
  // A load that failed before step 34 never runs that unload step, so the primary file is given up
  // here too.
  sceneFile_->UnloadPrimarySBF();
  mem::deleteFromPool(sceneFile_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  sceneFile_ = nullptr;
}

// The default hooks answer done at once, so a step that a game loader does not override costs one
// tick.
std::int32_t LOADER::BeforeLoadStep(float, std::int32_t) { return kStepDone; }
std::int32_t LOADER::LoadStepScripts() { return kStepDone; }
std::int32_t LOADER::FillLoadBudget(Budget*) { return kStepDone; }
std::int32_t LOADER::OnLoadStep11() { return kStepDone; }
std::int32_t LOADER::OnLoadStep20() { return kStepDone; }
std::int32_t LOADER::OnLoadStep23() { return kStepDone; }
std::int32_t LOADER::OnLoadStep34() { return kStepDone; }
std::int32_t LOADER::OnLoadStep49() { return kStepDone; }
std::int32_t LOADER::OnLoadStep45() { return kStepDone; }
void LOADER::OnLoadFinished() {}
void LOADER::OnLoadError(std::int32_t, const char*) {}
std::int32_t LOADER::BeforeUnloadStep(float, std::int32_t) { return kStepDone; }
void LOADER::OnUnloadStart() {}
std::int32_t LOADER::OnUnloadStep49() { return kStepDone; }
std::int32_t LOADER::OnUnloadStep34() { return kStepDone; }
std::int32_t LOADER::OnUnloadStep20() { return kStepDone; }
std::int32_t LOADER::OnUnloadStep11() { return kStepDone; }
std::int32_t LOADER::OnUnloadStep45() { return kStepDone; }
void LOADER::UnloadStepScripts() {}
void LOADER::OnUnloadDoneLoadNext() {}
void LOADER::OnUnloadDoneIdle() {}

}  // namespace gprj
