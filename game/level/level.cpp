/*
 * Runs a level from loading through its frames to unloading. OnInitMap() creates the physics
 * worlds, OnMapLoaded() wires the environment, lighting and start camera and runs the level
 * script, and reset() takes that wiring down again. Each frame goes through update(), which
 * derives the time steps and then takes the paused or the unpaused path. A requested fast reload
 * replaces one such frame and repeats the load steps in place. Other systems are reached through
 * ports that may be null, so their work is left out when they are absent.
 */
#include "game/level/level.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "app/game/gprj/loader.h"
#include "app/gprj/application_base.h"
#include "app/orn/game_event_manager.h"
#include "app/vel/application.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"
#include "datamng/data_management.h"
#include "game/camera/game_camera.h"
#include "game/camera/zero_camera.h"
#include "game/environment/breakable_parts.h"
#include "game/environment/environment.h"
#include "game/environment/environment_importer.h"
#include "game/environment/environment_object.h"
#include "game/environment/node_fade_registry.h"
#include "game/environment/scene_instance.h"
#include "game/gs/game_stat_importer.h"
#include "game/hud/minimap_import.h"
#include "game/level/mesh_import.h"
#include "game/level/slo_mo.h"
#include "game/physics/level_physics.h"
#include "game/physics/physics_world.h"
#include "game/gs/virus_run.h"
#include "game/ports/frame_renderer.h"
#include "game/ports/movies.h"
#include "game/ports/level_effects.h"
#include "game/ports/network.h"
#include "game/ports/occlusion.h"
#include "game/ports/online.h"
#include "game/ports/script_start.h"
#include "game/ports/vehicles.h"
#include "game/ports/water.h"
#include "game/ports/world_systems.h"
#include "game/render/pictogram.h"
#include "game/render/render_settings.h"
#include "game/render/screen_fader.h"
#include "app/vels/options.h"
#include "gfx/device/render_device.h"
#include "gfx/rhw/render_target.h"
#include "gfx/material/material_system.h"
#include "math/random/random.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"
#include "script/lua/system/module_loader.h"
#include "script/lua/system/script_system.h"
#include "sound/game_sound/sound_manager.h"
#include "sound/sound_engine.h"
#include "sound/system.h"

namespace game {

namespace {

constexpr char kLogChannel[] = "Level";
constexpr char kScriptPrefix[] = "levels/";
constexpr char kScriptSuffix[] = "/script.lua";
constexpr char kDeferredGroup[] = "toLua";
constexpr char kFireStick[] = "fireStick";
constexpr char kFireStickStart[] = "FireStick_Initiation";
constexpr char kGameCameraName[] = "game_camera";
constexpr float kSkipPress = 0.4f;
constexpr float kSkipRelease = 0.15f;

struct SkipKey {
  std::int32_t kind;
  std::int32_t channel;
};
// Space on a keyboard, a controller's fourth button, Return.
constexpr SkipKey kSkipKeys[] = {{1, 57}, {3, 3}, {1, 100}};

gprj::APPLICATION_BASE* application() { return gprj::currentFrameworkBase(); }

// Without an application the count is 0, which update() takes as not paused.
std::int32_t idleCount() {
  gprj::APPLICATION_BASE* app = application();
  return app ? app->IdleCount() : 0;
}

void setSoundParameter(const char* name, bool on) {
  if (sound::isEngineCreated()) sound::setGameParameterByName(name, on ? 1.0f : 0.0f);
}

// Calls f for each vehicle present, skipping empty slots. The count is read once, so f must not
// change how many vehicles there are.
template <typename F>
void forEachVehicle(F&& f) {
  ports::Vehicles* vehicles = ports::vehicles();
  if (!vehicles) return;
  for (int i = 0, count = vehicles->vehicleCount(); i < count; ++i)
    if (Vehicle* vehicle = vehicles->vehicleAt(i)) f(*vehicles, vehicle);
}

// Unlike the vehicle loop, this reads the count again on each pass and expects no empty slots.
template <typename F>
void forEachObject(Environment* environment, F&& f) {
  if (!environment) return;
  for (std::uint32_t i = 0; i < environment->count(); ++i) f(*environment->at(i));
}

// The shared camera itself, not a copy: callers write the frame's view into it. Null while there
// is no game camera.
gfx::Camera* gameCamera() { return camera::GameCamera::exists() ? &camera::GameCamera::get()->camera : nullptr; }

}  // namespace

// Takes the text between the first two slashes as the level's name: "maps/harbour/level.map" gives
// "levels/harbour/script.lua". On failure out holds the empty string.
bool buildLevelScriptPath(const char* requestPath, char (&out)[kScriptPathCapacity]) {
  out[0] = '\0';
  if (!requestPath) return false;
  const char* first = std::strchr(requestPath, '/');
  if (!first) return false;
  const char* name = first + 1;
  const char* second = std::strchr(name, '/');
  // Without a second slash the name has no end, and two slashes in a row enclose an empty name.
  if (!second || second == name) return false;
  std::size_t length = static_cast<std::size_t>(second - name);
  std::size_t total = sizeof(kScriptPrefix) - 1 + length + sizeof(kScriptSuffix) - 1;
  // An equal length is refused too, since the terminator needs a byte. For "harbour" the total is
  // 7 + 7 + 11 = 25, which takes 26 bytes.
  if (total >= kScriptPathCapacity) return false;
  char* at = out;
  std::memcpy(at, kScriptPrefix, sizeof(kScriptPrefix) - 1);
  at += sizeof(kScriptPrefix) - 1;
  std::memcpy(at, name, length);
  at += length;
  // The full array size includes the suffix's terminator, which ends the whole path.
  std::memcpy(at, kScriptSuffix, sizeof(kScriptSuffix));
  return true;
}

Level::Level()
    : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), HDL_MAP_INIT(kMapInitOrder) {
  buildInputEvents();
  buildResolutionList();
  trophyMovie_.get();
  defaultGeometry_.setName(kDefaultGeometry);
  // Loads the geometry at once when its name does not lead to a loaded resource yet.
  if (defaultGeometry_.getName() && !defaultGeometry_.isResolved())
    defaultGeometry_ = datamng::loadNameSync(kDefaultGeometry);
  // Installed last, when the members that others may reach through it are set up.
  ports::installGameMode(this);
}

