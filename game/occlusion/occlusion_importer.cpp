/*
 * Keeps the sphere records of loaded sections in fixed slots and, for a given camera, writes 1 or
 * 0 into the visible word of the render nodes linked to them. OnDataImport finds a free slot,
 * loads the image, has link hang runtimes on it and only then fills the slot; release goes the
 * other way and frees the runtimes before the image is turned back. cullView works from those
 * links alone and looks nothing up by name. addVisibleItems tests the same visible words, so a
 * view has to be culled before its items are collected.
 */
#include "game/occlusion/occlusion_importer.h"

#include <algorithm>
#include <cmath>

#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "game/level/mesh_import.h"
#include "game/occlusion2/mesh_link.h"
#include "gfx/scene/camera.h"
#include "math/frustum/frustum.h"
#include "scene/import_context.h"

DATACOMPILE_REGISTER(game::occlusion::OcclusionLevelMesh);

namespace game {

namespace {

using occlusion::OcclusionLevelMesh;
using occlusion::OcclusionSceneNode;
using occlusion2::SceneNodeRuntime;

constexpr const char* kModule = OcclusionImporter::kModule;

// Drops the reference root held under the handle and rewinds the reader, so the unload gets it at
// position 0; the answer is the unload's alone. Runtimes must be freed before this, because the
// pointers to them lie in the image's records.
bool giveBack(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t handle) {
  sbf2::setReferenceRootOf(loader, handle, nullptr);
  reader->Seek(0, fs::FS_SEEK_SET);
  return sbf2::unloadDatacompileData(data, reader);
}

// The largest scale of the upper 3 x 3 part of the matrix, along its rows.
float largestScale(const math::Matrix44& w) {
  // Squared lengths are compared and a single root is taken at the end: rows (1, 0, 0), (0, 3, 4)
  // and (0, 0, 2) give 1, 25 and 4, so the scale is 5.
  float most = 0;
  for (int r = 0; r < 3; ++r) most = std::max(most, w.m[r][0] * w.m[r][0] + w.m[r][1] * w.m[r][1] + w.m[r][2] * w.m[r][2]);
  return std::sqrt(most);
}

}  // namespace

OcclusionImporter::OcclusionImporter() : HDL_IMPORT(kTypeName) {}

OcclusionImporter::~OcclusionImporter() {
  for (Slot& slot : slots_)
    if (slot.occupied) unlink(*slot.levelMesh);
}

bool OcclusionImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                     fs::FILE_BIN_READER* reader, std::uint32_t handle, sbf2::DEBUG_INFO*) {
  if (version != kVersion) return false;
  // A mesh refused for want of a slot would keep its runtime with no release
  // ever reaching it: the slot is found before anything is made.
  Slot* free = nullptr;
  for (Slot& slot : slots_)
    if (!slot.occupied) {
      free = &slot;
      break;
    }
  bool found = free != nullptr;
  if (!OCCLUSION_CHECK(kModule, found, "no more slots")) return false;
  OcclusionLevelMesh* occlusionLevelMesh = sbf2::loadDatacompileData<OcclusionLevelMesh>(loader, data, reader, handle);
  if (!OCCLUSION_CHECK(kModule, occlusionLevelMesh != nullptr, "failed to import object")) return false;
  bool result = link(occlusionLevelMesh);
  if (!OCCLUSION_CHECK(kModule, result, "failed to link runtime")) {
    // link can fail with the mesh runtime already made, so it is freed here before the image goes
    // back. The slot has not been written yet and stays free.
    unlink(*occlusionLevelMesh);
    giveBack(loader, data, reader, handle);
    return false;
  }
  *free = {occlusionLevelMesh, handle, 1};
  return true;
}

