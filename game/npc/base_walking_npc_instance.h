#pragma once

#include <cstdint>

#include "game/environment/environment_object.h"
#include "math/types/vector4.h"
#include "nav/navgrh/navigation_graph.h"
#include "nav/straight_path.h"

namespace anim {
class Clip;
class EventList;
}  // namespace anim
namespace gfx {
struct SceneNode;
}

namespace game::npc {

// What the people and animals of a level share: they stand on the level's
// navigation surface, pick random reachable destinations, walk smoothed paths
// with a turning heading (and a tilt, for those that align to the ground) and
// step with a sound chosen by the surface under their feet. The navigation is
// the loaded level's; without one a character neither stands on it nor walks.
class BaseWalkingNPCInstance : public EnvironmentObject {
 public:
  // The body property whose first 32 bits name the surface under the feet.
  static constexpr const char* kSurfaceTypeProperty = "velValueEditor_objectHasValue_SurfaceType";
  static constexpr const char* kSandStep = "play_sand_step";
  static constexpr const char* kWoodStep = "play_wood_step";
  static constexpr const char* kConcreteStep = "play_concrete_step";
  static constexpr float kFootstepRise = 2.0f;
  static constexpr float kFootstepReach = 100.0f;
  // An event name takes at most this many bytes, terminator included.
  static constexpr std::uint32_t kEventNameBytes = 32;

  BaseWalkingNPCInstance(const EnvironmentEntry* entry, bool shared, bool registerAnimation);
  ~BaseWalkingNPCInstance() override;

  // Every placement ends in placeAt; the facing is the character's own.
  void placeFacing(const math::Vector4& position, const math::Vector4& direction) override;
  // The matrix's fourth row, with w 0.
  void setTransform(const math::Matrix44& matrix) override;
  bool isNpc() const override { return true; }

  // The agent radius of the character.
  virtual float radius() const = 0;
  virtual bool acceptsDestination(const math::Vector4& point);
  // A path longer than the character's diameter.
  virtual bool acceptsPath(const nav::StraightPath& path);
  // On the surface near the point when it can be placed there (w 0), else at
  // the point exactly; the node and the bodies follow.
  virtual void placeAt(const math::Vector4& point);
  virtual bool alignsToGround() const { return false; }
  virtual void playFootstep();

  // Drops the path and finds the polygon under the character; false when
  // none is there.
  bool snapToNavigation();
  // A random destination on a polygon connected to the character's, and the
  // smoothed path to it; false, trying again later, when any step fails.
  bool chooseDestination();
  // chooseDestination n times; true when one succeeded.
  bool tryChooseDestination(std::int32_t n);
  // To the path's point at the walked distance, turning the direction toward
  // the move by blend (0 keeps it).
  void walkStep(float blend);
  // The walk states' step: the distance grows by speed x dt; within the path
  // the character steps to it, past its end it stops (snapToNavigation). False
  // without a path or once stopped.
  bool walkAlongPath(float speed, float dt, float blend);
  // The root node from the position, the heading and (aligned characters only) the pitch.
  void updateNodeTransform();
  // A random convex combination of the polygon's corners; false without navigation.
  bool randomPointInPolygon(std::int32_t polygon, math::Vector4* out) const;
  // A route between the points on their polygons for the character's
  // radius class, laid onto the polygons; false without one.
  bool planPath(const math::Vector4& from, std::int32_t fromPolygon, const math::Vector4& to, std::int32_t toPolygon,
                nav::StraightPath* path);
  // The heading turned toward the direction (its height ignored) by at most
  // rotationSpeed x dt degrees, the shorter way; the node follows.
  void turnToward(const math::Vector4& direction, float rotationSpeed, float dt);
  // The first node of that name in the object's instance; null when none.
  gfx::SceneNode* findNode(const char* name) const;

  // The polygon a draw of 0 to 32767 selects among count: count - 1 only for 32767.
  static std::int32_t targetPolygon(std::int32_t draw, std::int32_t count);
  // The corners weighted by draws of 0 to 32767, one a corner; all draws 0
  // give the first corner.
  static void combineCorners(const nav::navgrh::PolygonVertices& corners, const std::int32_t* draws,
                             math::Vector4* out);

  // Lists of point events for a clip, the last at its duration - lead; null
  // when memory runs out, and the clip then plays without events. The list
  // is the caller's, to hand to the clip's event owner.
  static anim::EventList* makeClipEventList(const anim::Clip& clip, const char* name, float lead);
  static anim::EventList* makeClipEventList(float time1, const char* name1, const char* name2, const anim::Clip& clip,
                                            float lead);
  static anim::EventList* makeClipEventList(float time1, const char* name1, float time2, const char* name2,
                                            const char* name3, const anim::Clip& clip, float lead);

  const math::Vector4& position() const { return position_; }
  const math::Vector4& direction() const { return direction_; }
  void setDirection(const math::Vector4& direction) { direction_ = direction; }
  float pitch() const { return pitch_; }
  // The caller advances it by speed x dt and decides the arrival.
  float distance() const { return distance_; }
  void setDistance(float distance) { distance_ = distance; }
  const nav::StraightPath& path() const { return path_; }
  bool placed() const { return placed_; }
  bool hasPath() const { return hasPath_; }
  std::int32_t polygon() const { return polygon_; }

 protected:
  math::Vector4 position_ = {0, 0, 0, 0};
  math::Vector4 direction_ = {1, 0, 0, 0};
  float pitch_ = 0;
  float distance_ = 0;
  nav::StraightPath path_;
  bool placed_ = false;
  bool hasPath_ = false;
  std::int32_t polygon_ = -1;
};

}  // namespace game::npc