Level::~Level() {
  // Another source may have been installed since; that one is left in place.
  if (ports::gameModeSource() == this) ports::installGameMode(nullptr);
  defaultGeometry_.setName(nullptr);
  trophyMovie_.release();
  if (pictures_.colourTarget) {
    pictures_.colourTarget->destroy();
    delete pictures_.colourTarget;
    pictures_.colourTarget = nullptr;
  }
  // Must name the pool the list was allocated from, as must the deletion of the input events
  // below.
  mem::deleteFromPool(resolutions_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  resolutions_ = nullptr;
  animCamera_.release();
  mem::deleteFromPool(inputEvents_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  inputEvents_ = nullptr;
}

// Builds the event that skips the camera flight: three keys joined by an OR, then reduced to the
// front of the press, so a key held down does not count again each frame. If a step fails, the
// method ends early and the flight simply cannot be skipped.
void Level::buildInputEvents() {
  inputEvents_ = new (MEM_NEW_IN(mem::getSystemDefaultPool()))
      inp::EVENT_GROUP(inp::InputSystem::getDeviceManager(), kEventCapacity);
  if (!inputEvents_) return;
  inp::EVENT_KEY* keys[3] = {};
  for (int i = 0; i < 3; ++i)
    inp::EVENT_KEY::create(inputEvents_, &keys[i], kSkipKeys[i].kind, kSkipKeys[i].channel, kSkipPress, kSkipRelease);
  inp::EVENT_OR* any = nullptr;
  inp::EVENT_OR::create(inputEvents_, &any, keys[0], keys[1], keys[2]);
  if (!any) return;
  auto* edge = new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_SINGLE_FRONT(inputEvents_, any);
  skipCameraEvent_ = inp::keepIfRegistered(edge);
}

// Gathers the device's display modes in a temporary block and lets the list build itself from
// them. Without a render device it is built from zero modes.
void Level::buildResolutionList() {
  resolutions_ = new (MEM_NEW_IN(mem::getSystemDefaultPool())) ResolutionList();
  if (!resolutions_) return;
  struct Collected {
    DisplayMode modes[ResolutionList::kCapacity];
    std::uint32_t count = 0;
  };
  auto* collected = new (MEM_NEW_IN(mem::getSystemDefaultPool())) Collected();
  if (!collected) return;
  if (gfx::system::RenderDevice::exists()) {
    // The callback is a plain function without captures, so the block travels through the user
    // pointer.
    gfx::system::RenderDevice::get()->enumDisplayModes(
        [](void* user, const gfx::system::DisplayMode& mode) {
          auto* into = static_cast<Collected*>(user);
          // Only modes that can pass the size filter compete for the room.
          if (into->count < ResolutionList::kCapacity && mode.width >= ResolutionList::kMinWidth &&
              mode.height >= ResolutionList::kMinHeight)
            into->modes[into->count++] = {mode.width, mode.height, mode.bitsPerPixel, 0};
        },
        collected);
  }
  resolutions_->build(collected->modes, collected->count);
  mem::deleteFromPool(collected, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

// Creates the physics worlds, with this level and the breakable parts handed to them. A missing
// physics world is no failure. fastReload() calls this too, after reset() has released the old
// worlds.
bool Level::OnInitMap(const char*) {
  if (PhysicsWorld* physics = PhysicsWorld::get())
    physics::createLevelWorlds(*physics, this, BreakOffPartsSystem::get());
  return true;
}

// Connects the level to the systems the map's data has filled. It runs on a first load and on a
// fast reload, before the level script, so the script finds the environment and the start camera
// in place.
void Level::wireLevel(const char* path) {
  slowMotionWeight_ = 0;
  slowMotionTime_ = 0;
  gprj::LOADER* loader = gprj::LOADER::Instance();
  standby_ = loader && loader->GetMapRequest().menuFlag != 0;
  environment_ = EnvironmentImporter::exists() ? &EnvironmentImporter::get()->environment() : nullptr;
  if (environment_) {
    environment_->resetAnimation();
    if (BreakOffPartsSystem* parts = BreakOffPartsSystem::get()) parts->setListener(environment_);
  }
  applyLighting();
  if (ports::FrameRenderer* renderer = ports::frameRenderer()) renderer->resetLevelState();
  if (ports::Vehicles* vehicles = ports::vehicles())
    vehicles->attachPathProfileWriter(ports::localPlayerVehicle(0));
  ambient_.clear();
  // Must be set before the tick below, because update() returns early for a level that is not
  // running.
  running_ = true;
  // A first load runs one tick at once. During a fast reload this code is itself called from
  // update(), and a tick here would nest one update in another.
  if (reloadState_ == kNoReload) update(kLoadedTick);
  if (RenderSettings::exists()) RenderSettings::get()->resetHdr();
  // Built anew on each wiring, since reset() releases it. Without the mesh it stays empty, and
  // playAnimCamera() starts the race directly.
  animCamera_.build(MeshImport::exists() ? MeshImport::get()->findMesh(AnimCamera::kMeshName) : nullptr);
  placeFireStick();
  // Compares the pointers, not the text: fastReload() passes mapRequest_ itself, and strncpy must
  // not copy a buffer onto itself.
  if (path != mapRequest_) {
    std::strncpy(mapRequest_, path ? path : "", sizeof(mapRequest_) - 1);
    mapRequest_[sizeof(mapRequest_) - 1] = '\0';
  }
  ports::Network* network = ports::network();
  // Taken at the end of the wiring, so the time spent loading does not count in the next frame's
  // network step.
  lastNetworkTime_ = network && ports::sessionMode() != ports::kNoNetworkGame ? network->networkTime() : 0;
}

bool Level::OnMapLoaded(const char* path) {
  wireLevel(path);
  if (runLevelScript()) return true;
  // The collection undoes only the stages that succeeded: the level's own
  // wiring and worlds go here, or the next map would find them.
  OnUnloadMap();
  return false;
}

// Runs the script that belongs to the requested map. A bad path, a missing script system, a
// missing file and a script that fails each log their own error, and each makes the load fail.
bool Level::runLevelScript() {
  if (!buildLevelScriptPath(mapRequest_, scriptPath_)) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel,
                  "the level name of \"%s\" is missing or does not fit the script path of %zu bytes", mapRequest_,
                  kScriptPathCapacity);
    return false;
  }
  lua::system::ModuleLoader* loader = lua::system::moduleLoader();
  if (!loader) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "no script system runs the level script \"%s\"", scriptPath_);
    return false;
  }
  // Two results are kept apart: the call's return value tells whether the script was found, and
  // ran whether it finished without failing.
  bool ran = false;
  if (!loader->loadAndImport(scriptPath_, &ran)) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the level script \"%s\" does not exist", scriptPath_);
    return false;
  }
  if (!ran) vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the level script \"%s\" failed", scriptPath_);
  return ran;
}