bool OcclusionImporter::link(OcclusionLevelMesh* occlusionLevelMesh) {
  // The checks run in this order and stop at the first failure. The runtime must still be null:
  // linking a mesh twice would lose the pointer to its first runtime.
  if (!OCCLUSION_CHECK(kModule, occlusionLevelMesh != nullptr, "") ||
      !OCCLUSION_CHECK(kModule, occlusionLevelMesh->meshName != nullptr, "") ||
      !OCCLUSION_CHECK(kModule, MeshImport::exists(), "") ||
      !OCCLUSION_CHECK(kModule, occlusionLevelMesh->runtime == nullptr, ""))
    return false;
  occlusionLevelMesh->runtime = new (std::nothrow) occlusion2::MeshRuntime{};
  if (!OCCLUSION_CHECK(kModule, occlusionLevelMesh->runtime != nullptr, "")) return false;
  LevelMesh* found = MeshImport::get()->findMesh(occlusionLevelMesh->meshName);
  // A level mesh that is not loaded is no failure: the section keeps its slot with an empty
  // runtime and unlinked nodes. link runs only at import, so the level mesh must be there first
  // for its nodes to be culled.
  if (!found) return true;
  gfx::SceneInstance* levelMesh = occlusion2::instanceOf(found);
  occlusionLevelMesh->runtime->levelMesh = levelMesh;
  // The member pointers tell linkNodes where this record type keeps its id and runtime; the voxel
  // importer passes those of its own SceneNode.
  return occlusion2::linkNodes(occlusionLevelMesh->nodes, occlusionLevelMesh->nodeCount,
                               &OcclusionSceneNode::sceneNodeId, &OcclusionSceneNode::runtime, *levelMesh, kModule);
}

void OcclusionImporter::unlink(OcclusionLevelMesh& mesh) {
  occlusion2::releaseNodes(mesh.nodes, mesh.nodeCount, &OcclusionSceneNode::runtime);
  delete mesh.runtime;
  mesh.runtime = nullptr;
}

void OcclusionImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                  fs::FILE_BIN_READER* reader, std::uint32_t handle) {
  release(loader, data, reader, handle);
}

bool OcclusionImporter::release(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader,
                                std::uint32_t handle) {
  for (Slot& slot : slots_) {
    // The occupied test comes first because an emptied slot has handle 0, which would otherwise
    // match a section whose handle is 0.
    if (!slot.occupied || slot.handle != handle) continue;
    unlink(*slot.levelMesh);
    slot = Slot{};
  }
  return giveBack(loader, data, reader, handle);
}

void OcclusionImporter::cullView(const gfx::Camera& camera) {
  math::Frustum frustum;
  frustum.setFromMatrix(camera.viewProjection);
  for (const Slot& slot : slots_) {
    if (!slot.occupied || !slot.levelMesh) continue;
    const OcclusionLevelMesh& mesh = *slot.levelMesh;
    for (std::uint32_t i = 0; i < mesh.nodeCount; ++i) {
      const OcclusionSceneNode& node = mesh.nodes[i];
      const SceneNodeRuntime* runtime = node.runtime;
      // A node without a link is passed over, and its render nodes keep whatever visible word they
      // had.
      if (!runtime || !runtime->gfxSceneNode || !runtime->renderNodes) continue;
      const math::Matrix44& world = runtime->gfxSceneNode->world;
      const occlusion::OcclusionSphere& local = node.boundingVolume.sphere;
      math::Vector4 centre;
      math::transformPoint(centre, local.center, world);
      // The sphere grows by the largest scale so that it still encloses a node stretched unevenly:
      // radius 2 under scales 1, 2 and 3 becomes 6. A negative radius counts by its magnitude.
      math::Sphere placed{{centre.x, centre.y, centre.z, 0}, std::fabs(local.radius) * largestScale(world)};
      std::uint32_t visible = frustum.intersectsSphere(placed) ? 1 : 0;
      const occlusion2::RenderNodeList& list = *runtime->renderNodes;
      // Entries can be null, since fillRenderNodes starts the array zeroed and may leave its end
      // unfilled.
      for (std::uint32_t k = 0; k < list.count; ++k)
        if (list.nodes[k]) list.nodes[k]->visible = visible;
    }
  }
}

}  // namespace game
