/*
 * Makes a seated person start up when a car comes near and calm down when it has gone, together
 * with the chair, a separate object. postPhysics keeps a small state of its own that watches the
 * cars and asks the network for just two transitions, into fear and out of it. The network runs
 * the steps between by itself on the end events of its clips. Either way of placing the person
 * moves the chair too and starts again from calm.
 */
#include "game/npc/sitting_npc.h"

#include <cmath>

#include "anim/clip/clip.h"
#include "anim/network/state_machine_node.h"
#include "game/environment/environment_importer.h"
#include "game/environment/scene_instance.h"
#include "game/npc/base_walking_npc_instance.h"
#include "game/npc/npc_animation.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"

namespace game::npc {

namespace {

math::Vector4 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

}  // namespace

SittingNPC::SittingNPC(const PeopleEIData* record, const EnvironmentEntry* entry)
    : EnvironmentObject(entry, false, true), record_(record) {
  const float mix = record->animationMixTime;
  StateMachineBuilder b(*this, mix);
  auto ending = [&](const char* state, const char* clip, const char* event) {
    // The event list is computed from the clip, so a missing clip gets a state without one.
    const anim::Clip* c = b.clip(clip);
    return b.addClip(state, c, true, c ? BaseWalkingNPCInstance::makeClipEventList(*c, event, mix) : nullptr);
  };
  anim::State* idle = b.addClip("idle", b.clip("sit_idle"), true, nullptr);
  anim::State* fearedTo = ending("fearedTo", "sitStart", "fearedToFinished");
  anim::State* fearedRotate = ending("fearedRotate", "sitRotate", "fearedRotateFinished");
  anim::State* fearedIdle = b.addClip("fearedIdle", b.clip("sit"), true, nullptr);
  anim::State* fearedFrom = ending("fearedFrom", "sitEnd", "fearedFromFinished");
  // The two resting states are left only on request, while the three passing ones move on at their
  // own end event. The full round is idle, fearedTo, fearedRotate, fearedIdle, fearedFrom, idle.
  b.request(idle, fearedTo);
  b.request(fearedIdle, fearedFrom);
  b.onEvent(fearedTo, fearedRotate, "fearedToFinished");
  b.onEvent(fearedRotate, fearedIdle, "fearedRotateFinished");
  b.onEvent(fearedFrom, idle, "fearedFromFinished");
  setNetwork(b.finish());
  // Kept as a handle and looked up at each use, so every use must allow for a null result.
  chair_ = EnvironmentFactory::createHandleByName(record->chairMeshName);
}

// Deleting null does nothing, so a chair that cannot be found needs no check.
SittingNPC::~SittingNPC() { delete chair(); }

EnvironmentObject* SittingNPC::chair() const { return EnvironmentFactory::find(chair_); }

void SittingNPC::placeFacing(const math::Vector4& point, const math::Vector4& facing) {
  EnvironmentObject::placeFacing(point, facing);
  if (EnvironmentObject* c = chair()) c->placeFacing(point, facing);
  state_ = kCalm;
  // Sets idle outright and requests no transition, so a fright in progress is dropped.
  setState(network(), "idle");
}

void SittingNPC::setTransform(const math::Matrix44& matrix) {
  if (gfx::SceneInstance* scene = instance(); scene && scene->root) {
    scene->root->setLocalMatrix(matrix);
    scene->root->updateWorldMatrix();
  }
  // The pose is worked out after the root has moved and before the bodies are teleported to it.
  animate(kTransformAnimationStep);
  teleportBodies();
  if (EnvironmentObject* c = chair()) c->setTransform(matrix);
  state_ = kCalm;
  setState(network(), "idle");
}

bool SittingNPC::carNear() const {
  ports::Vehicles* vehicles = ports::vehicles();
  gfx::SceneInstance* scene = instance();
  // Without vehicles or a scene no car counts as near, so a calm person stays calm and a scared
  // one calms down.
  if (!vehicles || !scene || !scene->root) return false;
  const math::Vector4 me = translationOf(scene->root->world);
  for (int i = 0; i < vehicles->vehicleCount(); ++i) {
    Vehicle* v = vehicles->vehicleAt(i);
    if (!v) continue;
    gfx::SceneNode* node = vehicles->sceneNode(v);
    // Prefers the car's scene node, which matches the person's own position taken from the scene;
    // the vehicle position is used only without a node.
    const math::Vector4 at = node ? translationOf(node->world) : vehicles->position(v);
    float dx = at.x - me.x, dy = at.y - me.y, dz = at.z - me.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < record_->fearRadius) return true;
  }
  return false;
}

void SittingNPC::postPhysics(float) {
  // While culled the state stands still, so a car that comes and goes in that time is not noticed.
  if (isCulled()) return;
  switch (state_) {
    case kCalm:
      if (carNear()) state_ = kStartled;
      break;
    case kStartled:
      // Asked again each frame until accepted, even if the car has left by then.
      if (transitionTo(network(), "fearedTo")) state_ = kScared;
      break;
    case kScared:
      if (!carNear()) state_ = kCalming;
      break;
    case kCalming:
      // fearedFrom can be reached only from fearedIdle. If the car leaves while sitStart or
      // sitRotate is still playing, he waits here until the network has got there.
      if (transitionTo(network(), "fearedFrom")) state_ = kCalm;
      break;
  }
}

}  // namespace game::npc
