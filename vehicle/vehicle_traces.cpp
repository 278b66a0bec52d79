// The tracks a car leaves: a white trace across each wheel in sand and wet
// sand, and the local player's dark skid marks after the kit's tyre marks,
// each in a ring of segments made once.
#include <algorithm>
#include <cmath>

#include "game/environment/environment_object.h"
#include "game/level/mesh_import.h"
#include "game/physics/conversions.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_item_list.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_effects.h"
#include "vehicle/vehicle_vectors.h"

namespace game {

namespace pp = platform::physics;

namespace {

constexpr std::uint32_t kTraceColour = 0xFFFFFFFFu;
constexpr std::uint32_t kSkidRgb = 0x141414u;
// Each wheel's strip lies this much higher than the one before.
constexpr float kLiftStep = 0.01f;

bool moved(const math::Vector4& a, const math::Vector4& b) {
  math::Vector4 d = sub(a, b);
  return dot3(d, d) >= TraceStrip::kSpacingSquared;
}

bool isHard(int type) { return type == 2 || type == 5 || type == 8 || type == 9; }

constexpr char kTraceMesh[] = "wheelTrace";
// The values of the traces' and the skid marks' materials: a sand trace is
// only the tyre's relief, a skid mark only its dark rubber.
struct TraceLook {
  float diffuseFactor, bumpFactor, shininess;
};
constexpr TraceLook kTraceLooks[VehicleEffects::kTraceSets] = {{0.0f, 1.0f, 20.0f}, {1.0f, 0.0f, 20.0f}};
constexpr const char* kTextureParams[2] = {"diffuse_texture", "bump_texture"};

// One corner of a strip: world position, ARGB colour, across (u) and along (v).
struct TraceVertex {
  float x, y, z;
  std::uint32_t colour;
  float u, v;
};
// Two triangles between each joined pair of segments.
constexpr std::uint32_t kQuadVertices = 6;
constexpr std::uint32_t kTraceVertices = VehicleEffects::kWheels * (TraceStrip::kSegments - 1) * kQuadVertices;

// The first item of the mesh and the list it lies in.
const RenderNode* firstItemOf(const LevelMesh& mesh, std::uint32_t* layer) {
  for (std::uint32_t l = 0; l < LevelMesh::kLayerCount; ++l)
    for (std::uint32_t i = 0; mesh.layers[l].nodes && i < mesh.layers[l].count; ++i)
      if (const RenderNode& node = mesh.layers[l].nodes[i]; node.item && node.item->material) {
        *layer = l;
        return &node;
      }
  return nullptr;
}

// Every strip's joined, visible pairs as quads; the count of vertices written.
// The texture runs once along each segment, to and fro, so that it never
// needs coordinates that grow with the strip.
std::uint32_t writeStrips(const TraceStrip (&strips)[VehicleEffects::kWheels], TraceVertex* out) {
  std::uint32_t n = 0;
  auto put = [&](const math::Vector4& p, std::uint32_t colour, float u, float v) {
    out[n++] = {p.x, p.y, p.z, colour, u, v};
  };
  for (const TraceStrip& strip : strips) {
    std::uint64_t first = strip.laid() - static_cast<std::uint64_t>(strip.count());
    for (int i = 1; i < strip.count(); ++i) {
      const TraceSegment& a = strip.at(i - 1);
      const TraceSegment& b = strip.at(i);
      if (!b.joined || !a.visible || !b.visible) continue;
      float va = static_cast<float>((first + static_cast<std::uint64_t>(i - 1)) & 1u), vb = 1.0f - va;
      put(a.left, a.colour, 0, va);
      put(a.right, a.colour, 1, va);
      put(b.left, b.colour, 0, vb);
      put(a.right, a.colour, 1, va);
      put(b.right, b.colour, 1, vb);
      put(b.left, b.colour, 0, vb);
    }
  }
  return n;
}

// What the strips' geometry was made from: it only grows, with every
// segment laid and every clearing; 0 stands for none.
std::uint64_t stateOf(const TraceStrip (&strips)[VehicleEffects::kWheels]) {
  std::uint64_t state = 1;
  for (const TraceStrip& strip : strips) state += strip.changes();
  return state;
}

}  // namespace

bool TraceStrip::lay(const math::Vector4& left, const math::Vector4& right, const math::Vector4& reference,
                     std::uint32_t colour, bool visible) {
  if (open_ && count_ > 0) {
    const TraceSegment& last = newest();
    if (!moved(left, last.left) && !moved(right, last.right)) return false;
  }
  append(left, right, reference, colour, visible);
  return true;
}

void TraceStrip::append(const math::Vector4& left, const math::Vector4& right, const math::Vector4& reference,
                        std::uint32_t colour, bool visible) {
  segments_[static_cast<std::size_t>(next_)] = {left, right, reference, colour, visible, open_ && count_ > 0};
  next_ = (next_ + 1) % kSegments;
  if (count_ < kSegments) ++count_;
  open_ = true;
  ++laid_;
  ++changes_;
}

void TraceStrip::clear() {
  next_ = 0;
  count_ = 0;
  open_ = false;
  ++changes_;
}

const TraceSegment& TraceStrip::at(int i) const {
  int first = (next_ - count_ + kSegments) % kSegments;
  return segments_[static_cast<std::size_t>((first + i) % kSegments)];
}

void Vehicle::updateWheelTraces() {
  VehicleEffects& fx = *effects_;
  const pp::VehicleInstance& car = kit();
  float half = 0.5f * data_->wheelTraceWidth * data_->scale;
  bool local = isLocalPlayer();
  for (int i = 0; i < std::min(car.wheelCount(), VehicleEffects::kWheels); ++i) {
    int type = fx.wheelType[i];
    TraceStrip& trace = fx.traces[i];
    if ((type == 3 || type == 6) && car.isWheelOnGround(i)) {
      math::Vector4 at = physics::toVector4(car.wheel(i).contactPoint);
      // Across the wheel as it heads, level with the ground.
      math::Vector4 axle = physics::toVector4(car.wheelTransform(i).axis[0]);
      axle.y = 0;
      if (length3(axle) > 0) math::normalize3(axle, axle);
      float lift = static_cast<float>(i + 1) * kLiftStep;
      math::Vector4 left = {at.x + axle.x * half, at.y + lift, at.z + axle.z * half, 0};
      math::Vector4 right = {at.x - axle.x * half, at.y + lift, at.z - axle.z * half, 0};
      trace.lay(left, right, at, kTraceColour, true);
    } else {
      trace.end();
    }

    if (!local) continue;
    TraceStrip& skid = fx.skids[i];
    int n = car.tyreMarks.pointCount(i);
    if (n <= 0) continue;
    const pp::TyremarkPoint& p = car.tyreMarks.point(i, n - 1);
    math::Vector4 left = physics::toVector4(p.left), right = physics::toVector4(p.right);
    if (skid.count() > 0) {
      const TraceSegment& last = skid.newest();
      if (last.left.x == left.x && last.left.y == left.y && last.left.z == left.z && last.right.x == right.x &&
          last.right.y == right.y && last.right.z == right.z)
        continue;
    }
    auto alpha = static_cast<std::uint32_t>(std::clamp(p.strength, 0.0f, 255.0f));
    math::Vector4 middle = {(left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f, (left.z + right.z) * 0.5f, 0};
    skid.append(left, right, middle, alpha << 24 | kSkidRgb, isHard(type));
    // The kit ends a strip with a point of no strength.
    if (p.strength <= 0) skid.end();
  }
}

void Vehicle::releaseWheelTraces() {
  VehicleEffects& fx = *effects_;
  for (VehicleEffects::TraceDraw& draw : fx.traceDraw) {
    gfx::Material::destroy(draw.material, nullptr);
    draw.material = nullptr;
    draw.geometry.reset();
    draw.item = gfx::RenderItem();
    draw.written = 0;
  }
  fx.traceMesh = nullptr;
  fx.traceSource = nullptr;
}

void Vehicle::renderWheelTraces(const EnvironmentBuckets& buckets) {
  VehicleEffects& fx = *effects_;
  // Looked up every frame: the clones must not outlive the mesh whose shader they use.
  const LevelMesh* mesh = MeshImport::exists() ? MeshImport::get()->findMesh(kTraceMesh) : nullptr;
  std::uint32_t layer = 0;
  const RenderNode* source = mesh ? firstItemOf(*mesh, &layer) : nullptr;
  const gfx::Material* sourceMaterial = source ? source->item->material : nullptr;
  if (mesh != fx.traceMesh || sourceMaterial != fx.traceSource) {
    releaseWheelTraces();
    if (!source) return;
    fx.traceMesh = mesh;
    fx.traceSource = sourceMaterial;
    fx.traceInGroup = layer < 2;
    gfx::geo::VertexLayout vertex;
    vertex.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3);
    vertex.addAttribute(gfx::geo::kSemanticColor, 0, gfx::geo::kTypeColor);
    vertex.addAttribute(gfx::geo::kSemanticTexCoord, 0, gfx::geo::kTypeFloat2);
    for (int set = 0; set < VehicleEffects::kTraceSets; ++set) {
      VehicleEffects::TraceDraw& draw = fx.traceDraw[set];
      draw.material = gfx::Material::clone(source->item->material, nullptr);
      if (!draw.material) continue;
      for (int t = 0; t < 2; ++t)
        if (const VehicleTexData* texture = data_->textures[t]; texture && !texture->texture.isEmpty())
          draw.material->setTextureRef(draw.material->getParamIndex(kTextureParams[t]), texture->texture);
      const TraceLook& look = kTraceLooks[set];
      draw.material->setFloatArray(draw.material->getParamIndex("diffuseFactor"), &look.diffuseFactor, 1);
      draw.material->setFloatArray(draw.material->getParamIndex("bumpFactor"), &look.bumpFactor, 1);
      draw.material->setFloatArray(draw.material->getParamIndex("shininess"), &look.shininess, 1);
      // Over the ground from both sides, blended by the colour's alpha.
      draw.material->setPassState(0, gfx::Material::kCullWord, 0);
      draw.material->setPassState(0, gfx::Material::kDepthWord, EnvironmentObject::kDepthState);
      draw.material->setPassState(0, gfx::Material::kBlendWord, EnvironmentObject::kBlendedBlendState);
      draw.geometry = std::make_unique<gfx::DynamicObject>(kTraceVertices * sizeof(TraceVertex),
                                                           gfx::DynamicObject::kTriangleList,
                                                           gfx::DynamicObject::kDoubleBuffered);
      draw.geometry->setVertexLayout(vertex);
      draw.item = gfx::RenderItem(source->owner ? source->owner : source->item->node, draw.geometry.get(),
                                  draw.material);
    }
  }

  gfx::RenderItemList* list = (fx.traceInGroup ? buckets.groups[0] : buckets.separate)[1];
  for (int set = 0; set < VehicleEffects::kTraceSets; ++set) {
    VehicleEffects::TraceDraw& draw = fx.traceDraw[set];
    if (!draw.material || !draw.geometry) continue;
    const TraceStrip(&wheels)[VehicleEffects::kWheels] = set == VehicleEffects::kSandTraces ? fx.traces : fx.skids;
    std::uint64_t state = stateOf(wheels);
    if (state != draw.written) {
      auto* vertices = static_cast<TraceVertex*>(draw.geometry->lock(true));
      // The device is lost or refused the buffers: nothing this frame.
      if (!vertices) continue;
      draw.geometry->unlock(writeStrips(wheels, vertices));
      draw.written = state;
    }
    if (list && draw.geometry->getVertexCount() > 0) list->add(&draw.item);
  }
}

}  // namespace game
