/*
 * Turns the names in vehicle records into pointers to scene nodes, resolves texture references,
 * and registers the record types with the data compiler. A mesh pass first clears its node slots,
 * then resets the root's children, and finally looks up the wanted names and attaches the nodes
 * found to the root.
 */
#include "vehicle/records/vehicle_records.h"

#include "datacompile/type/compiled_type.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/scene/scene_node.h"
#include "vehicle/car_path/ai_controller_data.h"

namespace game {

namespace {

// The node of that name under the mesh, put under the mesh's root; null
// when the mesh or the name is missing.
void resolve(NamedSceneNodePtr& slot, const LevelMesh& mesh) {
  slot.node = nullptr;
  if (!slot.name || !mesh.index || !mesh.root) return;
  slot.node = mesh.index->findFirst(slot.name);
  // The root itself can carry the name, and it must not be attached to itself.
  if (slot.node && slot.node != mesh.root) slot.node->attachTo(mesh.root, true);
}

}  // namespace

void VehicleTexData::pass(VehicleTexData* data) { gfx::resolveTextureReference(data->texture, "a car's texture set"); }

void VehicleMesh::pass(VehicleMesh* vehicleMesh) {
  // One slot array with its length and whether its names are looked up. The extra nodes are only
  // cleared, and the flags can exclude axles and antenna.
  struct List {
    NamedSceneNodePtr* nodes;
    std::uint32_t count;
    bool resolved;
  };
  const List lists[] = {
      {vehicleMesh->axles, vehicleMesh->axleCount, !(vehicleMesh->flags & kNoAxles)},
      {vehicleMesh->wheels, vehicleMesh->wheelCount, true},
      {vehicleMesh->extra, vehicleMesh->extraCount, false},
      {&vehicleMesh->antennaRoot, 1, !(vehicleMesh->flags & kNoAntenna)},
  };
  // Runs before the early return, so a record without a mesh ends with null nodes and not with
  // stale pointers.
  for (const List& list : lists)
    for (std::uint32_t i = 0; list.nodes && i < list.count; ++i) list.nodes[i].node = nullptr;
  const LevelMesh* mesh = vehicleMesh->mesh.mesh;
  if (!mesh || !mesh->root) return;
  const math::Matrix44 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // Comes before the lookup, which puts further nodes under the root; afterwards, this loop would
  // reset their matrices as well.
  for (gfx::SceneNode* child = mesh->root->firstChild; child; child = child->next) child->setLocalMatrix(identity);
  for (const List& list : lists)
    for (std::uint32_t i = 0; list.resolved && list.nodes && i < list.count; ++i) resolve(list.nodes[i], *mesh);
}

}  // namespace game

DATACOMPILE_REGISTER(game::NamedSceneNodePtr);
DATACOMPILE_REGISTER(game::Antenna::Params);
DATACOMPILE_REGISTER(game::VehicleTexData);
DATACOMPILE_REGISTER(game::VehicleMesh);
DATACOMPILE_REGISTER(game::VehicleLodMeshes);
DATACOMPILE_REGISTER(game::VehicleGameData);
DATACOMPILE_REGISTER(game::TypifiedData);
DATACOMPILE_REGISTER(game::VehicleDefaultCameraData);
DATACOMPILE_REGISTER(game::VehicleInputControllerData);
DATACOMPILE_REGISTER(car_path::AIVehicleControllerData);
