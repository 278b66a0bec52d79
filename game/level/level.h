#pragma once

#include <cstddef>
#include <cstdint>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_begin_frame.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "game/level/ambient_sounds.h"
#include "game/level/anim_camera.h"
#include "game/level/game_mode.h"
#include "game/level/resolution_list.h"
#include "game/level/trophy_movie.h"
#include "game/level/trophy_notices.h"
#include "datamng/ext_pointer_data.h"
#include "game/physics/game_phys_interaction_object.h"
#include "game/ports/game_mode.h"
#include "game/render/pictogram.h"
#include "gfx/vfx/effects_holder_manager.h"

namespace gfx {
class RenderBuckets;
}
namespace inp {
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace game {

class Environment;
struct EnvironmentBuckets;

namespace ports {
class Movie;
}

// The level's script path: "levels/" + the level name + "/script.lua".
inline constexpr std::size_t kScriptPathCapacity = 32;

// The level name of a loader path ("scenes/NAME/NAME.sbf": the text between
// its first and second '/') made into the script path. False, out empty,
// when the path has no such part or the script path would not fit: a cut
// name would run another level's script.
bool buildLevelScriptPath(const char* requestPath, char (&out)[kScriptPathCapacity]);

// Turns a loaded scene into a running race: it makes the physics worlds at
// map init, wires the level and runs its script once the scene is in, and
// drives the race frame as the timer at 240 with the unscaled step. It is
// also the physics step listener and an empty begin-frame collection.
class Level : public cstl::Singleton<Level>,
              public GamePhysInteractionObject,
              public ornp::HDL_BEGIN_FRAME_COLLECTION,
              public ornp::HDL_TIMER,
              public gprj::HDL_MAP_INIT,
              public ports::GameModeSource {
 public:
  static constexpr std::uint32_t kTimerOrder = 240;
  static constexpr std::uint32_t kMapInitOrder = 700;
  static constexpr std::int32_t kEventCapacity = 100;
  static constexpr float kDefaultStep = 0.016f;
  // The tick onMapLoaded runs before the script.
  static constexpr float kLoadedTick = 0.01f;
  static constexpr float kEnvironmentTimeRate = 1.5f;
  // What the world steps before the start camera.
  static constexpr float kSettleTime = 1.5f;
  // A locally driven car's boost at the start; the others' adds up to this spread.
  static constexpr float kStartBoost = 0.5f;
  static constexpr float kStartBoostSpread = 1.5f;
  // Kept loaded for the program's life: the levels share its geometry.
  static constexpr const char* kDefaultGeometry = "geometry/mediterranean.geom";

  enum ReloadState : std::int32_t { kNoReload = 0, kReloadRequested = 1, kReloadRunning = 2 };

  Level();
  ~Level() override;
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

  // The physics worlds of the map; always true.
  bool OnInitMap(const char* path) override;
  // Wires the loaded level, runs one tick, then its script: false when the
  // script is missing, fails or its path does not fit.
  bool OnMapLoaded(const char* path) override;
  void OnUnloadMap() override;
  void OnTimer(float dt) override { update(dt); }

  // One race frame with the application's unscaled frame step.
  void update(float dt);
  void physicsSubStep(float dt) override;
  void prePhysicsSubStep(float dt) override;
  // Back to the unloaded state.
  void reset(bool fastReload);
  // The running level loaded again in place, without the loader.
  void fastReload();
  // The common data loader's notification once it finished (it set running).
  void onCommonDataReady();
  // The level's part of one screen's view: the trails, the vehicles, the
  // occlusion systems, the props seen from the screen vehicle's place, then
  // the sparks. The trails and sparks go to the frame's buckets when given.
  void render(const gfx::Camera& camera, std::uint32_t screen, const void* visibleSet,
              const EnvironmentBuckets& buckets, gfx::RenderBuckets* frameBuckets = nullptr);
  void renderPlayerNames(const gfx::Camera& camera);
  // Every loaded effect holder made for every prop; false without an environment.
  bool createEnvironmentEffects();

  const GameMode& gameMode() const override { return gameMode_; }
  GameMode& gameMode() { return gameMode_; }
  // The vehicle on a screen: the assigned one, else the screen-th locally driven one.
  Vehicle* getScreenVehicle(std::uint32_t screen) const;
  // Override, free camera, the screen vehicle's camera, else the game camera
  // with the frame renderer's aspect and planes.
  void getScreenCamera(std::uint32_t screen, gfx::Camera& out) const;
  // The screen vehicle's boost plus the slow-motion share of the preset's blur.
  float getScreenBlur(std::uint32_t screen) const;
  void setCameraOverride(const gfx::Camera& camera);

  bool isRunning() const { return running_; }
  void setRunning(bool running) { running_ = running; }
  bool isStandby() const { return standby_; }
  // The network step in a network game, else the game step.
  float frameGameElapsed() const;
  float gameStep() const { return gameStep_; }
  float networkStep() const { return networkStep_; }
  float slowMotionWeight() const { return slowMotionWeight_; }
  float slowMotionTime() const { return slowMotionTime_; }
  float environmentTime() const { return environmentTime_; }
  float renderScale() const { return renderScale_; }
  void setRenderScale(float scale) { renderScale_ = scale; }
  bool forceScreenBlur() const { return forceScreenBlur_; }
  void setForceScreenBlur(bool on) { forceScreenBlur_ = on; }
  // The HUD (minimap, trophies) over the views, and the shadow map's wider
  // slice; both read by the frame renderer.
  bool hudShown() const { return hudShown_; }
  void setHudShown(bool shown) { hudShown_ = shown; }
  bool wideShadows() const { return wideShadows_; }
  void setWideShadows(bool wide) { wideShadows_ = wide; }
  // While clear, the cars ignore their contacts.
  bool reportsCollisions() const { return reportsCollisions_; }
  void setReportsCollisions(bool on) { reportsCollisions_ = on; }
  std::int32_t reloadState() const { return reloadState_; }
  void requestFastReload() { reloadState_ = kReloadRequested; }
  Environment* environment() const { return environment_; }

  // The start camera: the world settles for 1.5 s, then the flight starts,
  // or the race at once in split screen or without a start camera.
  void playAnimCamera();
  // Cars reset, the generator seeded, boosts dealt, the scripts told.
  void startRace();
  const AnimCamera& animCamera() const { return animCamera_; }
  // Queued for the trophy movie; the text keeps 31 characters.
  void showTrophyUnlocking(std::int32_t award, const char* text);
  // The trophy movie, then the HUD flushed; after the views.
  void renderTrophiesHud();
  std::size_t pendingTrophies() const { return trophies_.pending(); }
  std::uint32_t resolutionCount() const { return resolutions_ ? resolutions_->textCount() : 0; }
  // Mode 0's size when the index is past the end.
  void displayModeSize(std::uint32_t index, std::uint32_t& width, std::uint32_t& height) const {
    width = height = 0;
    if (resolutions_) resolutions_->modeSize(index, width, height);
  }
  // Null past the end.
  const char* resolutionText(std::uint32_t index) const { return resolutions_ ? resolutions_->text(index) : nullptr; }
  // The "RHW" settings written; the display mode applied when it changed.
  void updateGraphicSettings(std::uint32_t resolution, std::int32_t shadows, std::int32_t textures,
                             std::int32_t postprocess, std::int32_t water, std::int32_t aspect,
                             std::int32_t antialiasing, std::int32_t vsync);
  // At most 255 characters are kept.
  void selectPlayerVehicle(const char* name);
  const char* selectedVehicleName() const { return selectedVehicleName_; }
  const AmbientSounds& ambientSounds() const { return ambient_; }
  const char* scriptPath() const { return scriptPath_; }
  const datamng::ExtPointerData& defaultGeometry() const { return defaultGeometry_; }
  // The car colouring draws into the level's temporary target.
  PictureWorkspace& pictureWorkspace() { return pictures_; }
  void applyLighting();

 private:
  void buildInputEvents();
  void wireLevel(const char* path);
  bool runLevelScript();
  void runPaused(Vehicle* cameraVehicle);
  void runUnpaused(float dt, Vehicle* cameraVehicle);
  void updateCameras(float dt, Vehicle* cameraVehicle);
  void placeListener(math::Vector4& screen0Position);
  void buildResolutionList();
  void placeFireStick();

  bool running_ = false;
  inp::EVENT_GROUP* inputEvents_ = nullptr;
  inp::EVENT* skipCameraEvent_ = nullptr;
  datamng::ExtPointerData defaultGeometry_;
  PictureWorkspace pictures_;
  Environment* environment_ = nullptr;
  bool standby_ = true;
  vfx::EffectsHolderResults levelEffects_;
  float environmentTime_ = 0;
  float gameStep_ = kDefaultStep;
  float slowMotionWeight_ = 0;
  float slowMotionTime_ = 0;
  float renderScale_ = 1.0f;
  bool forceScreenBlur_ = false;
  bool hudShown_ = true;
  bool wideShadows_ = false;
  bool reportsCollisions_ = true;
  std::int32_t reloadState_ = kNoReload;
  char mapRequest_[256] = {};
  std::uint64_t lastNetworkTime_ = 0;
  float networkStep_ = kDefaultStep;
  GameMode gameMode_;
  bool paused_ = false;
  bool finished_ = false;
  char scriptPath_[kScriptPathCapacity] = {};
  AnimCamera animCamera_;
  TrophyNotices trophies_;
  TrophyMovie trophyMovie_;
  ResolutionList* resolutions_ = nullptr;
  AmbientSounds ambient_;
  char selectedVehicleName_[256] = {};
};

// Whether the integer option "HorzSplitScreen" of the default group is not 0
// (0 when absent); read on every call.
bool isHorzSplitScreen();

// The pictogram over the level's picture target, once the game's subsystem
// creation has made the level (false without it). Its destruction touches
// only its own pictures, so it may outlive the level.
bool startPictogram();
void stopPictogram();
// The break-off parts, before the level that steps them and after it.
bool startBreakOffParts();
void stopBreakOffParts();

}  // namespace game
