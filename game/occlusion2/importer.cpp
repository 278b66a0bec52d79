/*
 * Takes voxel scenes and object prototypes into two slot tables, hangs run-time records on their
 * images and frees those before an image is given back. A scene is linked at import if its level
 * mesh is loaded; a prototype gets its mesh runtime only in rebuildObjectInstances, which matches
 * environment objects to prototypes through it. The object instances form a doubly linked list,
 * each with its own copy of the nodes, so several can share a prototype and still link to
 * different render instances. They point into the prototype, so they have to go before it does.
 */
#include "game/occlusion2/importer.h"

#include <cmath>

#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "game/environment/environment.h"
#include "game/environment/environment_importer.h"
#include "game/level/mesh_import.h"
#include "scene/import_context.h"

DATACOMPILE_REGISTER(game::occlusion2::Scene);
DATACOMPILE_REGISTER(game::occlusion2::ObjectPrototype);

namespace game::occlusion2 {

namespace {

constexpr const char* kModule = Importer::kModule;

// The image goes back to its stored form, so the section can be loaded again.
bool giveBack(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t handle) {
  sbf2::setReferenceRootOf(loader, handle, nullptr);
  reader->Seek(0, fs::FS_SEEK_SET);
  return sbf2::unloadDatacompileData(data, reader);
}

template <typename Slot>
Slot* freeSlot(Slot (&slots)[Importer::kSlotCount]) {
  for (Slot& slot : slots)
    if (slot.free) return &slot;
  return nullptr;
}

// The free flag is tested before the handle, because an emptied slot has handle 0 and must not
// answer for a section with that handle. With several slots of one handle the lowest is found.
template <typename Slot>
Slot* slotOf(Slot (&slots)[Importer::kSlotCount], std::uint32_t handle) {
  for (Slot& slot : slots)
    if (!slot.free && slot.handle == handle) return &slot;
  return nullptr;
}

}  // namespace

bool gridHasCells(const ViewVoxelGrid& grid) {
  // The finite test turns away infinity as well as NaN. Sizes of 0 pass: such a grid has 0 cells,
  // which any table covers.
  if (!OCCLUSION_CHECK(kModule, std::isfinite(grid.cellSize) && grid.cellSize > 0, "a cell size above 0") ||
      !OCCLUSION_CHECK(kModule, grid.sizeX >= 0 && grid.sizeY >= 0 && grid.sizeZ >= 0, "sizes of 0 or more"))
    return false;
  // Each size is below 2^31, so two of them fit; the third may not.
  std::uint64_t cells = std::uint64_t(grid.sizeX) * std::uint64_t(grid.sizeY);
  // Without the overflow test three sizes of 2^22 would multiply to 2^66, wrap to 0 and pass as a
  // grid of no cells. An ordinary 4 x 3 x 2 grid needs a table count of at least 24.
  bool fits = !__builtin_mul_overflow(cells, std::uint64_t(grid.sizeZ), &cells);
  return OCCLUSION_CHECK(kModule, fits && cells <= grid.voxels.count, "a cell table for every cell");
}

Importer::Importer() : HDL_IMPORT(kTypeName) {}

Importer::~Importer() {
  destroyAllObjectInstances();
  for (SceneSlot& slot : scenes_)
    if (!slot.free) releaseMeshRuntime(slot.scene->mesh);
  for (PrototypeSlot& slot : prototypes_)
    if (!slot.free) releaseMeshRuntime(slot.prototype->mesh);
}

bool Importer::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                            fs::FILE_BIN_READER* reader, std::uint32_t handle, sbf2::DEBUG_INFO*) {
  if (!OCCLUSION_CHECK(kModule, version == kVersion, "wrong version")) return false;
  // The slot is looked for before the load, so a full table refuses the section with its image
  // still untouched.
  SceneSlot* slot = freeSlot(scenes_);
  if (!OCCLUSION_CHECK(kModule, slot != nullptr, "no more free scene slots")) return false;
  Scene* scene = sbf2::loadDatacompileData<Scene>(loader, data, reader, handle);
  if (!OCCLUSION_CHECK(kModule, scene != nullptr, "failed to import scene")) return false;
  *slot = {scene, handle, 0, gridHasCells(scene->grid)};
  // The slot is already filled, so nothing from here on refuses the scene. If linkMesh fails
  // part-way, its mesh runtime stays until releaseScene or the destructor frees it.
  MeshImport* meshes = MeshImport::get();
  LevelMesh* levelMesh = meshes && scene->mesh.meshName ? meshes->findMesh(scene->mesh.meshName) : nullptr;
  if (levelMesh) linkMesh(scene->mesh, instanceOf(levelMesh));
  return true;
}