// Puts the fire stick's effects on the first level mesh that takes them, together with the
// initiation effects. The main holders go into levelEffects_, which reset() destroys.
void Level::placeFireStick() {
  if (!vfx::EffectsHolderManager::exists() || !MeshImport::exists()) return;
  vfx::EffectsHolderManager& effects = *vfx::EffectsHolderManager::get();
  // Looked up once before the loop, so a level without this effect does not try any mesh.
  const vfx::EffectsHolderData* data = effects.findData(kFireStick);
  if (!data) return;
  const auto& meshes = MeshImport::get()->meshes;
  for (std::uint32_t i = 0; i < meshes.count(); ++i) {
    const LevelMesh* mesh = meshes[i];
    if (!mesh || !mesh->index) continue;
    if (!effects.createEffects(mesh->index, data, nullptr, false, &levelEffects_)) continue;
    effects.createEffectsByName(mesh->index, kFireStickStart, false, nullptr);
    return;
  }
}

void Level::applyLighting() {
  if (RenderSettings::exists()) RenderSettings::get()->applyLighting();
}

// Clears the network clock and the reload state besides the wiring. fastReload() calls reset()
// directly instead, because its reload state must last until the end.
void Level::OnUnloadMap() {
  lastNetworkTime_ = 0;
  networkStep_ = kDefaultStep;
  reloadState_ = kNoReload;
  reset(false);
}

// Takes down what wireLevel() and OnInitMap() set up. It also runs after a failed level script, so
// it copes with systems that are absent and with an environment already dropped.
void Level::reset(bool) {
  gameMode_.screenPlayer[0] = nullptr;
  gameMode_.screenPlayer[1] = nullptr;
  setVirusRunStartTime(-1.0f);
  gameMode_.cameraOverride = false;
  // The flight points into the level's meshes, so it must not outlast them.
  animCamera_.release();
  // From here on update() and the physics substeps leave the level alone.
  running_ = false;
  // The emitters are released while the environment can still be reached; afterwards the pointer
  // is gone.
  if (environment_) environment_->releaseEmitters();
  environment_ = nullptr;
  if (BreakOffPartsSystem* parts = BreakOffPartsSystem::get()) parts->clear();
  if (PhysicsWorld* physics = PhysicsWorld::get()) physics::releaseLevelWorlds(*physics);
  ambient_.clear();
  // The list holds bare pointers: destroy the holders first, then forget them.
  for (vfx::EffectsHolder* holder : levelEffects_) vfx::destroyEffectsHolder(holder);
  levelEffects_.clear();
  if (ports::Vehicles* vehicles = ports::vehicles()) vehicles->attachPathProfileWriter(nullptr);
  if (NodeFadeRegistry::exists()) NodeFadeRegistry::get()->clear();
  if (ports::Water* water = ports::water()) water->clearRings();
  if (ports::WorldSystems* world = ports::worldSystems()) world->setVolumeCheckerActive(false);
  if (Pictogram::exists()) Pictogram::get()->releasePictures();
}

