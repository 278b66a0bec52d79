/*
 * Keeps one map request at a time and starts it from the timer. RequestMap checks the name and
 * copies it with its entry; OnTimer, once AdvanceLoading is no longer busy and the state is idle,
 * lets StartPendingRequest expand a bare name and begin the load. The step and event overrides set
 * the level up, release it, and tell the game event manager, if there is one, when a load ends or
 * an unload starts.
 */
#include "app/game/orn/loader.h"

#include <cstring>

#include "app/gprj/application_base.h"
#include "app/gprj/config_flags.h"
#include "app/orn/game_event_manager.h"
#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "core/vel/trace.h"
#include "scene/loader_class.h"

namespace orn {

namespace {

constexpr char kSceneRoot[] = "scenes";
constexpr char kSceneExtension[] = ".sbf";
constexpr std::uint8_t kLevelLoaderClassMode = 1;
constexpr std::int32_t kLoadTestFailed = -1;

bool isSlash(char c) { return c == '/' || c == '\\'; }

bool hasParentComponent(const char* path) {
  for (const char* p = path; *p;) {
    const char* end = p;
    while (*end && !isSlash(*end)) ++end;
    // Only a whole component counts: "scenes/../x.sbf" is caught, "scenes/a..b/x.sbf" is not.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

// "scenes/NAME/NAME.sbf"; false when it would not fit a level path.
bool scenePathOf(const char* name, char* out, std::size_t capacity) {
  std::size_t n = std::strlen(name);
  std::size_t length = sizeof kSceneRoot - 1 + 1 + n + 1 + n + sizeof kSceneExtension - 1;
  // "menu" gives 6 + 1 + 4 + 1 + 4 + 4 = 20 characters, so it needs a capacity of at least 21 for
  // the terminator.
  if (length >= capacity) return false;
  std::strcpy(out, kSceneRoot);
  std::strcat(out, "/");
  std::strcat(out, name);
  std::strcat(out, "/");
  std::strcat(out, name);
  std::strcat(out, kSceneExtension);
  return true;
}

bool hasExtension(const char* name) { return vel::path::getExtension(name)[0] != '\0'; }

// A bare name must stay one folder below "scenes"; a path must not climb.
bool acceptableMap(const char* map) {
  if (hasExtension(map)) return !hasParentComponent(map);
  if (std::strstr(map, "..") || std::strchr(map, '/') || std::strchr(map, '\\')) return false;
  // The path is built only to learn whether it fits, so a name too long once doubled is refused at
  // the request.
  char path[gprj::LOADER::kLevelPathCapacity];
  return scenePathOf(map, path, sizeof path);
}

bool loadTest() {
  vel::APPLICATION* app = vel::currentApplication();
  return app && app->CommandLine() && app->CommandLine()->FindArg(LOADER::kLoadTestArg) >= 0;
}

}  // namespace

void LOADER::Destroy() {
  mem::deleteFromPool(instance_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  instance_ = nullptr;
}

LOADER* LOADER::Instance() { return instance_; }

bool LOADER::ReloadMap() {
  if (!instance_) return false;
  static char level[kLevelPathCapacity];
  std::strcpy(level, instance_->GetMapRequest().levelPath);
  return instance_->RequestMap(level, "");
}

LOADER::LOADER() {
  if (!sbf2::LOADER_CLASS::instance()) sbf2::LOADER_CLASS::createInstance(kLevelLoaderClassMode);
}

LOADER::~LOADER() {
  if (sbf2::LOADER_CLASS::instance()) sbf2::LOADER_CLASS::destroyInstance();
  // A loader other than the registered one leaves the pointer alone.
  if (instance_ == this) instance_ = nullptr;
}

bool LOADER::RequestMap(const char* map, const char* entry) {
  if (requestPending_ || !map || !map[0]) return false;
  // Ignores case and replaces the caller's entry; StartPendingRequest later recognises a menu load
  // by this entry alone.
  if (cstl::compareNoCaseN(map, kMenuPrefix, sizeof kMenuPrefix - 1) == 0) entry = kMenuEntry;
  if (!entry) entry = "";
  if (std::strlen(map) >= kMapCapacity || std::strlen(entry) >= kEntryCapacity || !acceptableMap(map)) return false;
  requestPending_ = true;
  std::strcpy(requestedMap_, map);
  std::strcpy(requestedEntry_, entry);
  return true;
}

bool LOADER::StartPendingRequest() {
  // Cleared before anything can fail, so a failed start is not retried every frame and new
  // requests are accepted.
  requestPending_ = false;
  if (!hasExtension(requestedMap_)) {
    // A separate buffer, since scenePathOf still reads the name while it writes the path.
    char path[kMapCapacity];
    if (!scenePathOf(requestedMap_, path, sizeof path)) return false;
    std::strcpy(requestedMap_, path);
  }
  return StartLevelLoad(std::strcmp(requestedEntry_, kMenuEntry) == 0, requestedMap_, requestedEntry_);
}

void LOADER::OnTimer(float step) {
  // While busy, the framework loader's own timer is skipped too.
  if (AdvanceLoading(step)) return;
  // A request made while busy waits here until the loader is idle again.
  if (requestPending_ && State() == kIdle) StartPendingRequest();
  gprj::LOADER::OnTimer(step);
}

std::int32_t LOADER::LoadStepScripts() {
  if (!scriptsPending_) {
    scriptsPending_ = true;
    return gprj::kStepWait;
  }
  SetUpLevel();
  // Lowered again so that the next level also gets its wait.
  scriptsPending_ = false;
  return gprj::kStepDone;
}

std::int32_t LOADER::FillLoadBudget(Budget* budget) {
  // Every kind of loading work gets the scene loader's slice.
  for (std::int32_t& value : budget->values) value = static_cast<std::int32_t>(kSliceBudgetMs);
  return gprj::kStepDone;
}

void LOADER::OnLoadFinished() {
  if (GameEventManager* hub = GameEventManager::get()) hub->OnFinished(false);
  if (loadTest()) vel::currentApplication()->Exit(0);
}

void LOADER::OnLoadError(std::int32_t step, const char* text) {
  // A POSIX parent process sees -1 as exit status 255.
  if (loadTest()) vel::currentApplication()->Exit(kLoadTestFailed);
  if (gprj::developerMode()) vel::tracef("Error loading map (error code %i), %s", step, text ? text : "");
}

void LOADER::OnUnloadStart() {
  if (GameEventManager* hub = GameEventManager::get()) hub->OnUnloadBefore(false);
  // Each call returns the count still left: after two SetIdle calls it gives 1, then 0, which ends
  // the loop.
  if (gprj::APPLICATION_BASE* app = gprj::currentFrameworkBase())
    while (app->ClearIdle() > 0) {
    }
}

void LOADER::UnloadStepScripts() { ReleaseLevel(); }

}  // namespace orn
