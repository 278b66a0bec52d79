/*
 * Serves the game's occlusion port from two importers, the one with spheres and the one with view
 * grids. Each call fetches both importers afresh and skips one that does not exist, so the port
 * may be installed before they are made or outlive them. It keeps no state of its own.
 */
#include "game/occlusion2/start_up.h"

#include "game/occlusion/occlusion_importer.h"
#include "game/occlusion2/importer.h"
#include "game/occlusion2/mesh_link.h"
#include "game/ports/occlusion.h"

namespace game {

namespace {

struct OcclusionPort final : ports::Occlusion {
  void renderView(const gfx::Camera& camera) override {
    if (OcclusionImporter* spheres = OcclusionImporter::get()) spheres->cullView(camera);
    // Runs second, so a visible word the grid writes stands over whatever cullView left there.
    if (occlusion2::Importer* grid = occlusion2::Importer::get()) grid->applyView(camera);
  }
  void addVisibleMeshItems(const EnvironmentBuckets& buckets) override {
    // Both systems may hold one mesh: each is added once.
    const gfx::SceneInstance* added[OcclusionImporter::kSlotCount + occlusion2::Importer::kSlotCount];
    std::uint32_t count = 0;
    // An unlinked mesh has no runtime and adds nothing. Each slot calls this at most once, so
    // count cannot pass the array's size, which is the sum of both slot counts.
    auto add = [&](const occlusion2::MeshRuntime* runtime) {
      const gfx::SceneInstance* mesh = runtime ? runtime->levelMesh : nullptr;
      if (!mesh) return;
      for (std::uint32_t i = 0; i < count; ++i)
        if (added[i] == mesh) return;
      added[count++] = mesh;
      occlusion2::addVisibleItems(*mesh, buckets);
    };
    if (OcclusionImporter* spheres = OcclusionImporter::get())
      for (std::uint32_t i = 0; i < OcclusionImporter::kSlotCount; ++i) {
        const OcclusionImporter::Slot& slot = spheres->slot(i);
        if (slot.occupied && slot.levelMesh) add(slot.levelMesh->runtime);
      }
    if (occlusion2::Importer* grid = occlusion2::Importer::get())
      for (std::uint32_t i = 0; i < occlusion2::Importer::kSlotCount; ++i) {
        const occlusion2::Importer::SceneSlot& slot = grid->sceneSlot(i);
        if (!slot.free && slot.scene) add(slot.scene->mesh.runtime);
      }
  }
  void destroyAllObjectInstances() override {
    if (occlusion2::Importer* importer = occlusion2::Importer::get()) importer->destroyAllObjectInstances();
  }
} gPort;

}  // namespace

bool startOcclusionPort() {
  ports::installOcclusion(&gPort);
  return true;
}

void stopOcclusionPort() {
  // A port that someone else installed since then is left in place.
  if (ports::occlusion() == &gPort) ports::installOcclusion(nullptr);
}

}  // namespace game