void Importer::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                         std::uint32_t handle) {
  releaseScene(loader, data, reader, handle);
}

bool Importer::releaseScene(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader,
                            std::uint32_t handle) {
  SceneSlot* slot = slotOf(scenes_, handle);
  if (!OCCLUSION_CHECK(kModule, slot != nullptr, "failed to find slot with given sbfHandle")) return false;
  // The runtimes go first, while the records that point to them are still in loaded form. The slot
  // is emptied next, so it is free again even if the unload fails.
  releaseMeshRuntime(slot->scene->mesh);
  *slot = SceneSlot{};
  return giveBack(loader, data, reader, handle);
}

bool Importer::importPrototype(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                               fs::FILE_BIN_READER* reader, std::uint32_t handle) {
  if (!OCCLUSION_CHECK(kModule, version == kVersion, "wrong version")) return false;
  PrototypeSlot* slot = freeSlot(prototypes_);
  if (!OCCLUSION_CHECK(kModule, slot != nullptr, "no more free object prototype slots")) return false;
  ObjectPrototype* prototype = sbf2::loadDatacompileData<ObjectPrototype>(loader, data, reader, handle);
  if (!OCCLUSION_CHECK(kModule, prototype != nullptr, "failed to import object prototype")) return false;
  *slot = {prototype, handle, 0};
  return true;
}

bool Importer::releasePrototype(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader,
                                std::uint32_t handle) {
  PrototypeSlot* slot = slotOf(prototypes_, handle);
  if (!OCCLUSION_CHECK(kModule, slot != nullptr, "failed to find slot with given sbfHandle")) return false;
  ObjectPrototype* prototype = slot->prototype;
  for (ObjectInstance* instance = head_; instance;) {
    // The next pointer is read first, because destroyInstance deletes the instance that holds it.
    ObjectInstance* next = instance->next;
    if (instance->prototype == prototype) destroyInstance(instance);
    instance = next;
  }
  releaseMeshRuntime(prototype->mesh);
  bool unloaded = giveBack(loader, data, reader, handle);
  *slot = PrototypeSlot{};
  return unloaded;
}

// Needs a mesh without a runtime, as a second one would overwrite the first. When linkNodes fails
// the answer is false but mesh.runtime stays set, so releaseMeshRuntime is still needed before
// another try.
bool Importer::linkMesh(Mesh& mesh, gfx::SceneInstance* levelMesh) {
  if (!OCCLUSION_CHECK(kModule, mesh.runtime == nullptr, "") || !OCCLUSION_CHECK(kModule, levelMesh != nullptr, ""))
    return false;
  mesh.runtime = new (std::nothrow) MeshRuntime{levelMesh};
  if (!OCCLUSION_CHECK(kModule, mesh.runtime != nullptr, "")) return false;
  return linkNodes(mesh.nodes, mesh.nodeCount, &SceneNode::id, &SceneNode::runtime, *levelMesh, kModule);
}

// Also fits a mesh that was never linked, as deleting a null runtime does nothing. Setting the
// pointer to null lets linkMesh accept the mesh again.
void Importer::releaseMeshRuntime(Mesh& mesh) {
  releaseNodes(mesh.nodes, mesh.nodeCount, &SceneNode::runtime);
  delete mesh.runtime;
  mesh.runtime = nullptr;
}

// Records only which render instance the prototype's mesh describes, as the key
// rebuildObjectInstances compares; nodes are linked in the instances' copies instead. A runtime
// already there is kept. A prototype whose mesh is not loaded stays without one and is tried again
// at the next rebuild.
void Importer::linkPrototype(ObjectPrototype* prototype) {
  if (!OCCLUSION_CHECK(kModule, prototype != nullptr, "") || prototype->mesh.runtime || !prototype->mesh.meshName)
    return;
  MeshImport* meshes = MeshImport::get();
  LevelMesh* described = meshes ? meshes->findMesh(prototype->mesh.meshName) : nullptr;
  if (described) prototype->mesh.runtime = new (std::nothrow) MeshRuntime{instanceOf(described)};
}

