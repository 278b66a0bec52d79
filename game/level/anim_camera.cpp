/*
 * Plays a recorded camera flight and turns its animated node into a game camera. build() chains
 * the clips into a state machine and allocates the buffers for evaluating it; start() and
 * advance() then pose the mesh's nodes and read the camera from the first one. The mesh is
 * borrowed and must outlive the flight, while the network and both buffers are owned and freed by
 * release().
 */
#include "game/level/anim_camera.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "anim/event/event.h"
#include "anim/ext/sequences.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"

namespace game {

namespace {

constexpr std::uint32_t kMachineRecords = 10;
constexpr std::uint32_t kMachineQueueBytes = 1024;
constexpr std::uint32_t kMachineEvents = 10;
constexpr unsigned kPlayOnce = 0;
constexpr std::size_t kClipNameCapacity = 32;

constexpr std::align_val_t kBlockAlignment{16};

void* allocateBlock(std::size_t bytes) { return ::operator new(bytes, kBlockAlignment, std::nothrow); }
// Blocks come from the aligned operator new, so they must go back through the delete of the same
// alignment.
void freeBlock(void* block) {
  if (block) ::operator delete(block, kBlockAlignment);
}

float length3(const float* row) { return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]); }

math::Vector4 normalised(const float* row, float sign) {
  float n = length3(row);
  // Written this way round so that a NaN length also gives the zero vector instead of a division.
  if (!(n > 0)) return {0, 0, 0, 0};
  return {sign * row[0] / n, sign * row[1] / n, sign * row[2] / n, 0};
}

}  // namespace

void cameraFromNodeMatrix(const math::Matrix44& world, gfx::Camera& camera) {
  // Row lengths 35 and 1.417 give a focal length of 3.5 and a horizontal aperture of 3.6, so the
  // field of view is 2 × atan(1.8 / 3.5), about 54 degrees.
  float focal = length3(world.m[0]) * 0.1f;
  float horizontal = length3(world.m[1]) * 2.54f;
  float vertical = length3(world.m[2]) * 2.54f;
  // A vertical aperture of 0 would divide by zero; the camera then keeps its aspect.
  if (vertical > 0) camera.setAspect(horizontal / vertical);
  camera.setFov(2.0f * std::atan2(0.5f * horizontal, focal));
  camera.setPosition({world.m[3][0], world.m[3][1], world.m[3][2], 1.0f});
  camera.setDirection(normalised(world.m[2], -1.0f), normalised(world.m[1], 1.0f));
  math::Matrix44 projection;
  math::Matrix44::perspectiveFovRH(projection, 0.0f, 0.0f, 1.0f, camera.fov, camera.aspect, camera.nearPlane,
                                   camera.farPlane);
  camera.setProjectionMatrix(&projection);
}

void AnimCamera::build(const LevelMesh* mesh) {
  release();
  if (!mesh || !mesh->clips || mesh->clips->count == 0) return;
  const anim::ext::SceneNodeSequence* nodes = mesh->nodes;
  if (!nodes || nodes->count == 0) return;
  const std::uint32_t clipCount = mesh->clips->count;
  char name[kClipNameCapacity];
  // Checks that the names run without a gap before anything is allocated. A set of three clips
  // must hold camera_0, camera_1 and camera_2; a clip of another name leaves no flight.
  for (std::uint32_t i = 0; i < clipCount; ++i) {
    std::snprintf(name, sizeof name, "camera_%u", i);
    if (!anim::ClipSet::find(mesh->clips, name)) return;
  }
  auto* machine = new (std::nothrow) anim::StateMachineNode(kMachineRecords, kMachineQueueBytes, kMachineEvents);
  if (!machine) return;
  anim::State* previous = nullptr;
  for (std::uint32_t i = 0; i < clipCount; ++i) {
    std::snprintf(name, sizeof name, "camera_%u", i);
    const anim::Clip* clip = anim::ClipSet::find(mesh->clips, name);
    auto* events = new (std::nothrow) anim::EventList(1);
    // The event sits at the clip's very end, so a clip plays out before the machine moves on.
    anim::TimeSeg end{clip->duration, clip->duration};
    if (events) events->setEvent(0, i + 1 == clipCount ? kEndEvent : kSwitchEvent, &end, 1);
    auto* player = new (std::nothrow) anim::AnimationNode(clip, mesh->nodeMapping, nullptr, 0, kPlayOnce, false,
                                                          nullptr, 0, 1.0f, false, events);
    anim::State* state = player ? machine->addState(name, player) : nullptr;
    if (!state) {
      delete player;
      delete machine;
      return;
    }
    // Links the states in clip order; the last gets no way out and fires the end event instead.
    if (previous) anim::State::addTransition(previous, kSwitchEvent, state, nullptr, 0, 0.0f, false, true, nullptr);
    previous = state;
  }
  pose_.setCounts(nodes->count, 0);
  // The byte size depends on the counts set just before.
  poseBuffer_ = allocateBlock(pose_.byteSize());
  scratch_ = allocateBlock(kScratchSize);
  network_ = new (std::nothrow) anim::Network(machine, nullptr);
  // Once built, the network owns the machine and release() deletes both; when it could not be
  // built, the machine must be deleted here.
  if (!network_) delete machine;
  if (!poseBuffer_ || !scratch_ || !network_) {
    release();
    return;
  }
  pose_.setBuffer(poseBuffer_);
  network_->setState("camera_0");
  cameraNode_ = nodes->entries[0].node;
  // Set last, because exists() and the playing methods take a mesh as proof that everything else
  // was built.
  mesh_ = mesh;
}

void AnimCamera::release() {
  delete network_;
  network_ = nullptr;
  freeBlock(scratch_);
  scratch_ = nullptr;
  freeBlock(poseBuffer_);
  poseBuffer_ = nullptr;
  // The pose keeps its stale layout until the next build lays it out again.
  pose_.setCounts(0, 0);
  mesh_ = nullptr;
  cameraNode_ = nullptr;
  active_ = false;
}

void AnimCamera::start(gfx::Camera& camera) {
  if (!mesh_) return;
  active_ = true;
  // Saved before the first pose, which overwrites the camera's aspect.
  savedAspect_ = camera.aspect;
  advance(0.0f, camera);
}

bool AnimCamera::advance(float dt, gfx::Camera& camera) {
  if (!mesh_ || !active_) return false;
  network_->advance(dt);
  fired_.clear();
  network_->evaluate(pose_, fired_, scratch_, kScratchSize);
  anim::ext::applyPose(*mesh_->nodes, pose_);
  // The pose changes the nodes' local transforms; the camera node's world matrix is current only
  // after this.
  if (mesh_->root) mesh_->root->updateWorldMatrix();
  if (cameraNode_) cameraFromNodeMatrix(cameraNode_->world, camera);
  // Read before the events are cleared. stop() comes after the last pose, so the saved aspect wins
  // over the flight's.
  bool finished = fired_.contains(kEndEvent);
  fired_.clear();
  if (finished) stop(camera);
  return finished;
}

void AnimCamera::stop(gfx::Camera& camera) {
  active_ = false;
  camera.setAspect(savedAspect_);
}

}  // namespace game