// Restarts the level without loading its data again. Vehicles and props are hidden, the level and
// the scripts are torn down, then worlds, visibility, vehicles and wiring come back in the order
// of a normal load. It runs from update() in place of a frame.
void Level::fastReload() {
  forEachVehicle([](ports::Vehicles& vehicles, Vehicle* vehicle) { vehicles.hide(vehicle, 0.0f); });
  if (gs::GameStatImporter::exists()) gs::GameStatImporter::get()->clearVehicles();
  reset(true);
  // After reset(), which has already destroyed the level's own holders; this removes the effects
  // that remain.
  if (vfx::EffectsHolderManager::exists()) vfx::EffectsHolderManager::get()->removeAll();
  orn::GameEventManager* events = orn::GameEventManager::exists() ? orn::GameEventManager::get() : nullptr;
  if (events) events->OnUnloadBefore(true);
  gprj::APPLICATION_BASE* app = application();
  // Drops pauses left from before the restart. The second call, at the end, drops those raised
  // while the level loaded.
  if (app) app->ClearIdle();
  // Fetched from the importer, because reset() has set environment_ to null.
  Environment* environment = EnvironmentImporter::exists() ? &EnvironmentImporter::get()->environment() : nullptr;
  forEachObject(environment, [](EnvironmentObject& object) { object.setVisible(false); });
  // The script state is thrown away and created anew, so no script variable survives the restart.
  // The script bindings must then be set up on the new main state.
  lua::system::shutdown();
  if (lua::system::init(lua::system::kScriptRoot, lua::system::kScriptPoolSize)) {
    if (ports::ScriptStart* start = ports::scriptStart()) {
      start->shutdownScripts();
      start->initScripts(lua::system::mainState());
    }
  } else {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the script system did not start again for the fast reload");
  }
  if (game_sound::SoundManager::exists()) game_sound::SoundManager::get()->OnUnloadMap();
  // The new worlds must exist before the vehicles are added to them below.
  OnInitMap(mapRequest_);
  forEachObject(environment, [](EnvironmentObject& object) { object.setVisible(true); });
  forEachVehicle([](ports::Vehicles& vehicles, Vehicle* vehicle) {
    vehicles.addToWorld(vehicle);
    vehicles.setBoostTime(vehicle, 1.0f);
    if (vehicles.controllerKind(vehicle) == ports::kAiController) vehicles.restartAiProfile(vehicle);
  });
  // Wires the level and runs its script again. reloadState_ is still kReloadRunning here, which
  // keeps wireLevel() from running a tick.
  OnMapLoaded(mapRequest_);
  if (events) events->OnFinished(true);
  if (app) app->ClearIdle();
  reloadState_ = kNoReload;
}

// Tells the network that the level is loaded and attaches the path profile writer to the first
// local player's vehicle as it is now. The trails are reset when there is such a vehicle.
void Level::onCommonDataReady() {
  if (ports::Network* network = ports::network()) network->onLevelLoaded();
  Vehicle* first = ports::localPlayerVehicle(0);
  ports::Vehicles* vehicles = ports::vehicles();
  if (vehicles) vehicles->attachPathProfileWriter(first);
  if (first && vehicles)
    if (ports::LevelEffects* effects = ports::levelEffects()) effects->resetTrails();
}

// Draws one screen's view of the level: trails, vehicles, occlusion, environment, then sparks.
// Without frameBuckets there is nowhere to put trails and sparks, so both are left out and the
// rest is still drawn.
void Level::render(const gfx::Camera& camera, std::uint32_t screen, const void* visibleSet,
                   const EnvironmentBuckets& buckets, gfx::RenderBuckets* frameBuckets) {
  ports::LevelEffects* effects = frameBuckets ? ports::levelEffects() : nullptr;
  if (effects) effects->renderTrails(*frameBuckets);
  ports::Vehicles* vehicles = ports::vehicles();
  if (vehicles) vehicles->renderVehicles(camera, visibleSet, buckets);
  if (ports::Occlusion* occlusion = ports::occlusion()) {
    // The view is rendered first; the visible mesh items are added for that view.
    occlusion->renderView(camera);
    occlusion->addVisibleMeshItems(buckets);
  }
  if (environment_) {
    Vehicle* vehicle = getScreenVehicle(screen);
    // Without a vehicle for the screen, the environment is drawn as if the vehicle stood at the
    // origin.
    math::Vector4 position = vehicle && vehicles ? vehicles->position(vehicle) : math::Vector4{0, 0, 0, 0};
    environment_->render(buckets, camera, position, environmentTime_);
  }
  if (effects) effects->renderSparks(camera, *frameBuckets);
}

void Level::renderPlayerNames(const gfx::Camera& camera) {
  forEachVehicle([&](ports::Vehicles& vehicles, Vehicle* vehicle) { vehicles.renderPlayerName(vehicle, camera); });
}

// Creates the effects of all props that have an instance. False means there is no environment;
// without an effects manager there is nothing to create and the result is still true.
bool Level::createEnvironmentEffects() {
  if (!environment_) return false;
  if (!vfx::EffectsHolderManager::exists()) return true;
  forEachObject(environment_, [](EnvironmentObject& object) {
    if (gfx::SceneInstance* instance = object.instance())
      vfx::EffectsHolderManager::get()->createAllEffects(instance->index, nullptr);
  });
  return true;
}

