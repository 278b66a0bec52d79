#pragma once

#include <cstdint>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "math/r3d/records.h"
#include "nav/collision_set.h"
#include "nav/r3dv_record.h"
#include "nav/vector.h"

// Things on the walkable area the walking characters must not walk through.
// The graphs tell the two kinds apart by their virtual tables and ask each
// obstacle whether it is active before they use it.
namespace nav {

namespace navgrh {
class NavigationGraph;
}

class Obstacle {
 public:
  static constexpr const char* kRttiName = "nav::Obstacle";
  template <typename F>
  static void fields(F& f) {
    f(&Obstacle::active, &Obstacle::userData);
  }
  // Whatever the file holds, a loaded obstacle starts active.
  static constexpr unsigned kPassBit = 0;
  static void pass(Obstacle* obstacle) { obstacle->active = 1; }

  Obstacle() = default;
  explicit Obstacle(const datacompile::FieldVisitor&) {}
  virtual ~Obstacle() = default;

  virtual bool isActive() const { return active != 0; }
  // Places the obstacle onto the graph's polygons; false when it cannot.
  virtual bool attach(navgrh::NavigationGraph& graph, float tolerance);
  virtual void compiledDataHook(void*, void*) {}
  void setActive(std::uint32_t value) { active = value; }

  std::uint32_t active = 1;
  const char* userData = nullptr;  // the obstacle's name
};

// Stands in the walkable area with an outline a character walks around.
class AvoidableObstacle : public Obstacle {
 public:
  static constexpr const char* kRttiName = "nav::AvoidableObstacle";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Obstacle>, &AvoidableObstacle::height, &AvoidableObstacle::outline,
      &AvoidableObstacle::polygons, &AvoidableObstacle::collisionSet);
  }

  AvoidableObstacle() = default;
  explicit AvoidableObstacle(const datacompile::FieldVisitor& v) : Obstacle(v) {}
  // For a built obstacle: a loaded one is never destroyed.
  ~AvoidableObstacle() override;

  // Makes collisionSet one part around the outline: a plane along each edge
  // and one at each corner, normals pointing away from the obstacle. The set
  // must own its storage (or have none); false when memory runs out.
  bool buildCollisionSet();
  // Lays the outline points onto their polygons (those within half the
  // height + tolerance), gives the unplaced ones the lowest height and
  // rebuilds the collision set; always true.
  bool attach(navgrh::NavigationGraph& graph, float tolerance) override;

  float height = 0;
  Vector<r3dV> outline;  // clockwise seen from above
  Vector<std::int32_t> polygons;  // per outline point, -1 for none
  CollisionSet collisionSet;

 private:
  // Writes the outline's part into the set's existing room.
  void fillCollisionSet();
};

// Stands on the border between two polygons and closes it.
class UnavoidableObstacle : public Obstacle {
 public:
  static constexpr const char* kRttiName = "nav::UnavoidableObstacle";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Obstacle>, &UnavoidableObstacle::radius, &UnavoidableObstacle::position,
      &UnavoidableObstacle::polygon, &UnavoidableObstacle::collisionSet);
  }

  UnavoidableObstacle() = default;
  explicit UnavoidableObstacle(const datacompile::FieldVisitor& v) : Obstacle(v) {}
  ~UnavoidableObstacle() override;

  // Moves onto the closest polygon point within radius + tolerance.
  bool attach(navgrh::NavigationGraph& graph, float tolerance) override;

  float radius = 0;
  r3dV position{};
  std::int32_t polygon = -1;
  CollisionSet collisionSet;  // a wall along the border, facing both ways
};

}  // namespace nav
