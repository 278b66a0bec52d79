// What the car shows: its two levels of detail under the level's scene
// root, the stop-light materials and the per-material parameters that the
// car's rendering writes.
#include "game/environment/environment_importer.h"
#include "game/level/mesh_layout.h"
#include "game/physics/conversions.h"
#include "gfx/material/material.h"
#include "vehicle/vehicle.h"

namespace game {

namespace {

// Names by which lookUpMaterialParameters asks each material for its parameters; they must match
// the materials' own spelling.
constexpr char kDirtFactor[] = "dirtFactor";
constexpr char kLightModificator[] = "lightModificator";
constexpr char kAlphaModificator[] = "alphaModificator";
constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Null for a missing mesh, so callers need only one test for both an absent VehicleMesh and an
// absent LevelMesh.
LevelMesh* levelMeshOf(const VehicleMesh* mesh) { return mesh ? mesh->mesh.mesh : nullptr; }

gfx::SceneNode* sceneRoot() {
  EnvironmentImporter* importer = EnvironmentImporter::get();
  return importer ? importer->environment().sceneRoot() : nullptr;
}

// Visits the render nodes of both levels of detail, shown or not, and skips a layer whose node
// array is null.
template <typename Visit>
void forEachRenderNode(const VehicleLodMeshes& meshes, Visit visit) {
  for (const VehicleMesh* mesh : meshes.lod) {
    LevelMesh* level = levelMeshOf(mesh);
    if (!level) continue;
    for (LevelMeshLayer& layer : level->layers)
      for (std::uint32_t i = 0; layer.nodes && i < layer.count; ++i) visit(layer.nodes[i]);
  }
}

}  // namespace

// The attachments are placed with the root at the identity, so that they
// hold their offsets in the mesh's own frame.
void refreshRootAttachments(VehicleMesh& mesh) {
  LevelMesh* level = levelMeshOf(&mesh);
  if (!level || !level->root || (mesh.flags & VehicleMesh::kNoAttachmentRefresh)) return;
  // The root's real pose is kept here and put back after the constraints, with a second world
  // update so that the car does not stay at the origin.
  const math::Matrix44 saved = level->root->local;
  level->root->setLocalMatrix(kIdentity);
  level->root->updateWorldMatrix();
  for (PointConstraint& c : level->pointConstraints) c.apply();
  for (AimConstraint& c : level->aimConstraints) c.apply();
  for (StretchConstraint& c : level->stretchConstraints) c.apply();
  level->root->setLocalMatrix(saved);
  level->root->updateWorldMatrix();
}

// -1 means that no mesh is shown; a current mesh other than the first level counts as level 1.
int Vehicle::currentLod() const {
  if (!meshes_ || !meshes_->current) return -1;
  return meshes_->current == meshes_->lod[0] ? 0 : 1;
}

// A level without a mesh leaves the present one shown, while effectsEnabled_ still follows the
// level asked for. A null antenna leaves the antenna as it is.
void Vehicle::selectLod(int lod, float scale, const Antenna::Params* antenna) {
  if (!meshes_ || lod < 0 || lod > 1) return;
  VehicleMesh* next = meshes_->lod[lod];
  if (next && next != meshes_->current) {
    // The old root leaves the scene before the new one enters, so that the two levels are not
    // drawn over each other.
    if (LevelMesh* shown = levelMeshOf(meshes_->current); shown && shown->root) shown->root->detach();
    if (LevelMesh* level = levelMeshOf(next); level && level->root)
      if (gfx::SceneNode* root = sceneRoot()) level->root->attachTo(root, true);
    meshes_->current = next;
  }
  effectsEnabled_ = lod == 0;
  VehicleMesh* current = meshes_->current;
  if (!antenna || !current) return;
  // The flag is read from the mesh now shown, which is not the requested one when that level has
  // no mesh.
  if (current->flags & VehicleMesh::kNoAntenna) {
    antenna_.removeFromWorld();
    return;
  }
  if (!antenna_.built())
    antenna_.build(chassis(), current->antennaRoot.node, scale, *antenna);
  else
    antenna_.addToWorld();
  // Runs on every call that gets this far, not just on a change of level, and lines the antenna up
  // with the chassis's present pose.
  antenna_.repose(physics::toMatrix44(chassis()->transform()));
}

// The stop-light node is looked up in the shown mesh only, but the render nodes of both levels are
// searched for it. A light that is not found stays null.
void Vehicle::findLightMaterials() {
  LevelMesh* current = meshes_ ? levelMeshOf(meshes_->current) : nullptr;
  for (int i = 0; i < 2; ++i) {
    lightMaterials_[i] = nullptr;
    gfx::SceneNode* node = current && current->index ? current->index->findFirst(kStopLightNodes[i]) : nullptr;
    if (!node) continue;
    forEachRenderNode(*meshes_, [&](const RenderNode& entry) {
      const gfx::RenderItemData* item = entry.item;
      // The visit cannot be stopped early, so once a material is found the later entries are
      // turned away here and the first match stays.
      if (lightMaterials_[i] || !item || !item->material) return;
      if (item->node == node || entry.owner == node) lightMaterials_[i] = item->material;
    });
  }
}

// The indices are kept in each render node, so drawing needs no search by name. An entry without a
// material gets -1 in all three slots.
void Vehicle::lookUpMaterialParameters() {
  if (!meshes_) return;
  forEachRenderNode(*meshes_, [](RenderNode& entry) {
    const gfx::Material* material = entry.item ? entry.item->material : nullptr;
    auto find = [material](const char* name) { return material ? material->getParamIndex(name) : -1; };
    entry.parameters[RenderNode::kDirtFactor] = find(kDirtFactor);
    entry.parameters[RenderNode::kLightModificator] = find(kLightModificator);
    entry.parameters[RenderNode::kAlphaModificator] = find(kAlphaModificator);
  });
}

}  // namespace game
