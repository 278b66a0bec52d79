/*
 * Decides per view which linked render nodes are drawn, by writing their visible words. For a
 * scene, applyView has findCell turn the camera position into a grid cell and hides the nodes in
 * that cell's set; for object instances, cullObjectInstances goes by frustum and distance. Both
 * write through setVisible, on the runtimes that linking hung on the nodes. The capture functions
 * stand apart and share two flags and a camera copy.
 */
#include <cstdint>

#include "game/occlusion2/importer.h"
#include "math/frustum/frustum.h"

// The per-view query of the voxel occlusion, the object instances' test
// and the debug capture.
namespace game::occlusion2 {

namespace {

// The list is dereferenced unchecked, so callers test renderNodes first; a null entry in it is
// skipped.
void setVisible(const SceneNodeRuntime& runtime, std::uint32_t visible) {
  const RenderNodeList& list = *runtime.renderNodes;
  for (std::uint32_t k = 0; k < list.count; ++k)
    if (list.nodes[k]) list.nodes[k]->visible = visible;
}

}  // namespace

// Null means there is nothing to go by: no such slot, no usable grid, a position outside it, or a
// cell without data.
const ViewVoxel* Importer::findCell(std::uint32_t slot, const math::Vector4& position) const {
  if (slot >= kSlotCount) return nullptr;
  const SceneSlot& s = scenes_[slot];
  if (s.free || !s.scene || !s.hasCells) return nullptr;
  const ViewVoxelGrid& grid = s.scene->grid;
  const float k = 1.0f / grid.cellSize;
  const float d[3] = {position.x - grid.origin.x, position.y - grid.origin.y, position.z - grid.origin.z};
  const std::int32_t size[3] = {grid.sizeX, grid.sizeY, grid.sizeZ};
  std::int64_t at[3];
  // Tested in float first: a far or NaN position never reaches the
  // conversion, and k x d below the size truncates to an index below it.
  for (int a = 0; a < 3; ++a) {
    const float scaled = k * d[a];
    // With cells of 2, an origin at 0 and size 4, position 7.9 scales to 3.95 and lands in cell 3,
    // while 8 scales to 4 and is outside.
    if (!(d[a] >= 0) || !(scaled < static_cast<float>(size[a]))) return nullptr;
    at[a] = static_cast<std::int32_t>(scaled);
    if (at[a] >= size[a]) return nullptr;
  }
  // The 64-bit indices carry the whole product in 64 bits. In a 10 x 1 x 5 grid, cell (4, 0, 2) is
  // entry (4 x 1 + 0) x 5 + 2 = 22.
  return grid.voxels.cells[(at[0] * size[1] + at[1]) * size[2] + at[2]];
}

void Importer::applyView(const gfx::Camera& camera) {
  camera_ = camera;
  for (std::uint32_t i = 0; i < kSlotCount; ++i) {
    const SceneSlot& slot = scenes_[i];
    if (slot.free || !slot.scene) continue;
    const ViewVoxel* cell = findCell(i, camera_.position);
    // Without a cell the scene's visible words stay as they were.
    if (!cell) continue;
    const Mesh& mesh = slot.scene->mesh;
    for (std::uint32_t n = 0; n < mesh.nodeCount; ++n) {
      const SceneNodeRuntime* runtime = mesh.nodes[n].runtime;
      // Nodes outside the set are written 1, which brings back those an earlier cell hid.
      if (runtime && runtime->renderNodes) setVisible(*runtime, cell->contains(n) ? 0 : 1);
    }
  }
}

// Adds to the statistics without resetting them. A node with no render scene node counts as tested
// and visible.
void Importer::cullObjectInstances(const gfx::Camera& camera, const math::Frustum& frustum,
                                   CullStatistics& statistics) {
  // Drawn up to this many box diagonals away.
  constexpr float kDiagonals = 100.0f;
  for (ObjectInstance* instance = head_; instance; instance = instance->next) {
    for (std::uint32_t n = 0; n < instance->mesh.nodeCount; ++n) {
      const SceneNode& node = instance->mesh.nodes[n];
      ++statistics.tested;
      const SceneNodeRuntime* runtime = node.runtime;
      bool visible = true;
      if (runtime && runtime->gfxSceneNode) {
        const math::Matrix44& world = runtime->gfxSceneNode->world;
        const math::AABB box{{node.box.min.x, node.box.min.y, node.box.min.z, 0},
                             {node.box.max.x, node.box.max.y, node.box.max.z, 0}};
        if (!math::testBoxAgainstFrustumPlanes(frustum, world, box)) {
          visible = false;
        } else {
          const float dx = world.m[3][0] - camera.position.x, dy = world.m[3][1] - camera.position.y,
                      dz = world.m[3][2] - camera.position.z;
          const float ex = box.max.x - box.min.x, ey = box.max.y - box.min.y, ez = box.max.z - box.min.z;
          // Squares on both sides spare the roots: a unit box has a squared diagonal of 3, so it
          // is drawn up to the root of 30000, about 173 units.
          visible = (ex * ex + ey * ey + ez * ez) * (kDiagonals * kDiagonals) >= dx * dx + dy * dy + dz * dz;
        }
      }
      if (visible) ++statistics.visible;
      if (runtime && runtime->renderNodes) setVisible(*runtime, visible ? 1 : 0);
    }
  }
}

// One request yields one capture; without a request the held camera stays.
void Importer::capture(const gfx::Camera& camera) {
  if (!captureRequested_) return;
  captureRequested_ = 0;
  captured_ = 1;
  debugCamera_ = camera;
}

void Importer::toggleCapture(std::int32_t argument) {
  if (argument != 0) return;
  // Starts a request when idle, and cancels when one is pending or a capture is held. captured_ is
  // read here before the next line clears it.
  captureRequested_ = captureRequested_ || captured_ ? 0 : 1;
  captured_ = 0;
}

void Importer::resetCapture() {
  captured_ = 0;
  captureRequested_ = 0;
}

}  // namespace game::occlusion2