Importer::ObjectInstance* Importer::makeInstance(ObjectPrototype* prototype, gfx::SceneInstance* renderInstance) {
  auto* instance = new (std::nothrow) ObjectInstance{};
  SceneNode* nodes = instance ? new (std::nothrow) SceneNode[prototype->mesh.nodeCount] : nullptr;
  // One test covers both allocations. A prototype with no nodes still passes, since a new array of
  // length 0 is not null.
  if (!nodes) {
    delete instance;
    return nullptr;
  }
  for (std::uint32_t i = 0; i < prototype->mesh.nodeCount; ++i) {
    nodes[i] = prototype->mesh.nodes[i];
    // Each copy starts unlinked so that linkMesh gives it a runtime of its own; a shared one would
    // be freed once per instance.
    nodes[i].runtime = nullptr;
  }
  instance->mesh = {prototype->mesh.meshName, prototype->mesh.nodeCount, nodes, nullptr};
  instance->prototype = prototype;
  // The result is not looked at: an instance whose link fails still joins the list and is freed
  // with the others.
  linkMesh(instance->mesh, renderInstance);
  instance->previous = tail_;
  (tail_ ? tail_->next : head_) = instance;
  tail_ = instance;
  ++instanceCount_;
  return instance;
}

void Importer::rebuildObjectInstances() {
  // The old instances go before anything else is checked, so without an EnvironmentImporter the
  // list ends up empty.
  destroyAllObjectInstances();
  for (PrototypeSlot& slot : prototypes_)
    if (!slot.free) linkPrototype(slot.prototype);
  EnvironmentImporter* environment = EnvironmentImporter::get();
  if (!environment) return;
  Environment& objects = environment->environment();
  for (std::uint32_t i = 0; i < objects.count(); ++i) {
    EnvironmentObject* object = objects.at(i);
    gfx::SceneInstance* renderInstance = object ? object->instance() : nullptr;
    if (!renderInstance) continue;
    const EnvironmentEntry* entry = object->entry();
    // An object with an entry mesh is matched by that mesh's instance, otherwise by its own render
    // instance. The copy is linked to the object's own instance in both cases.
    gfx::SceneInstance* described = entry && entry->mesh ? instanceOf(entry->mesh) : renderInstance;
    for (PrototypeSlot& slot : prototypes_) {
      if (slot.free || !slot.prototype->mesh.runtime || slot.prototype->mesh.runtime->levelMesh != described) continue;
      makeInstance(slot.prototype, renderInstance);
      // The lowest matching slot wins, so an object gets at most one instance even if two
      // prototypes name the same mesh.
      break;
    }
  }
}

// A null neighbour means the instance is at that end of the list, so head_ or tail_ moves instead;
// removing the only instance sets both to null. The runtimes are freed before the node array,
// since they are reached through it.
void Importer::destroyInstance(ObjectInstance* instance) {
  (instance->previous ? instance->previous->next : head_) = instance->next;
  (instance->next ? instance->next->previous : tail_) = instance->previous;
  --instanceCount_;
  releaseMeshRuntime(instance->mesh);
  delete[] instance->mesh.nodes;
  delete instance;
}

void Importer::destroyAllObjectInstances() {
  while (head_) destroyInstance(head_);
}

ObjectPrototypeImporter::ObjectPrototypeImporter() : HDL_IMPORT(kTypeName) {}

bool ObjectPrototypeImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                           fs::FILE_BIN_READER* reader, std::uint32_t handle, sbf2::DEBUG_INFO*) {
  if (!OCCLUSION_CHECK(kModule, Importer::exists(), "occlusion2::Importer not exists")) return false;
  return Importer::get()->importPrototype(loader, version, data, reader, handle);
}

void ObjectPrototypeImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                        fs::FILE_BIN_READER* reader, std::uint32_t handle) {
  release(loader, data, reader, handle);
}

// The Importer finds the slot by handle and destroys the prototype's instances. Without it the
// answer is false and the image is left as it is.
bool ObjectPrototypeImporter::release(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader,
                                      std::uint32_t handle) {
  if (!OCCLUSION_CHECK(kModule, Importer::exists(), "occlusion2::Importer not exists")) return false;
  return Importer::get()->releasePrototype(loader, data, reader, handle);
}

}  // namespace game::occlusion2