// An assigned vehicle wins over the locally driven one. With nothing assigned, screen 1 gives the
// second local player's vehicle, which may be null; screens above 1 give null.
Vehicle* Level::getScreenVehicle(std::uint32_t screen) const {
  if (screen > 1) return nullptr;
  if (gameMode_.screenPlayer[screen]) return gameMode_.screenPlayer[screen];
  return ports::localPlayerVehicle(static_cast<int>(screen));
}

// Picks the first source that applies: the override, the game camera while the zero camera is
// active, the vehicle's own camera, then the game camera with the renderer's aspect and planes.
// Callers may pass the game camera itself as out. If no source exists, out keeps what it held.
void Level::getScreenCamera(std::uint32_t screen, gfx::Camera& out) const {
  if (gameMode_.cameraOverride) {
    out = gameMode_.overrideCamera;
    return;
  }
  gfx::Camera* game = gameCamera();
  if (camera::ZeroCamera::isActive()) {
    if (game) out = *game;
    return;
  }
  Vehicle* vehicle = getScreenVehicle(screen);
  ports::Vehicles* vehicles = ports::vehicles();
  if (vehicle && vehicles && vehicles->hasCamera(vehicle)) {
    vehicles->fillCamera(vehicle, out);
    return;
  }
  if (game) out = *game;
  if (ports::FrameRenderer* renderer = ports::frameRenderer()) {
    out.setAspect(renderer->viewAspect());
    out.setNearPlane(renderer->nearPlane());
    out.setFarPlane(renderer->farPlane());
  }
}

float Level::getScreenBlur(std::uint32_t screen) const {
  Vehicle* vehicle = getScreenVehicle(screen);
  ports::Vehicles* vehicles = ports::vehicles();
  if (!vehicle || !vehicles) return 0;
  const SloMoData* preset = SloMo::preset();
  return vehicles->boostValue(vehicle) + (preset ? slowMotionWeight_ * preset->BlurAmount : 0.0f);
}

// In single view the flag lasts until the next unpaused frame, where updateCameras() clears it, so
// a lasting override must be set again each frame.
void Level::setCameraOverride(const gfx::Camera& camera) {
  gameMode_.overrideCamera = camera;
  gameMode_.cameraOverride = true;
}

// A network game counts by the network clock, which slow motion does not stretch; otherwise this
// is the frame's scaled step.
float Level::frameGameElapsed() const {
  return ports::sessionMode() != ports::kNoNetworkGame ? networkStep_ : gameStep_;
}

// Advances everything by one frame. Online callbacks, frame timing and the network clock run even
// when no level does. After them comes a reload if one is requested, then the level's own work,
// and at the end the network, the deferred calls and the trophies, which go on during a pause.
void Level::update(float dt) {
  if (ports::Online* online = ports::online()) {
    online->updateAchievements();
    online->runCallbacks();
  }
  if (ports::FrameRenderer* renderer = ports::frameRenderer()) {
    renderer->clearViewSlots();
    renderer->beginFrameTiming();
  }
  ports::Network* network = ports::network();
  if (network && ports::sessionMode() != ports::kNoNetworkGame) {
    std::uint64_t now = network->networkTime();
    // The clock counts microseconds: a difference of 16667 gives 0.016667 seconds. If it has not
    // moved since the last frame, the default step stands in for a step of zero.
    networkStep_ = now != lastNetworkTime_ ? static_cast<float>(now - lastNetworkTime_) * 1e-6f : kDefaultStep;
    lastNetworkTime_ = now;
  }
  if (reloadState_ == kReloadRequested) {
    // Changed before the call, since wireLevel() reads it to tell a reload from a first load.
    reloadState_ = kReloadRunning;
    fastReload();
    return;
  }
  if (!running_) return;
  // Takes the unscaled time, so slow motion does not delay the skip keys.
  if (inputEvents_) inputEvents_->update(dt);
  Vehicle* cameraVehicle = getScreenVehicle(0);
  // Uses the weight left by the previous frame; updateCameras() moves it later in this one. All
  // steps of the simulation below use this scaled value, while the cameras take dt.
  gameStep_ = slowMotionFactor(SloMo::preset(), slowMotionWeight_) * dt;
  bool paused = camera::ZeroCamera::isActive() || idleCount() > 0;
  if (NodeFadeRegistry::exists()) NodeFadeRegistry::get()->clearNear();
  // Emptied at the start of the frame, so markers added from here on are the ones drawn.
  if (hud::MinimapImport::exists()) hud::MinimapImport::get()->clearMarkers();
  // The sound engine is told of changes only, which is why the last state is kept in paused_ and,
  // below, in finished_.
  if (paused != paused_) setSoundParameter("idle", paused);
  paused_ = paused;
  bool finished = !paused && forceScreenBlur_;
  if (finished != finished_) setSoundParameter("finished", finished);
  finished_ = finished;
  if (ScreenFader::exists()) ScreenFader::get()->update(gameStep_);
  // Runs before the split into paused and unpaused, so vibration is also updated while the game is
  // paused.
  forEachVehicle([&](ports::Vehicles& vehicles, Vehicle* vehicle) {
    if (vehicles.isActive(vehicle)) vehicles.updateVibration(vehicle, gameStep_);
  });
  if (paused)
    runPaused(cameraVehicle);
  else
    runUnpaused(dt, cameraVehicle);
  if (network) network->update(dt);
  // Calls that were put off are dispatched here, after the simulation, so they do not change the
  // level in the middle of a step. The cast skips a group of that name with another type.
  if (net::rpc::Manager* manager = net::rpc::Manager::instance())
    if (auto* deferred = dynamic_cast<net::rpc::groups::DeferredDirectCall*>(manager->findGroup(kDeferredGroup)))
      deferred->dispatchPending();
  // Real time again: trophy messages keep their pace in slow motion and during a pause.
  trophies_.update(dt, trophyMovie_.get());
}

