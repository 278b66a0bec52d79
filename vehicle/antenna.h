#pragma once

#include <cstdint>
#include <vector>

#include "math/types/matrix44.h"
#include "platform/physics/system.h"

namespace gfx {
struct SceneNode;
}

namespace game {

// The antenna hung on the chassis: a chain of light boxes, one a node of the
// mesh's antenna chain, the first held to the chassis, each next one sprung
// back to its rest turn against the one before. Its tuning travels with the
// car's game data; the bodies drive the antenna nodes.
class Antenna {
 public:
  struct Params {
    static constexpr const char* kRttiName = "game::Antenna::Params";
    template <typename F>
    static void fields(F& f) {
      f(&Params::antennaStrength, &Params::antennaDamping, &Params::antennaCfmAngMul);
    }
    float antennaStrength;
    float antennaDamping;
    float antennaCfmAngMul;
  };

  struct Link {
    // Relative to the chassis.
    math::Matrix44 rest;
    cstl::RefPtr<platform::physics::RigidBody> body;
  };

  // The heaviest link, the first, weighs this times 2 to the chain's length;
  // each next one half as much.
  static constexpr float kLinkMassUnit = 0.01f;
  // The boxes' thickness (half extent across the link) and their share of
  // the link's length.
  static constexpr float kLinkHalfWidth = 0.1f;
  static constexpr float kLinkLengthShare = 0.9f;
  // The physics library's default shell around convex shapes.
  static constexpr float kConvexShell = 0.04f;

  Antenna() = default;
  ~Antenna();
  Antenna(const Antenna&) = delete;
  Antenna& operator=(const Antenna&) = delete;

  // Once: the chain from root down its first children, hung on the chassis
  // and scaled, then put in the main world. False, with nothing built, when
  // already built, without a root or chassis, or when a link has no length.
  bool build(platform::physics::RigidBody* chassis, gfx::SceneNode* root, float scale, const Params& values);
  bool built() const { return system_ != nullptr; }
  // The rest translations, link bodies and every pivot times g.
  void scale(float g);
  // Every link at the chassis placement times its rest.
  void repose(const math::Matrix44& chassis);
  // Every link's velocities to 0.
  void stop();
  // The chain's strength, damping and angular multiplier, in place.
  void setValues(const Params& values);
  void setFilterWord(std::uint32_t word);
  void addToWorld();
  void removeFromWorld();
  bool inWorld() const { return inWorld_; }

  int linkCount() const { return static_cast<int>(links_.size()); }
  const Link& link(int k) const { return links_[static_cast<std::size_t>(k)]; }
  // Ball-and-socket and rotation hold on the chassis first, then the chain's links.
  int constraintCount() const { return static_cast<int>(constraints_.size()); }
  platform::physics::Constraint* constraint(int k) const { return constraints_[static_cast<std::size_t>(k)].get(); }
  // The chain's links only (the first two constraints hold it on the chassis).
  static constexpr int kHoldConstraints = 2;

 private:
  void applyValues();

  std::vector<Link> links_;
  std::vector<cstl::RefPtr<platform::physics::Constraint>> constraints_;
  cstl::RefPtr<platform::physics::System> system_;
  bool inWorld_ = false;
  Params values_ = {};
};

}  // namespace game
