/*
 * Keeps the grass of one loaded section: takes in its two images, bends tufts under a push, lets
 * them recover with time and draws them. Loading runs through OnDataImport, attach and makeRecord;
 * detach undoes what they built. The images stay in the section's memory, and each prototype's
 * renderRecord points at the draws made here. trample and recover write the bends and strengths in
 * tufts_, which is indexed like the grid's decals, and buildInstances copies them into the
 * containers that renderPass draws. Trampling, recovery and drawing do nothing until both images
 * are attached and the grid has at least one tuft.
 */
#include "game/rubbish_grass/grass_importer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "fs/streams/file_bin_reader.h"
#include "game/rubbish_grass/decal_math.h"
#include "gfx/geo/instance_container.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/material/material.h"
#include "gfx/scene/camera.h"
#include "math/frustum/frustum.h"

DATACOMPILE_REGISTER(game::rubbish_grass::DecalsVoxels);
DATACOMPILE_REGISTER(game::rubbish_grass::GrassParameters);

namespace game {

namespace {

using namespace rubbish_grass;
using detail::Vec3;

constexpr char kLogChannel[] = "game";
// The square of 3 units: a cell whose centre is nearer than that is sorted tuft by tuft.
constexpr float kNearCellDistance2 = 9.0f;
constexpr float kMinCellSize = 1e-5f;
// A tuft weaker than this counts as upright, so the next push sets its bend afresh.
constexpr float kMinStrength = 1e-5f;
// Pass one fills container 2, pass two container 1.
constexpr std::uint32_t kSetOfPass[2] = {1, 0};
// Alpha test on at reference 220, depth function 1.
constexpr std::uint32_t kAlphaTestOn = 0x100, kAlphaReference = 220, kDepthFunction = 1u << 8;

// The first index of the cells a coordinate range touches and the last,
// clamped in float before the conversion.
void cellRange(float low, float high, float size, std::uint32_t count, std::int32_t* first, std::int32_t* last) {
  *first = *last = 0;
  // For a size this small, or NaN, both ends stay 0, so the caller still visits cell 0 on that
  // axis.
  if (!(size > kMinCellSize)) return;
  // count must not be 0, or the unsigned subtraction wraps; trample checks the counts before it
  // calls.
  const float top = static_cast<float>(count - 1);
  // Converting a float outside the integer's range is undefined, hence the clamp first; NaN fails
  // the test and becomes 0. With low 5, high 9, size 4 and count 8 the range runs from floor(1.25)
  // = 1 to ceil(2.25) = 3.
  auto clamp = [top](float v) { return v >= 0.0f ? std::min(v, top) : 0.0f; };
  *first = static_cast<std::int32_t>(clamp(std::floor(low / size)));
  *last = static_cast<std::int32_t>(clamp(std::ceil(high / size)));
}

// The alpha-tested copy of a prototype's material: no blending, alpha test
// at 220, depth function 1.
gfx::Material* alphaTestedCopy(gfx::Material* material) {
  gfx::Material* copy = gfx::Material::clone(material, nullptr);
  if (!copy) return nullptr;
  using W = gfx::Material::PassWord;
  copy->setPassState(0, W::kBlendWord, copy->getPassState(0, W::kBlendWord) & ~1u);
  // The low byte gives way to the reference and bit 8 turns the test on; the higher bits keep the
  // prototype's settings.
  copy->setPassState(0, W::kAlphaTestWord,
                     (copy->getPassState(0, W::kAlphaTestWord) & ~0xffu) | kAlphaTestOn | kAlphaReference);
  // The other way round from the alpha word: the low byte is kept and all bits above it are
  // replaced.
  copy->setPassState(0, W::kDepthWord, (copy->getPassState(0, W::kDepthWord) & 0xffu) | kDepthFunction);
  return copy;
}

}  // namespace

GrassImporter::GrassImporter() : HDL_IMPORT(kTypeName), HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {
  // Four float4 attributes, 64 bytes together, which must match the order and size of the arrays
  // in Instance.
  for (std::uint8_t usage = 1; usage <= 4; ++usage)
    layout_.addAttribute(gfx::geo::kSemanticTexCoord, usage, gfx::geo::kTypeFloat4);
}

GrassImporter::~GrassImporter() { detach(); }

bool GrassImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                 fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) return false;
  if (grid_) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a second Grass section is refused while one is loaded");
    return false;
  }
  auto* parameters = sbf2::loadDatacompileData<GrassParameters>(loader, data, reader, reference);
  if (!parameters) return false;
  auto* grid = sbf2::loadDatacompileData<DecalsVoxels>(loader, data, reader, reference);
  if (!grid || !attach(parameters, grid)) {
    releaseSection(data, reader);
    sbf2::setReferenceRootOf(loader, reference, nullptr);
    return false;
  }
  // Set only once attach has succeeded, so OnRelease ignores the data of a refused section.
  section_ = data;
  return true;
}

void GrassImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                              std::uint32_t reference) {
  if (!section_ || data != section_) return;
  // The render records hang on the grid image, so they must go before the image is unloaded.
  detach();
  releaseSection(data, reader);
  sbf2::setReferenceRootOf(loader, reference, nullptr);
}

void GrassImporter::releaseSection(void* data, fs::FILE_BIN_READER* reader) {
  section_ = nullptr;
  // Both images go back to their stored form, so the section can load again;
  // a second image that never loaded is still in it.
  reader->Seek(0, fs::FS_SEEK_SET);
  if (sbf2::unloadDatacompileData(data, reader)) sbf2::unloadDatacompileData(data, reader);
}

bool GrassImporter::attach(GrassParameters* parameters, DecalsVoxels* grid) {
  detach();
  grid_ = grid;
  parameters_ = parameters;
  for (std::uint32_t i = 0; i < grid->decals.prototypeCount; ++i) {
    DecalPrototype& p = grid->decals.prototypes[i];
    // Cleared first, because a prototype without decals gets no record and the drawing code takes
    // null to mean that there is nothing to draw.
    p.renderRecord = nullptr;
    if (p.decalCount > 0 && !makeRecord(p)) {
      vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the grass is refused: no memory for its instance containers");
      detach();
      return false;
    }
  }
  // One state per decal and one time per cell, so the image's own indices address them; the sort
  // list has room for each decal once.
  tufts_.assign(grid->decals.decalCount, TuftState{});
  cellTimes_.assign(grid->cellCount, 0.0f);
  sortList_.assign(grid->decals.decalCount, SortEntry{});
  sortCount_ = 0;
  time_ = 0.0f;
  // Zero counters make the first renderPass of each view and pass fill its containers before it
  // draws them.
  std::memset(rebuilds_, 0, sizeof rebuilds_);
  resetState();
  return true;
}

bool GrassImporter::makeRecord(DecalPrototype& prototype) {
  // A prototype the data left without a mesh or material draws nothing.
  if (!prototype.proto || !prototype.material) return true;
  auto* record = new (MEM_NEW_IN(mem::getSystemDefaultPool())) Record();
  if (!record) return false;
  // Hung on the prototype before it is filled, so that when a later step fails, the detach in
  // attach finds the half-built record and frees it.
  prototype.renderRecord = record;
  // Each view has its own draws, since two cameras can see different tufts; each container has
  // room for all the prototype's decals.
  for (View& v : record->views) {
    v.alphaTested = alphaTestedCopy(prototype.material);
    if (!v.alphaTested || !v.draws[0].create(prototype.proto, prototype.material, prototype.decalCount, layout_) ||
        !v.draws[1].create(prototype.proto, v.alphaTested, prototype.decalCount, layout_))
      return false;
  }
  return true;
}