// Keeps the picture and the sound alive while the simulation stands still: no physics step is
// taken and no vehicle is updated.
void Level::runPaused(Vehicle* cameraVehicle) {
  if (ports::WorldSystems* world = ports::worldSystems()) world->setVolumeCheckerActive(false);
  ports::Vehicles* vehicles = ports::vehicles();
  // The zero camera is moved to the vehicle on screen 0, so it starts from there.
  if (cameraVehicle && vehicles && camera::ZeroCamera::exists())
    camera::ZeroCamera::get()->camera.setPosition(vehicles->position(cameraVehicle));
  forEachVehicle([](ports::Vehicles& all, Vehicle* vehicle) {
    if (all.isLocalPlayer(vehicle)) all.onPause(vehicle);
  });
  if (gfx::Camera* game = gameCamera()) {
    // The game camera is both source and target here. With the zero camera active it is copied
    // onto itself and does not change.
    getScreenCamera(0, *game);
    if (PhysicsWorld* physics = PhysicsWorld::get()) {
      physics->showCamera(*game, kGameCameraName);
      // No step came before it in this frame; the work that follows a step is still done.
      physics->postStep();
    }
  }
  if (game_sound::SoundManager::exists()) game_sound::SoundManager::get()->setBulletTime(0);
}

// Runs one frame of the simulation. The order carries data forward: controllers feed the physics,
// the environment and the vehicles read its results, the cameras follow the moved vehicles, and
// the sound listener follows the cameras.
void Level::runUnpaused(float dt, Vehicle* cameraVehicle) {
  float step = gameStep_;
  if (ports::Water* water = ports::water()) water->updateRings();
  ports::WorldSystems* world = ports::worldSystems();
  // Grows with the scaled step, so what render() animates by this time slows with the game and
  // stops in a pause.
  environmentTime_ += kEnvironmentTimeRate * step;
  if (gfx::MaterialSystem::exists()) gfx::MaterialSystem::get()->advanceTime(step);
  if (NodeFadeRegistry::exists()) NodeFadeRegistry::get()->update(step);
  if (world) world->setVolumeCheckerActive(environment_ != nullptr);
  if (environment_) environment_->update(step);
  forEachVehicle([&](ports::Vehicles& vehicles, Vehicle* vehicle) {
    // Before the physics step, so the step already acts on this frame's input.
    if (vehicles.isActive(vehicle)) vehicles.updateController(vehicle, step);
  });
  if (PhysicsWorld* physics = PhysicsWorld::get()) physics->step(step);
  if (gs::GameStatImporter::exists())
    gs::GameStatImporter::get()->update(ports::sessionMode() != ports::kNoNetworkGame ? networkStep_ : step, false);
  if (BreakOffPartsSystem* parts = BreakOffPartsSystem::get()) parts->update(step);
  if (environment_) {
    // The props are brought up to date after the step, then those near the camera are collected
    // for fading; update() emptied that collection at the start of the frame.
    environment_->postPhysics(step);
    if (NodeFadeRegistry::exists()) environment_->collectNearCamera(*NodeFadeRegistry::get());
  }
  forEachVehicle([&](ports::Vehicles& vehicles, Vehicle* vehicle) { vehicles.update(vehicle, step); });
  // Takes the real dt, so cameras and the slow motion's own timing are not slowed by the slow
  // motion.
  updateCameras(dt, cameraVehicle);
  if (gfx::Camera* game = gameCamera()) {
    getScreenCamera(0, *game);
    if (PhysicsWorld* physics = PhysicsWorld::get()) physics->showCamera(*game, kGameCameraName);
  }
  // Follows updateCameras(), so the sound gets the weight just computed.
  if (game_sound::SoundManager::exists()) game_sound::SoundManager::get()->setBulletTime(slowMotionWeight_);
  if (vfx::EffectsHolderManager::exists()) vfx::EffectsHolderManager::get()->update(step);
  if (RenderSettings::exists()) RenderSettings::get()->update(step);
  if (ports::LevelEffects* effects = ports::levelEffects()) effects->updateSparks(step);
  math::Vector4 listener{0, 0, 0, 0};
  // Writes screen 0's camera position into listener, from which the ambient distances are measured
  // next.
  placeListener(listener);
  ambient_.update(environment_, &listener, 1, step);
}

