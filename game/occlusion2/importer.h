#pragma once

#include <cstdint>

#include "app/gprj/application_base.h"
#include "core/cstl/singleton.h"
#include "gfx/scene/camera.h"
#include "game/occlusion2/mesh_link.h"
#include "game/occlusion2/occlusion2_records.h"
#include "scene/hdl_import.h"

namespace math {
struct Frustum;
}

namespace game::occlusion2 {

// The voxel occlusion: up to 128 "Occlusion2" scenes, each linked at import
// to the level mesh it names, and up to 128 object prototypes (their
// sections come through ObjectPrototypeImporter), with the object instances
// made of them. The images are the scene file's; the run-time records
// hanging on them are this importer's.
class Importer : public cstl::Singleton<Importer>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "Occlusion2";
  static constexpr const char* kModule = "occlusion2::Importer";
  static constexpr std::uint32_t kVersion = 9;
  static constexpr std::uint32_t kSlotCount = 128;

  struct SceneSlot {
    Scene* scene = nullptr;
    std::uint32_t handle = 0;  // the section's
    std::uint8_t free = 1;
    // False for a grid whose size, cell size or cell table cannot be trusted:
    // the scene then has no cell anywhere.
    bool hasCells = false;
  };
  struct PrototypeSlot {
    ObjectPrototype* prototype = nullptr;
    std::uint32_t handle = 0;
    std::uint8_t free = 1;
  };
  // A prototype's nodes linked to one environment object's render instance:
  // a private copy of the prototype's mesh and nodes.
  struct ObjectInstance {
    ObjectInstance* next = nullptr;
    ObjectInstance* previous = nullptr;
    Mesh mesh{};
    ObjectPrototype* prototype = nullptr;
  };

  Importer();
  // Frees the object instances and the runtimes of what is still loaded;
  // the images stay the scene file's.
  ~Importer() override;

  // Refused: another version, no free slot, an image that fails its checks.
  // A scene whose mesh is not loaded, or whose link fails, is taken unlinked.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t handle, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t handle) override;
  // The lowest occupied slot of the handle goes, its runtime freed; false,
  // with nothing changed, when no slot holds the handle, else whether the
  // image went back to its stored form. The render nodes keep their words.
  bool releaseScene(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t handle);

  // The prototype sections, as ObjectPrototypeImporter hands them over;
  // nothing is linked at import. A release destroys the prototype's
  // instances first.
  bool importPrototype(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                       std::uint32_t handle);
  bool releasePrototype(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t handle);

  // The runtime of the mesh and of its nodes over the render instance.
  bool linkMesh(Mesh& mesh, gfx::SceneInstance* levelMesh);
  void releaseMeshRuntime(Mesh& mesh);

  // Makes an instance for every environment object whose mesh a prototype
  // stands for, after destroying the old ones. Nothing in the game calls it.
  void rebuildObjectInstances();
  void destroyAllObjectInstances();

  // The per view query: for each scene in slot order whose grid has a cell
  // with data where the camera is, the render nodes of each linked node get
  // 0 when the cell hides the node and 1 when it does not. Elsewhere the
  // words stay as they were. Allocates and searches nothing.
  void applyView(const gfx::Camera& camera);
  // The cell of the scene's grid holding the position; null outside the
  // grid, for a cell without data and for a scene without cells.
  const ViewVoxel* findCell(std::uint32_t slot, const math::Vector4& position) const;

  struct CullStatistics {
    std::uint32_t tested = 0;
    std::uint32_t visible = 0;
  };
  // The object instances' nodes: drawn when their box, placed by the node,
  // meets the frustum and lies at most 100 box diagonals from the camera
  // (a node without a render scene node always). Nothing in the game calls it.
  void cullObjectInstances(const gfx::Camera& camera, const math::Frustum& frustum, CullStatistics& statistics);

  // The developer's capture: a requested one takes the camera once. The
  // toggle acts only for argument 0; nothing reads the capture.
  void capture(const gfx::Camera& camera);
  void toggleCapture(std::int32_t argument);
  void resetCapture();
  bool captured() const { return captured_ != 0; }
  bool captureRequested() const { return captureRequested_ != 0; }
  const gfx::Camera& debugCamera() const { return debugCamera_; }

  const SceneSlot& sceneSlot(std::uint32_t i) const { return scenes_[i]; }
  const PrototypeSlot& prototypeSlot(std::uint32_t i) const { return prototypes_[i]; }
  const ObjectInstance* firstInstance() const { return head_; }
  std::uint32_t instanceCount() const { return instanceCount_; }

 private:
  void destroyInstance(ObjectInstance* instance);
  void linkPrototype(ObjectPrototype* prototype);
  ObjectInstance* makeInstance(ObjectPrototype* prototype, gfx::SceneInstance* renderInstance);

  SceneSlot scenes_[kSlotCount];
  PrototypeSlot prototypes_[kSlotCount];
  ObjectInstance* head_ = nullptr;
  ObjectInstance* tail_ = nullptr;
  std::uint32_t instanceCount_ = 0;
  std::uint8_t captured_ = 0;
  std::uint8_t captureRequested_ = 0;
  gfx::Camera debugCamera_;
  gfx::Camera camera_;  // the last view's
};

// The importer of "Occlusion2ObjectPrototype" sections, which it hands to
// the Importer's prototype slots; without the Importer it refuses them.
class ObjectPrototypeImporter : public cstl::Singleton<ObjectPrototypeImporter>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "Occlusion2ObjectPrototype";

  ObjectPrototypeImporter();

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t handle, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t handle) override;
  bool release(sbf2::SBF_LOADER_FAST* loader, void* data, fs::FILE_BIN_READER* reader, std::uint32_t handle);
};

// Whether the grid's cell size, sizes and cell table can be trusted; each
// broken rule is a failed check.
bool gridHasCells(const ViewVoxelGrid& grid);

}  // namespace game::occlusion2
