/*
 * Sets up and takes down the physics worlds of a level. createLevelWorlds builds the layer filter,
 * hands it to the main world, and adds the border and, in a network game, the second world.
 * releaseLevelWorlds undoes this in reverse, starting with the listener.
 */
#include "game/physics/level_physics.h"

#include "app/gprj/application_base.h"
#include "app/vels/options.h"
#include "game/physics/broad_phase_border.h"
#include "game/physics/physics_world.h"
#include "game/ports/network.h"

namespace game::physics {

namespace pp = platform::physics;

namespace {

constexpr float kNetWorldStepTime = 0.3f;

// Each layer and the layers it does not collide with; 1 and 3 are kept
// apart in network games only.
struct DisabledPairs {
  int layer;
  int others[7];
  // The used length of others. Unlisted entries are filled with 0, so a loop past count would also
  // switch off collisions with layer 0: the row for layer 1 holds 6 and then six zeros.
  int count;
};
// Row 9 lists 9 itself, which keeps two bodies of that layer apart; the other rows do not name
// their own layer.
constexpr DisabledPairs kDisabledPairs[] = {
    {1, {6}, 1},
    {7, {1, 9, 6, 8}, 4},
    {9, {1, 9, 3, 4, 5, 6}, 6},
    {10, {1, 4, 5, 6, 7, 8, 9}, 7},
    {11, {6, 2}, 2},
};

}  // namespace

bool isHavokMultithreaded() {
  std::int32_t value = 1;
  vels::getIntOption(nullptr, "HavokMultithreaded", &value);
  return value != 0;
}

pp::WorldCinfo levelWorldCinfo() {
  pp::WorldCinfo cinfo;
  cinfo.gravity = {0, -9.8f, 0, 0};
  cinfo.collisionTolerance = 0.05f;
  cinfo.simulationType = isHavokMultithreaded() ? pp::kSimulationMultithreaded : pp::kSimulationContinuous;
  cinfo.broadPhaseBorderBehaviour = pp::kBorderFixEntity;
  cinfo.broadPhaseHalfExtent = 2500.0f;
  cinfo.solverIterations = 4;
  cinfo.solverTau = 0.6f;
  cinfo.solverDamping = 1.0f;
  return cinfo;
}

cstl::RefPtr<pp::GroupFilter> createLevelFilter() {
  cstl::RefPtr<pp::GroupFilter> filter = pp::GroupFilter::create();
  if (!filter) return filter;
  if (ports::sessionMode() != ports::kNoNetworkGame) filter->disableCollisionsBetween(1, 3);
  for (const DisabledPairs& pairs : kDisabledPairs)
    for (int i = 0; i < pairs.count; ++i) filter->disableCollisionsBetween(pairs.layer, pairs.others[i]);
  return filter;
}

void createLevelWorlds(PhysicsWorld& physics, GamePhysInteractionObject* listener,
                       pp::BreakOffPartsListener* breakOffListener) {
  cstl::RefPtr<pp::GroupFilter> filter = createLevelFilter();
  physics.createWorld(levelWorldCinfo(), filter.get(), breakOffListener);
  pp::World* world = physics.world();
  // createWorld returns nothing, so the pointer is the test; without a world the listener is not
  // set either.
  if (!world) return;
  world->setBroadPhaseBorder(pp::create<BroadPhaseBorder>(*world).get());
  if (ports::sessionMode() != ports::kNoNetworkGame) {
    // Has to follow createWorld, since the second world copies the main world's record and shares
    // its filter.
    physics.createNetWorld();
    physics.setNetWorldStepTime(kNetWorldStepTime);
  }
  physics.setStepListener(listener);
}

void releaseLevelWorlds(PhysicsWorld& physics) {
  // The PhysicsWorld can live on after its worlds are released, so it must not keep a pointer to
  // the level's listener.
  physics.setStepListener(nullptr);
  physics.releaseNetWorld();
  physics.releaseWorld();
}

}  // namespace game::physics
