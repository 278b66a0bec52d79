#pragma once

#include <cstdint>

#include "anim/event/fired_events.h"
#include "anim/pose/pose.h"
#include "game/level/mesh_layout.h"

namespace anim {
class Network;
}
namespace gfx {
struct Camera;
struct SceneNode;
}  // namespace gfx

namespace game {

// The camera flight before a race, recorded in the level mesh "anim_camera":
// its clips "camera_0" ... "camera_N-1" played in turn by a state machine,
// each switching on its end event "camera_trans", the last ending the flight
// with "animation_finished". The camera is the mesh's first node.
class AnimCamera {
 public:
  static constexpr const char* kMeshName = "anim_camera";
  static constexpr std::uint32_t kScratchSize = 65536;
  static constexpr std::uint32_t kFiredCapacity = 8;
  static constexpr float kDefaultAspect = 4.0f / 3.0f;
  static constexpr const char* kSwitchEvent = "camera_trans";
  static constexpr const char* kEndEvent = "animation_finished";

  AnimCamera() = default;
  ~AnimCamera() { release(); }
  AnimCamera(const AnimCamera&) = delete;
  AnimCamera& operator=(const AnimCamera&) = delete;

  // After releasing the previous one. Without the mesh, its clips, its
  // nodes or any camera clip there is no start camera.
  void build(const LevelMesh* mesh);
  void release();
  bool exists() const { return mesh_ != nullptr; }
  bool active() const { return active_; }
  float savedAspect() const { return savedAspect_; }

  // Active, the camera's aspect kept, the flight's first pose in the camera.
  void start(gfx::Camera& camera);
  // The flight advanced by dt into the camera; true when it ended in this
  // advance (the camera inactive again with the saved aspect).
  bool advance(float dt, gfx::Camera& camera);
  // Inactive, the saved aspect restored to the camera.
  void stop(gfx::Camera& camera);

 private:
  const LevelMesh* mesh_ = nullptr;
  gfx::SceneNode* cameraNode_ = nullptr;
  void* poseBuffer_ = nullptr;
  void* scratch_ = nullptr;
  anim::Pose pose_;
  anim::FiredEvents fired_{kFiredCapacity};
  anim::Network* network_ = nullptr;
  bool active_ = false;
  float savedAspect_ = kDefaultAspect;
};

// The camera a node's world matrix describes: focal length |row 0| × 0.1,
// apertures |row 1| and |row 2| × 2.54, at row 3 looking down -row 2 with
// row 1 up, with a right-handed perspective of its own.
void cameraFromNodeMatrix(const math::Matrix44& world, gfx::Camera& camera);

}  // namespace game
