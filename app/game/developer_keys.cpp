/*
 * Works at two points of the frame: the timer call refreshes the statistics and reads the key
 * events, and the end-of-frame call draws the debug shapes with the level's camera. The two
 * statistics are given the addresses of two floats in the same object, so the timer writes those
 * floats before the manager samples them. startDeveloperKeys makes the debug helper before the
 * keys and stopDeveloperKeys takes them down in the opposite order. Outside developer mode nothing
 * is made and the start still counts as a success.
 */
#include "app/game/developer_keys.h"

#include "app/gprj/config_flags.h"
#include "core/mem/allocation.h"
#include "core/stats/stat_manager.h"
#include "game/level/level.h"
#include "game/physics/physics_world.h"
#include "gfx/debug/helper.h"
#include "gfx/ornd/screen_draw.h"
#include "gfx/scene/camera.h"
#include "input/inp/device.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"

namespace game {

namespace {

constexpr std::int32_t kEvents = 16;
constexpr float kPress = 0.4f;
constexpr float kRelease = 0.15f;

void renderDebugShapes(void* camera) { debug::Helper::get()->render(*static_cast<const gfx::Camera*>(camera)); }

}  // namespace

DeveloperKeys::DeveloperKeys()
    : ornp::HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), ornp::HDL_END_FRAME(ornp::getEndFrameCollection()) {
  if (stats::StatManager* manager = stats::StatManager::get()) {
    manager->bindKeys(inp::kKeyboard, kStatsToggleKey, kStatsResetKey);
    manager->addStat(&frameTime_, kStatsTable);
    manager->addStat(&frameRate_, kStatsTable);
  }
  group_ = new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_GROUP(inp::InputSystem::getDeviceManager(), kEvents);
  // A failed allocation costs only the debug lines key; the statistics registered above go on
  // working.
  if (!group_) return;
  inp::EVENT_KEY* press = nullptr;
  inp::EVENT_KEY::create(group_, &press, inp::kKeyboard, kDebugLinesKey, kPress, kRelease);
  if (press)
    debugLines_ = inp::keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool()))
                                            inp::EVENT_SINGLE_FRONT(group_, press));
}

DeveloperKeys::~DeveloperKeys() {
  // The statistics are members of this object, so the manager has to let go of them before they
  // are destroyed.
  if (stats::StatManager* manager = stats::StatManager::get()) {
    manager->removeStat(&frameTime_);
    manager->removeStat(&frameRate_);
  }
  // The group deletes its events.
  mem::deleteFromPool(group_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

void DeveloperKeys::OnTimer(float step) {
  frameMilliseconds_ = step * 1000.0f;
  // A zero step gives a rate of 0 instead of a division by zero; a step of 0.02 gives 20 ms and 50
  // frames per second.
  framesPerSecond_ = step > 0 ? 1.0f / step : 0.0f;
  if (stats::StatManager* manager = stats::StatManager::get()) {
    manager->update(step);
    manager->sampleAll();
    manager->afterFrameAll();
  }
  if (!group_) return;
  // The events are brought up to date before debugLines_ is asked, so a key press acts in the same
  // timer call.
  group_->update(step);
  if (debugLines_ && debugLines_->isActive())
    if (PhysicsWorld* physics = PhysicsWorld::get()) physics->setVisualDebugger(!physics->visualDebugger());
}

void DeveloperKeys::OnEndFrame() {
  if (!debug::Helper::exists() || !Level::exists()) return;
  gfx::Camera camera;
  Level::get()->getScreenCamera(0, camera);
  ornd::drawOverFrame(&renderDebugShapes, &camera);
}

bool startDeveloperKeys() {
  if (!gprj::developerMode()) return true;
  return debug::Helper::create() && DeveloperKeys::create();
}

void stopDeveloperKeys() {
  DeveloperKeys::destroy();
  debug::Helper::destroy();
}

}  // namespace game
