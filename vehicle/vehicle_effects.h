#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <memory>

#include "game/level/mesh_layout.h"
#include "game/ports/static_shadows.h"
#include "gfx/scene/dynamic_object.h"
#include "gfx/scene/render_item.h"
#include "math/types/vector4.h"

namespace vfx {
class EffectsHolder;
}
namespace platform::physics {
class RigidBody;
class CollisionObject;
}  // namespace platform::physics

namespace game {

// Surface types of the level's collision materials, as the effect tables
// use them: bit (1 << type) of a row's mask.
namespace surface {
constexpr int kNone = -1;
constexpr int kAsphalt = 2;
constexpr int kSand = 3;
constexpr int kGrass = 4;
constexpr int kMetal = 5;
constexpr int kWetSand = 6;
constexpr int kWater = 7;
constexpr int kWood = 8;
constexpr int kStone = 9;
constexpr std::uint32_t kHardMask = 0x304;
constexpr std::uint32_t kSkidHardMask = 0x324;
constexpr std::uint32_t kSandMask = 0x8;
constexpr std::uint32_t kGrassMask = 0x10;
constexpr std::uint32_t kWetSandMask = 0x40;
constexpr std::uint32_t kWaterMask = 0x80;
}  // namespace surface

// One row of an effect table: its names by wheel (or one name), the
// surface mask and the light flag (1 in shadow, 2 in light, 3 both).
struct EffectRow {
  const char* names[4];
  std::uint32_t mask;
  int flag;
};

// The first row of the table for the type in that light, -1 when none.
int findEffectRow(const EffectRow* rows, int count, int type, bool shadow);

// The light byte of the grid at (x, z), bilinear between the cells'
// centres and held at the grid's edge cells; 255 where the grid's own
// sampling falls outside it.
float bilinearStaticShadow(const ports::StaticShadowGrid& grid, float x, float z);

// One piece of a tyre trace: the two edge points across the wheel, its
// colour (ARGB), the contact point it was laid at, whether it is drawn, and
// whether it joins the segment before it.
struct TraceSegment {
  math::Vector4 left;
  math::Vector4 right;
  math::Vector4 reference;
  std::uint32_t colour;
  bool visible;
  bool joined;
};

// A wheel's ring of trace segments: the oldest goes when the ring is full.
// The storage is made once, with the strip.
class TraceStrip {
 public:
  static constexpr int kSegments = 300;
  // A new segment once an edge point moved this far (squared, m²) from the last one's.
  static constexpr float kSpacingSquared = 0.3f;

  TraceStrip() : segments_(kSegments) {}

  // Appends a segment when the strip is open and an edge moved the spacing
  // (or always when it was ended); true when one was added.
  bool lay(const math::Vector4& left, const math::Vector4& right, const math::Vector4& reference,
           std::uint32_t colour, bool visible);
  // Appends without the spacing test.
  void append(const math::Vector4& left, const math::Vector4& right, const math::Vector4& reference,
              std::uint32_t colour, bool visible);
  // The next segment starts a new strip.
  void end() { open_ = false; }
  void clear();

  bool open() const { return open_; }
  int count() const { return count_; }
  // The i-th segment, the oldest first.
  const TraceSegment& at(int i) const;
  const TraceSegment& newest() const { return at(count_ - 1); }
  std::uint64_t laid() const { return laid_; }
  // Grows with every change of the segments (laying and clearing).
  std::uint64_t changes() const { return changes_; }
  // The ring's storage, for tests that it never moves.
  const TraceSegment* storage() const { return segments_.data(); }

 private:
  std::vector<TraceSegment> segments_;
  int next_ = 0;
  int count_ = 0;
  bool open_ = false;
  std::uint64_t laid_ = 0;
  std::uint64_t changes_ = 0;
};

// Below this light under the car its effects take their shadow rows.
inline constexpr float kShadowLight = 0.7f;
// A held effect keeps emitting this long (s) after the last frame that drove
// it, so that it fades once nothing refreshes it.
inline constexpr float kHeldEffectTime = 0.1f;

// What the surface effects, damage and drawing of one car keep.
struct VehicleEffects {
  static constexpr int kWheels = 4;
  static constexpr int kDustRows = 8;
  static constexpr int kSkidRows = 6;
  static constexpr int kLightFrames = 8;

  // Held effects, made on first use and persistent, so that only the
  // manager's sweeps free them: seen at another sweep count they are gone.
  std::uint64_t heldSweeps = 0;
  // Held per-wheel effects, made on first use.
  vfx::EffectsHolder* dust[kDustRows][kWheels] = {};
  vfx::EffectsHolder* skid[kSkidRows][kWheels] = {};
  vfx::EffectsHolder* damage = nullptr;
  vfx::EffectsHolder* virus[2] = {};
  vfx::EffectsHolder* airTrail = nullptr;

  int damageLevel = 0;
  // Below 0 while not counting.
  float explosionCountdown = -1.0f;
  float dirt = 0.0f;

  // The light under the car and the last frames' values.
  float lightLevel = 1.0f;
  float lightHistory[kLightFrames] = {1, 1, 1, 1, 1, 1, 1, 1};
  int lightNext = 0;
  float averagedLight = 1.0f;
  // Per mesh, the last dirt and light handed over; below 0 before any.
  float handedDirt[2] = {-1.0f, -1.0f};
  float handedLight[2] = {-1.0f, -1.0f};
  float targetAlpha = 1.0f;

  // Grass under the car's middle and under each wheel.
  float grassCentre = 0.0f;
  float grassWheel[kWheels] = {};
  // Surface types of the wheels in the last update, -1 for none.
  int wheelType[kWheels] = {-1, -1, -1, -1};

  // Collision dust gathered in the contact callbacks until the frame.
  math::Vector4 dustPointSum = {0, 0, 0, 0};
  int dustPoints = 0;
  float dustImpulseSum = 0.0f;
  int dustType = -1;

  // Sand traces and (the local player's) skid marks, per wheel.
  TraceStrip traces[kWheels];
  TraceStrip skids[kWheels];

  // How one set of strips is drawn: a clone of the level's "wheelTrace"
  // material with the car's values, and one triangle list of every wheel's
  // joined segments in world space, rewritten when a strip changed. Made
  // once, at the first frame the level has the mesh.
  struct TraceDraw {
    gfx::Material* material = nullptr;
    std::unique_ptr<gfx::DynamicObject> geometry;
    gfx::RenderItem item;
    // What the geometry was last written from; 0 before any.
    std::uint64_t written = 0;
  };
  enum TraceSet : int { kSandTraces = 0, kSkidMarks = 1, kTraceSets = 2 };
  TraceDraw traceDraw[kTraceSets];
  // The mesh and material the clones were made from, and whether its item
  // lies in the first two lists (else the separate ones).
  const LevelMesh* traceMesh = nullptr;
  const gfx::Material* traceSource = nullptr;
  bool traceInGroup = false;

  // Per mesh, what is drawn of each render node: its item as it is, and
  // again with the glass overlay material (for ghosts and the infected look)
  // while the car has both overlays.
  struct DrawItem {
    RenderNode* node;
    std::uint32_t layer;
    gfx::RenderItem body;
    gfx::RenderItem overlay;
  };
  std::vector<DrawItem> items[2];
  bool itemsBuilt[2] = {};

  // The items of the current frame's draw: drawn and with which set.
  enum Drawn : int { kNotDrawn = 0, kBody = 1, kInfected = 2, kGhost = 3 };
  int drawn = kNotDrawn;

  // Drops the held effects when the manager swept since they were made.
  void forgetSweptHolders();
};

}  // namespace game