void GrassImporter::detach() {
  if (grid_) {
    for (std::uint32_t i = 0; i < grid_->decals.prototypeCount; ++i) {
      DecalPrototype& p = grid_->decals.prototypes[i];
      auto* record = static_cast<Record*>(p.renderRecord);
      if (!record) continue;
      // The draws go before the alpha-tested material that the second of them was created with.
      for (View& v : record->views) {
        for (InstancedDraw& d : v.draws) d.destroy();
        gfx::Material::destroy(v.alphaTested, nullptr);
      }
      mem::deleteFromPool(record, mem::getSystemDefaultPool(), mem::ownCodeAddress());
      p.renderRecord = nullptr;
    }
  }
  grid_ = nullptr;
  parameters_ = nullptr;
  // Swapping with an empty vector gives the memory back, which clear would not do.
  std::vector<TuftState>().swap(tufts_);
  std::vector<float>().swap(cellTimes_);
  std::vector<SortEntry>().swap(sortList_);
  sortCount_ = 0;
}

void GrassImporter::OnTimer(float step) {
  if (!ready()) return;
  time_ += step;
  recover();
}

void GrassImporter::resetState() {
  std::fill(tufts_.begin(), tufts_.end(), TuftState{});
  std::fill(cellTimes_.begin(), cellTimes_.end(), 0.0f);
}

// Weight 0 leaves only the push away from the point, so the direction has no effect.
float GrassImporter::trample(const math::Vector4& point, float radius) { return trample(point, radius, {}, 0.0f); }

float GrassImporter::trample(const math::Vector4& point, float radius, const math::Vector4& direction, float weight) {
  if (!ready()) return 0.0f;
  const DecalsVoxels& g = *grid_;
  if (g.counts[0] == 0 || g.counts[1] == 0 || g.counts[2] == 0) return 0.0f;
  const Vec3 p{point.x, point.y, point.z};
  const Vec3 v{direction.x, direction.y, direction.z};
  const float pc[3] = {p.x, p.y, p.z};
  const float reach = radius + 1.0f;
  std::int32_t first[3], last[3];
  for (int k = 0; k < 3; ++k)
    cellRange(pc[k] - reach - g.origin[k] - g.margin, pc[k] + reach - g.origin[k] + g.margin, g.cellSize[k],
              g.counts[k], &first[k], &last[k]);
  float largest = 0.0f;
  for (std::int32_t ix = first[0]; ix <= last[0]; ++ix) {
    for (std::int32_t iy = first[1]; iy <= last[1]; ++iy) {
      for (std::int32_t iz = first[2]; iz <= last[2]; ++iz) {
        const std::uint32_t index = g.cellIndex(ix, iy, iz);
        const DecalsVoxel& cell = g.cells[index];
        const Vec3 toCentre = detail::vec(cell.centre) - p;
        const float cellReach = cell.radius + radius;
        if (dot(toCentre, toCentre) > cellReach * cellReach) continue;
        for (std::uint32_t d = cell.first; d < cell.first + cell.count; ++d) {
          const Decal& decal = g.decals.decals[d];
          const Vec3 at = detail::vec(decal.position), u = detail::vec(decal.up);
          const Vec3 fromPoint = at - p;
          if (dot(fromPoint, fromPoint) > reach * reach) continue;
          // Only the part of the offset at right angles to up counts, so height along the tuft's
          // up axis does not weaken the push.
          const Vec3 offset = fromPoint - u * dot(u, fromPoint);
          const float e = std::sqrt(dot(offset, offset)) - radius;
          if (e > 1.0f) continue;
          float f = parameters_->trampleStrength;
          // Full strength inside the radius, then a linear fade to 0 one unit outside it: with
          // trampleStrength 4, radius 0.5 and an offset of 0.75, e is 0.25 and f is 3.
          if (e >= 0.0f) f *= 1.0f - e;
          // The average of the direction and the unit push: weight 2 and a direction at right
          // angles to up give two thirds direction and one third push. A tuft right at the point
          // has a zero offset, which adds no push.
          const Vec3 bend = ((v + u * dot(v, u)) * weight + detail::normalised(offset)) * (1.0f / (weight + 1.0f));
          largest = std::max(largest, f);
          TuftState& t = tufts_[d];
          // A new bend needs a nearly upright tuft or a push more than twice the present strength;
          // otherwise the lean stays and the strength can only rise. At strength 1, a push of 1.5
          // keeps the lean and raises the strength to 1.5, while a push of 2.5 replaces both.
          if (t.strength < kMinStrength || f > 2.0f * t.strength) {
            const float b[4] = {bend.x, bend.y, bend.z, 0.0f};
            std::memcpy(t.bend, b, sizeof b);
            std::memcpy(t.savedBend, b, sizeof b);
            t.strength = t.savedStrength = f;
          } else {
            t.strength = t.savedStrength = std::max(t.strength, f);
          }
          // The touch restarts the tuft's hold, and the cell's time keeps recover from skipping
          // the cell.
          t.touchTime = time_;
          cellTimes_[index] = time_;
        }
      }
    }
  }
  return largest;
}