// Moves the cameras. On a split screen the vehicles' own cameras are updated and nothing else
// happens: no flight and no slow motion. In single view either the flight or the vehicle's camera
// moves, and then the slow motion advances.
void Level::updateCameras(float dt, Vehicle* cameraVehicle) {
  ports::Vehicles* vehicles = ports::vehicles();
  if (gameMode_.currentMode == GameMode::kSplitScreen) {
    forEachVehicle([&](ports::Vehicles& all, Vehicle* vehicle) {
      if (all.hasCamera(vehicle)) all.updateCamera(vehicle, dt);
    });
    return;
  }
  if (!cameraVehicle || !vehicles) return;
  // Cleared each frame and set again below while the flight goes on, so the view returns to the
  // vehicle as soon as the flight ends.
  gameMode_.cameraOverride = false;
  gfx::Camera* game = gameCamera();
  if (!animCamera_.active() || !game) {
    vehicles->updateCamera(cameraVehicle, dt);
  } else if (skipCameraEvent_ && skipCameraEvent_->isActive()) {
    // A skipped flight ends as a finished one does, with its aspect restored and the race started,
    // but the vehicle's camera is restarted rather than started.
    animCamera_.stop(*game);
    startRace();
    vehicles->restartCamera(cameraVehicle);
  } else {
    bool finished = animCamera_.advance(dt, *game);
    // advance() clears the active state when the last clip ends. That frame sets no override, so
    // it already shows the vehicle's camera.
    if (animCamera_.active()) {
      setCameraOverride(*game);
    } else if (finished) {
      startRace();
      vehicles->startCamera(cameraVehicle);
    }
  }
  const SloMoData* preset = SloMo::preset();
  if (!preset) return;
  // The same trigger drives the weight and the trails. The new weight affects blur and sound in
  // this frame and the game's step in the next.
  bool trigger = slowMotionTrigger(preset, slowMotionTime_, vehicles, cameraVehicle);
  advanceSlowMotion(*preset, trigger, dt, slowMotionWeight_, slowMotionTime_);
  if (ports::LevelEffects* effects = ports::levelEffects())
    effects->updateTrails(gameStep_, trigger, vehicles->renderInstance(cameraVehicle));
}

// Places the sound listener at the camera and returns screen 0's camera position. The position is
// written before the listener is looked up, so the ambient sounds get it even without one.
void Level::placeListener(math::Vector4& screen0Position) {
  gfx::Camera camera;
  getScreenCamera(0, camera);
  screen0Position = camera.position;
  sound::SoundListener* listener = sound::getListener();
  if (!listener) return;
  const std::uint32_t screens = gameMode_.currentMode == GameMode::kSplitScreen ? 2 : 1;
  for (std::uint32_t screen = 0; screen < screens; ++screen) {
    gfx::Camera& view = screen == 0 ? camera : (gameCamera() ? *gameCamera() : camera);
    getScreenCamera(screen, view);
    const math::Matrix44& axes = view.cameraToWorld;
    const float position[3] = {view.position.x, view.position.y, view.position.z};
    // Reported as standing still, so a cut from one camera to another does not count as movement.
    const float velocity[3] = {0, 0, 0};
    // A camera looks down its negative third axis, hence the signs; the second axis points up.
    const float forward[3] = {-axes.m[2][0], -axes.m[2][1], -axes.m[2][2]};
    const float up[3] = {axes.m[1][0], axes.m[1][1], axes.m[1][2]};
    listener->setAttributes(position, velocity, forward, up);
  }
}

// Starts the flight before the race, or the race itself when a split screen, a missing flight or a
// missing game camera rules the flight out.
void Level::playAnimCamera() {
  if (PhysicsWorld* physics = PhysicsWorld::get()) {
    // Lets the world settle for kSettleTime in one step before the first picture is taken.
    physics->recollideAll();
    physics->step(kSettleTime);
  }
  gfx::Camera* game = gameCamera();
  if (gameMode_.currentMode == GameMode::kSplitScreen || !animCamera_.exists() || !game) {
    startRace();
    return;
  }
  animCamera_.start(*game);
  // Set at once, so a frame drawn before the next camera update already shows the flight's first
  // pose.
  setCameraOverride(*game);
}

// Puts the cars in their starting state and announces the start. It is reached when the flight
// ends, when it is skipped, or directly when there is none.
void Level::startRace() {
  forEachVehicle([](ports::Vehicles& vehicles, Vehicle* vehicle) {
    if (vehicles.isActive(vehicle)) vehicles.resetPhysicsState(vehicle);
  });
  math::Random* random = math::Random::global();
  *random = math::Random{};
  // The generator goes back to its default state and gets the processor clock as x, so the values
  // drawn differ from one race to the next.
  random->x = static_cast<std::uint32_t>(std::clock());
  forEachVehicle([&](ports::Vehicles& vehicles, Vehicle* vehicle) {
    // Locally driven cars get exactly kStartBoost. Others get a random share of the spread on top:
    // the factor is 1 / 2^32, so a generator value of 2^31 adds half of it.
    float boost = kStartBoost;
    if (!vehicles.isLocalPlayer(vehicle))
      boost += kStartBoostSpread * (static_cast<float>(math::Random::next(random)) * 2.3283064e-10f);
    vehicles.setBoostLevel(vehicle, boost);
  });
  Vehicle* vehicle = getScreenVehicle(0);
  if (orn::GameEventManager::exists()) orn::GameEventManager::get()->onAnimCameraFinished(vehicle);
  ports::Network* network = ports::network();
  ports::Vehicles* vehicles = ports::vehicles();
  // Sent in network games only. The player is found by the name on screen 0's vehicle, so without
  // that vehicle nothing is sent.
  if (network && vehicles && vehicle && ports::sessionMode() != ports::kNoNetworkGame)
    network->sendAnimCameraFinished(network->findPlayerIdByName(vehicles->playerName(vehicle)));
}

