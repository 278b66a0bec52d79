#pragma once

#include <cstdint>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "gfx/scene/scene_node.h"
#include "math/types/field_traits.h"
#include "math/types/vector4_field_traits.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"

// Constraints tie a driven scene node to a target node. They are made in code
// from two nodes, or loaded in the lists of a level mesh, whose tool built
// them with the same constructors; apply() changes only the driven node's
// local matrix. The world matrices of both nodes must be current.
namespace game {

class Constraint {
 public:
  static constexpr const char* kRttiName = "game::Constraint";
  template <typename F>
  static void fields(F& f) {
    f(&Constraint::target, &Constraint::driven);
  }

  Constraint(gfx::SceneNode* target, gfx::SceneNode* driven) : target(target), driven(driven) {}
  explicit Constraint(const datacompile::FieldVisitor&) {}
  Constraint(const Constraint&) = default;
  Constraint& operator=(const Constraint&) = default;
  virtual ~Constraint() = default;
  virtual void apply() = 0;
  // The CRC-32 of the kind's qualified name.
  virtual std::uint32_t typeId() const;
  virtual void compiledDataHook(void*, void*) {}

  gfx::SceneNode* target = nullptr;
  gfx::SceneNode* driven = nullptr;
};

// Keeps the driven node at its offset from the target's position.
class PointConstraint : public Constraint {
 public:
  static constexpr const char* kRttiName = "game::PointConstraint";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Constraint>, &PointConstraint::offset);
  }

  PointConstraint(gfx::SceneNode* target, gfx::SceneNode* driven);
  explicit PointConstraint(const datacompile::FieldVisitor& v) : Constraint(v) {}
  void apply() override;
  std::uint32_t typeId() const override;

  // Driven minus target world position at creation; w not read.
  math::Vector4 offset{};
};

// Keeps the driven node turned towards the target as it was at creation.
class AimConstraint : public Constraint {
 public:
  static constexpr const char* kRttiName = "game::AimConstraint";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Constraint>, &AimConstraint::offset);
  }

  AimConstraint(gfx::SceneNode* target, gfx::SceneNode* driven);
  explicit AimConstraint(const datacompile::FieldVisitor& v) : Constraint(v) {}
  void apply() override;
  std::uint32_t typeId() const override;

  // The driven world matrix at creation times the inverse of its aim frame then.
  math::Matrix44 offset{};
};

// Scales the driven node along its third axis so that it reaches the target.
class StretchConstraint : public Constraint {
 public:
  static constexpr const char* kRttiName = "game::StretchConstraint";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Constraint>, &StretchConstraint::restLength);
  }

  StretchConstraint(gfx::SceneNode* target, gfx::SceneNode* driven);
  explicit StretchConstraint(const datacompile::FieldVisitor& v) : Constraint(v) {}
  void apply() override;
  std::uint32_t typeId() const override;

  // The reach at creation; 0 leaves the node alone.
  float restLength = 0.0f;
};

// The frame at `from`'s position whose third axis looks at `to`, first axis
// up x direction; straight above or below leaves the first row zero.
math::Matrix44 aimFrame(const math::Matrix44& from, const math::Vector4& to);
// The distance to the target along the driven node's normalised third axis.
float stretchReach(const gfx::SceneNode& driven, const gfx::SceneNode& target);

}  // namespace game