void GrassImporter::recover() {
  if (!ready()) return;
  const float hold = parameters_->hold;
  const float span = parameters_->recoveryEnd - hold;
  // The span is a divisor below, so zero, a negative value or NaN turns recovery off.
  if (!(span > 0.0f)) return;
  const DecalsVoxels& g = *grid_;
  for (std::uint32_t c = 0; c < g.cellCount; ++c) {
    // Cells untouched for longer than recoveryEnd are passed over without a look at their tufts.
    if (!(time_ - cellTimes_[c] - hold <= span)) continue;
    const DecalsVoxel& cell = g.cells[c];
    for (std::uint32_t d = cell.first; d < cell.first + cell.count; ++d) {
      TuftState& t = tufts_[d];
      const float r = time_ - t.touchTime - hold;
      if (r > span) {
        std::memset(t.bend, 0, sizeof t.bend);
        t.strength = 0.0f;
      } else {
        // Worked out from savedStrength and not from the last result, so the number of ticks does
        // not change the curve. With hold 1, recoveryEnd 3 and a saved strength of 2, the strength
        // two seconds after the touch is (2 - 1) / 2 * 2 = 1. During the hold r is negative, and
        // max keeps the full strength.
        t.strength = (span - std::max(r, 0.0f)) / span * t.savedStrength;
        std::memcpy(t.bend, t.savedBend, sizeof t.bend);
      }
    }
  }
}

const InstancedDraw* GrassImporter::drawOf(std::uint32_t prototype, std::uint32_t view, std::uint32_t container) const {
  if (!grid_ || prototype >= grid_->decals.prototypeCount || view >= kViewCount || container < 1 || container > 2)
    return nullptr;
  auto* record = static_cast<const Record*>(grid_->decals.prototypes[prototype].renderRecord);
  return record ? &record->views[view].draws[container - 1] : nullptr;
}

