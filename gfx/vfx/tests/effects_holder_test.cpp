/*
 * Tests the life of effect holders as the manager drives it: records are looked up by name,
 * holders are made on the nodes found, updated in fixed steps, and then idle, resume or disappear.
 * Particle, sound and animation holders are each checked through the state they leave in their
 * systems, emitter or state machine. Most control passes through the manager's update, and its
 * active and idle counts show where a holder ended up. The fixture owns the records and nodes,
 * which have to outlive the holders made from them.
 */
#include <gtest/gtest.h>

#include "gfx/effects/node_name_index.h"
#include "gfx/particle/particle_system.h"
#include "gfx/scene/scene_node.h"
#include "anim/clip/clip.h"
#include "anim/ext/sequences.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "gfx/vfx/animation_effects_holder.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "gfx/vfx/particle_effects_holder.h"
#include "gfx/vfx/sound_effects_holder.h"
#include "gfx/vfx/tests/holder_fixture.h"
#include "sound/sound_engine.h"
#include "sound/system.h"
#include "core/mem/allocation.h"

namespace vfx {
namespace {

constexpr float kStep = 1.0f / 30.0f;

// The manager over quiet particles and the silent sound device, and an
// owner with the nodes "Exhaust" (twice) and "Roof".
class EffectsHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sound system comes first, then its engine, then the manager whose sound holders use
    // them.
    ASSERT_TRUE(sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice));
    ASSERT_NE(sound::SoundEngine::create(600), nullptr);
    ASSERT_TRUE(EffectsHolderManager::create(vfxtest::quietParticles()));
    values_[0] = &exhaust_[0], values_[1] = &exhaust_[1], values_[2] = &roof_;
    index_.valueCount = 3;
    index_.values = values_;
    index_.entryCount = 2;
    index_.entries = entries_;
  }
  void TearDown() override {
    // The manager goes first because destroying a sound holder releases its emitter, which needs
    // the engine still there.
    EffectsHolderManager::destroy();
    if (sound::isEngineCreated()) sound::destroyEngine();
    sound::destroySystem();
  }
  EffectsHolderManager& manager() { return *EffectsHolderManager::get(); }
  void run(float seconds) {
    // Takes whole steps, so the simulated time can run past the request by up to one step.
    for (float t = 0; t < seconds; t += kStep) manager().update(kStep);
  }

  vfxtest::Records records_;
  gfx::SceneNode exhaust_[2], roof_;
  gfx::SceneNode* values_[3];
  // Each entry gives a name, its first index in values_ and a count: "Exhaust" covers 0 and 1,
  // "Roof" covers 2.
  gfx::NodeNameEntry entries_[2] = {{"Exhaust", 0, 2}, {"Roof", 2, 1}};
  gfx::NodeNameIndex index_;
};

TEST_F(EffectsHolderTest, RecordsAreFoundByNameLetterCaseAside) {
  EffectsHolderData* nitro = records_.record("Car_Nitro", {"Exhaust"});
  manager().addRecord(records_.record("Car_Boost", {"Roof"}));
  manager().addRecord(nitro);
  EXPECT_EQ(manager().findData("car_nitro"), nitro);
  EXPECT_EQ(manager().findData("CAR_NITRO"), nitro);
  // A prefix is no match, and a null name finds nothing rather than failing.
  EXPECT_EQ(manager().findData("Car_Nitr"), nullptr);
  EXPECT_EQ(manager().findData(nullptr), nullptr);
  EXPECT_EQ(manager().createEffectsByName(&index_, "Unknown", false, nullptr), nullptr);
}

TEST_F(EffectsHolderTest, OneHolderPerAttachmentNodeFound) {
  manager().addRecord(records_.record("Car_Nitro", {"Exhaust", "Wing", "Roof"}, {records_.particles(2)}));
  EffectsHolderResults made;
  EffectsHolder* first = manager().createEffectsByName(&index_, "Car_Nitro", false, &made);
  ASSERT_EQ(made.size(), 2u);  // the first "Exhaust" and "Roof"; no "Wing"
  EXPECT_EQ(first, made[0]);
  EXPECT_EQ(static_cast<ParticleEffectsHolder*>(made[0])->node.parent, &exhaust_[0]);
  EXPECT_EQ(static_cast<ParticleEffectsHolder*>(made[1])->node.parent, &roof_);
  EXPECT_EQ(manager().activeHolders.count(), 2u);
  // The one record again yields two holders, taking the count from 2 to 4. Without a node index
  // none are added, so it stays at 4.
  manager().createAllEffects(&index_, nullptr);
  EXPECT_EQ(manager().activeHolders.count(), 4u);
  manager().createAllEffects(nullptr, nullptr);
  EXPECT_EQ(manager().activeHolders.count(), 4u);
}