void Level::showTrophyUnlocking(std::int32_t award, const char* text) { trophies_.show(award, text); }

void Level::renderTrophiesHud() {
  ports::Movie* movie = trophyMovie_.get();
  if (!movie) return;
  movie->render();
  // The movie's drawing is flushed at once, so it does not wait for a later HUD flush.
  if (ports::Movies* movies = ports::movies()) movies->flushHud();
}

// Keeps a copy, cut to the buffer's size; null clears the name. The last byte is set by hand
// because strncpy leaves a cut name without a terminator.
void Level::selectPlayerVehicle(const char* name) {
  std::strncpy(selectedVehicleName_, name ? name : "", sizeof(selectedVehicleName_) - 1);
  selectedVehicleName_[sizeof(selectedVehicleName_) - 1] = '\0';
}

namespace {

constexpr char kGraphicsSection[] = "RHW";

// A setting that cannot be read counts as 0, so it compares as changed against any other value.
std::int32_t readGraphicsSetting(const char* name) {
  std::int32_t value = 0;
  return vels::getIntOption(kGraphicsSection, name, &value) ? value : 0;
}

// The group and the option are added first, so the write finds an entry even when the setting is
// stored for the first time.
void writeGraphicsSetting(const char* name, std::int32_t value) {
  vels::addOptionGroup(kGraphicsSection);
  vels::addIntOption(kGraphicsSection, name);
  vels::writeIntOption(kGraphicsSection, name, value);
}

}  // namespace

// Stores the chosen graphics options and switches the display mode when one of its inputs has
// changed. Resolution, vsync, antialiasing and shadows count for that; textures, water,
// postprocessing and aspect are only stored.
void Level::updateGraphicSettings(std::uint32_t resolution, std::int32_t shadows, std::int32_t textures,
                                  std::int32_t postprocess, std::int32_t water, std::int32_t aspect,
                                  std::int32_t antialiasing, std::int32_t vsync) {
  std::uint32_t width = 0, height = 0;
  displayModeSize(resolution, width, height);
  // The old values must be read before the first write, or the comparison would find no change.
  std::int32_t oldAntialiasing = readGraphicsSetting("AntialiasingQuality");
  std::int32_t oldVsync = readGraphicsSetting("VsyncQuality");
  std::int32_t oldWidth = readGraphicsSetting("XResolution");
  std::int32_t oldHeight = readGraphicsSetting("YResolution");
  std::int32_t oldShadows = readGraphicsSetting("ShadowsQuality");
  // Written before the mode is applied, so code that reads these options during the switch finds
  // the new values.
  writeGraphicsSetting("AntialiasingQuality", antialiasing);
  writeGraphicsSetting("VsyncQuality", vsync);
  writeGraphicsSetting("ShadowsQuality", shadows);
  bool changed = static_cast<std::int32_t>(width) != oldWidth || static_cast<std::int32_t>(height) != oldHeight ||
                 vsync != oldVsync || antialiasing != oldAntialiasing || shadows != oldShadows;
  if (changed)
    if (ports::FrameRenderer* renderer = ports::frameRenderer())
      renderer->applyDisplayMode(width, height, vsync ? 0 : 1, antialiasing);  // immediate without vsync
  writeGraphicsSetting("Resolution", static_cast<std::int32_t>(resolution));
  writeGraphicsSetting("XResolution", static_cast<std::int32_t>(width));
  writeGraphicsSetting("YResolution", static_cast<std::int32_t>(height));
  writeGraphicsSetting("ShadowsQuality", shadows);
  writeGraphicsSetting("WaterQuality", water);
  writeGraphicsSetting("PostprocessQuality", postprocess);
  writeGraphicsSetting("Aspect", aspect);
  writeGraphicsSetting("TexturesQuality", textures);
}

namespace {

// Read by every split-screen frame: looked up by name only when the options change.
vels::OptionRef gHorzSplitScreen{nullptr, "HorzSplitScreen"};

}  // namespace

// An option that is missing or cannot be read gives false, as a value of 0 does.
bool isHorzSplitScreen() {
  std::int32_t value = 0;
  return vels::readIntOption(gHorzSplitScreen.get(), &value) && value != 0;
}

// Runs the level's share of a physics substep, with dt the length of that substep. The worlds are
// created before the wiring sets running_, so a substep in between must do nothing.
void Level::physicsSubStep(float dt) {
  if (!running_) return;
  if (environment_) environment_->physicsSubStep(dt);
  forEachVehicle([&](ports::Vehicles& vehicles, Vehicle* vehicle) { vehicles.setControllerValue(vehicle, dt); });
}

// The counterpart that comes before a substep: the environment prepares first, then each vehicle's
// throttle is set.
void Level::prePhysicsSubStep(float dt) {
  if (!running_) return;
  if (environment_) environment_->prePhysicsSubStep(dt);
  forEachVehicle([&](ports::Vehicles& vehicles, Vehicle* vehicle) { vehicles.setThrottle(vehicle, dt); });
}

// The pictogram draws in a workspace that belongs to the level, so this fails until the level
// exists.
bool startPictogram() { return Level::exists() && Pictogram::create(&Level::get()->pictureWorkspace()); }
void stopPictogram() { Pictogram::destroy(); }

bool startBreakOffParts() { return BreakOffPartsSystem::create(); }
void stopBreakOffParts() { BreakOffPartsSystem::destroy(); }

}  // namespace game