void GrassImporter::buildInstances(const gfx::Camera& camera, std::uint32_t pass, std::uint32_t view) {
  if (!ready() || view >= kViewCount || pass > kPassTwo) return;
  const DecalsVoxels& g = *grid_;
  const Decals& decals = g.decals;
  const std::uint32_t set = kSetOfPass[pass];
  // Runs a step on this view's and pass's container of each prototype with a record, also when no
  // tuft of it is visible.
  auto eachContainer = [&](auto&& step) {
    for (std::uint32_t i = 0; i < decals.prototypeCount; ++i)
      if (auto* record = static_cast<Record*>(decals.prototypes[i].renderRecord))
        step(*record->views[view].draws[set].container);
  };
  eachContainer([](gfx::win32::InstanceContainerImpl& c) { c.beginInstances(); });
  sortCount_ = 0;
  auto take = [&](std::uint32_t decal, float key) {
    // The bound keeps the list within its one slot per decal, even if cells were to share decals.
    if (sortCount_ < sortList_.size()) sortList_[sortCount_++] = {decal, key};
  };

  const Vec3 eye{camera.position.x, camera.position.y, camera.position.z};
  // The camera looks down its own -z, so the negated third row is the view direction, and a dot
  // product with it gives depth.
  const Vec3 axis{-camera.cameraToWorld.m[2][0], -camera.cameraToWorld.m[2][1], -camera.cameraToWorld.m[2][2]};
  math::Frustum frustum;
  frustum.setFromMatrix(camera.viewProjection);
  const float far = parameters_->drawDistance;
  for (std::uint32_t c = 0; c < g.cellCount; ++c) {
    const DecalsVoxel& cell = g.cells[c];
    math::Sphere sphere{};
    sphere.centre.x = cell.centre[0];
    sphere.centre.y = cell.centre[1];
    sphere.centre.z = cell.centre[2];
    sphere.radius = cell.radius;
    if (!frustum.intersectsSphere(sphere)) continue;
    const Vec3 toCentre = detail::vec(cell.centre) - eye;
    const float d2 = dot(toCentre, toCentre);
    // Close to the eye each tuft gets its own depth and its own distance test. A farther cell is
    // kept or dropped whole, and its tufts share the distance to its centre as their key.
    if (d2 < kNearCellDistance2) {
      for (std::uint32_t d = cell.first; d < cell.first + cell.count; ++d) {
        const float depth = dot(detail::vec(decals.decals[d].position) - eye, axis);
        if (depth <= far) take(d, depth);
      }
    } else if (const float distance = std::sqrt(d2); distance <= far) {
      for (std::uint32_t d = cell.first; d < cell.first + cell.count; ++d) take(d, distance);
    }
  }
  sortLargestFirst(sortList_.data(), sortCount_);

  auto add = [&](const SortEntry& entry) {
    const Decal& decal = decals.decals[entry.decal];
    if (decal.prototype >= decals.prototypeCount) return;
    auto* record = static_cast<Record*>(decals.prototypes[decal.prototype].renderRecord);
    if (!record) return;
    const TuftState& t = tufts_[entry.decal];
    const Instance instance{{decal.position[0], decal.position[1], decal.position[2], decal.b},
                            {decal.up[0], decal.up[1], decal.up[2], decal.c},
                            {t.bend[0], t.bend[1], t.bend[2], t.strength},
                            {decal.a, 0.0f, 0.0f, 0.0f}};
    record->views[view].draws[set].container->addInstances(&instance, nullptr, 1);
  };
  // The list runs from far to near, and pass one reads it backwards: near tufts drawn first let
  // the depth test reject what they hide, while blending in pass two needs the far ones first.
  if (pass == kPassOne)
    for (std::uint32_t i = sortCount_; i-- > 0;) add(sortList_[i]);
  else
    for (std::uint32_t i = 0; i < sortCount_; ++i) add(sortList_[i]);
  eachContainer([](gfx::win32::InstanceContainerImpl& c) { c.endInstances(); });
}

void GrassImporter::renderPass(const gfx::Camera& camera, std::uint32_t pass, std::uint32_t view) {
  if (!ready() || view >= kViewCount) return;
  // Even counts rebuild: call 0 fills the containers, call 1 draws the same instances again, call
  // 2 refills them. A trample in between shows only at the next refill.
  if (rebuilds_[view][pass]++ % 2 == 0) buildInstances(camera, pass, view);
  const std::uint32_t set = kSetOfPass[pass];
  for (std::uint32_t i = 0; i < grid_->decals.prototypeCount; ++i)
    if (auto* record = static_cast<const Record*>(grid_->decals.prototypes[i].renderRecord))
      record->views[view].draws[set].render(camera);
}

void GrassImporter::renderPassOne(const gfx::Camera& camera, std::uint32_t view) { renderPass(camera, kPassOne, view); }

void GrassImporter::renderPassTwo(const gfx::Camera& camera, std::uint32_t view) { renderPass(camera, kPassTwo, view); }

void GrassImporter::render(const gfx::Camera& camera, std::uint32_t view) {
  renderPassOne(camera, view);
  renderPassTwo(camera, view);
}

}  // namespace game