TEST_F(EffectsHolderTest, ACyclicParticleHolderIdlesAndResumes) {
  auto* holder = static_cast<ParticleEffectsHolder*>(
      manager().createEffect(&roof_, nullptr, records_.record("Smoke", {}, {records_.particles(2)}), false));
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->persistent);
  ASSERT_NE(holder->systems[0], nullptr);
  holder->kill();  // stops emission, no longer persistent
  EXPECT_FALSE(holder->persistent);
  // Whether a finished holder idles or is deleted depends on this flag. It is set again because
  // kill() cleared it and the test needs the idle path.
  holder->persistent = true;  // kept, as an owner that restarts it would
  run(1.0f);
  EXPECT_TRUE(holder->idle);
  EXPECT_EQ(manager().idleHolders.count(), 1u);
  EXPECT_EQ(manager().activeHolders.count(), 0u);
  // Resuming moves the holder back to the active list and restarts its particle systems, as the
  // last check shows.
  holder->resume();
  EXPECT_FALSE(holder->idle);
  EXPECT_TRUE(holder->playing);
  EXPECT_EQ(manager().activeHolders.count(), 1u);
  EXPECT_FALSE(holder->systems[0]->isFinished());
}

TEST_F(EffectsHolderTest, APlayOnceParticleHolderIsDeletedWhenItsSystemsFinish) {
  // Mixing play modes 2 and 0 gives a holder that is not persistent, although the first item alone
  // would give a persistent one.
  auto* record = records_.record("Spark", {}, {records_.particles(2), records_.particles(0)});
  EffectsHolder* holder = manager().createEffect(&roof_, nullptr, record, false);
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->persistent);
  // The first system would go on emitting, and the holder is deleted only when its systems have
  // finished.
  static_cast<ParticleEffectsHolder*>(holder)->systems[0]->stopEmission();
  run(2.0f);
  EXPECT_EQ(manager().activeHolders.count(), 0u);
  EXPECT_EQ(manager().idleHolders.count(), 0u);
  EXPECT_EQ(manager().particles()->systemCount(), 0u);
}

TEST_F(EffectsHolderTest, AKillTimerKillsOnceCountedBelowZero) {
  auto* holder = static_cast<ParticleEffectsHolder*>(
      manager().createEffect(&roof_, nullptr, records_.record("Smoke", {}, {records_.particles(2)}), false));
  holder->killTimer = 0.5f;
  int updates = 0;
  // The cap ends the loop if the timer never fires, so a failure shows as a wrong count and not as
  // a hang.
  while (holder->persistent && updates < 100) {
    manager().update(0.1f);
    ++updates;
  }
  // 0.5, 0.4, ... 0.0 and -0.1 are counted down; the next update kills.
  EXPECT_EQ(updates, 7);
  // The timer is parked after firing, so later updates do not kill the holder again.
  EXPECT_EQ(holder->killTimer, EffectsHolder::kStopped);
}

TEST_F(EffectsHolderTest, PlayWithRateSetsTheControlledSystemsAndDividesByTheDuration) {
  auto* holder = static_cast<ParticleEffectsHolder*>(
      manager().createEffect(&roof_, nullptr, records_.record("Nitro", {}, {records_.particles(2)}), true));
  ASSERT_NE(holder->systems[0], nullptr);
  EXPECT_TRUE(holder->systems[0]->rateControlled);
  holder->playWithRate(0.5f, 2.0f);
  EXPECT_EQ(holder->systems[0]->ratePosition, 0.5f);
  // The rate is stored divided by the duration: 0.5 / 2 = 0.25.
  EXPECT_EQ(holder->rate, 0.25f);
  EXPECT_EQ(holder->lifetime, 2.0f);
  // Each product becomes the new rate, so the second update multiplies the first one's 0.5 and not
  // the original 0.25. The lifetime is counted down after it has been used.
  manager().update(0.5f);  // remaining lifetime 2 x 0.25
  EXPECT_EQ(holder->systems[0]->ratePosition, 0.5f);
  manager().update(0.5f);  // then 1.5 x 0.5
  EXPECT_FLOAT_EQ(holder->rate, 0.75f);
  EXPECT_FLOAT_EQ(holder->systems[0]->ratePosition, 0.75f);
}

TEST_F(EffectsHolderTest, ASoundHolderGivesTheEmitterItsNodesVelocity) {
  // The holder keeps this node's address and reads it on update, so no update may run after the
  // test's scope ends.
  gfx::SceneNode car;
  auto* holder = static_cast<SoundEffectsHolder*>(
      manager().createEffect(&car, nullptr, records_.record("Car_Horn", {}), false));
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->persistent);
  ASSERT_GE(holder->emitter.id(), 0);
  const sound::engine::Emitter& e = sound::SoundEngine::instance()->emitter(holder->emitter.id());
  math::Matrix44 at = car.local;
  at.m[3][0] = 3;
  car.setLocalMatrix(at);
  // The holder reads the world matrix, so changing the local one alone would not move the emitter.
  car.updateWorldMatrix();
  manager().update(0.5f);
  EXPECT_EQ(e.position[0], 3.0f);
  // The node moved from 0 to 3 in half a second: 3 x (1 / 0.5) = 6.
  EXPECT_EQ(e.velocity[0], 6.0f);
  // The node has not moved either, so an unguarded division would multiply 0 by infinity and give
  // NaN.
  manager().update(0.0f);  // no time: no velocity, never 1 / 0
  EXPECT_EQ(e.velocity[0], 0.0f);

  // With no node to follow, update() leaves the position at its initial zero and runs only the
  // timers.
  auto* still = static_cast<SoundEffectsHolder*>(
      manager().createEffect(nullptr, nullptr, records_.record("Ambient", {}), false));
  manager().update(0.5f);
  EXPECT_EQ(still->position.x, 0.0f);
}

// A two-state animation with one node, "Flame", carrying the group's effect.
struct Animation {
  // The members point at one another by address, so an Animation must stay where it was built. The
  // clips come from member initialisers, which have run before this body takes their pointers.
  Animation() {
    values[0] = &flame;
    index = {1, values, 1, entries};
    flame.attachTo(&root, true);
    sequenceEntry.name = const_cast<char*>("Flame");
    sequenceEntry.node = &flame;
    sequence.entries = &sequenceEntry;
    sequence.count = 1;
    // The array order is the playing order: "ignite" first, then "burn".
    stateItems[0] = {const_cast<char*>("ignite"), ignite.get()};
    stateItems[1] = {const_cast<char*>("burn"), burn.get()};
    states = {stateItems, 2};
    data = {&root, &index, &states, nullptr, &sequence};
  }
  std::unique_ptr<anim::ClipUniform> ignite{new anim::ClipUniform(0.5f, 0, 0, -1, 2, 1.0f)};
  std::unique_ptr<anim::ClipUniform> burn{new anim::ClipUniform(0.5f, 0, 0, -1, 2, 1.0f)};
  gfx::SceneNode root, flame;
  gfx::SceneNode* values[1];
  gfx::NodeNameEntry entries[1] = {{"Flame", 0, 1}};
  gfx::NodeNameIndex index;
  anim::ext::SceneNodeSequence::Entry sequenceEntry;
  anim::ext::SceneNodeSequence sequence;
  EffectsHolderAnimationState stateItems[2];
  EffectsHolderStateList states;
  EffectsHolderAnimationData data;
};

TEST_F(EffectsHolderTest, AnAnimationPlaysItsStatesInOrderCarriesItsChildrenThenIdles) {
  Animation animation;
  EffectsHolderData* flames = records_.record("Boost_Flames", {"Flame"}, {records_.particles(2)}, "boostFx");
  // The animation hangs on the group's record, not on the one created by name. The holder reaches
  // it through its child group, whose name matches "boostFx" letter case aside.
  flames->animationData = &animation.data;
  manager().addRecord(flames);
  manager().addRecord(records_.record("Boost_Initiation", {"Roof"}, {}, nullptr, "BOOSTFX"));
  auto* holder = static_cast<AnimationEffectsHolder*>(manager().createEffectsByName(&index_, "Boost_Initiation", false, nullptr));
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->active);
  EXPECT_TRUE(holder->persistent);
  // The animation's own root is hung under the node that was found, so its nodes move with "Roof".
  EXPECT_EQ(animation.root.parent, &roof_);
  ASSERT_EQ(holder->children.count(), 1u);
  auto* child = static_cast<ParticleEffectsHolder*>(holder->children.head());
  // The child was resolved against the animation's index, not the owner's, and so sits on the
  // animated "Flame" node.
  EXPECT_EQ(child->node.parent, &animation.flame);
  const anim::StateMachineNode* machine = holder->network->stateMachines().head();
  EXPECT_STREQ(machine->currentState()->name(), "ignite");
  // Long enough for the first state to end and hand over to the second.
  run(0.8f);
  EXPECT_STREQ(machine->currentState()->name(), "burn");
  holder->play(0.2f);  // the children's emission stops with the lifetime
  run(1.5f);
  // Idling clears playing but not active, so active alone does not tell whether a holder is in the
  // active list.
  EXPECT_TRUE(holder->active);
  EXPECT_FALSE(holder->playing);
  EXPECT_TRUE(holder->idle);
  EXPECT_EQ(manager().idleHolders.count(), 1u);
  manager().removeAll();  // before the animation's nodes go
  EXPECT_EQ(animation.root.parent, nullptr);
}

// The group is found but its record carries no animation data. A holder is still returned, though
// inactive, and the next update takes it off the active list.
TEST_F(EffectsHolderTest, AnAnimationWhoseGroupHasNoAnimationStartsNothing) {
  manager().addRecord(records_.record("Boost_Flames", {"Flame"}, {records_.particles(2)}, "boostFx"));
  manager().addRecord(records_.record("Boost_Initiation", {"Roof"}, {}, nullptr, "boostFx"));
  EffectsHolder* holder = manager().createEffectsByName(&index_, "Boost_Initiation", false, nullptr);
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->active);
  manager().update(kStep);
  EXPECT_EQ(manager().activeHolders.count(), 0u);
}

}  // namespace
}  // namespace vfx
