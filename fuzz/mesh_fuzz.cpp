// Feeds arbitrary bytes to the "Mesh" importer as one section, called as the
// scene loader calls it (with a loader whose references name nothing): it
// must refuse the section or take a mesh that what follows can use. The mesh
// is then found by its name, its tree, index and lists are walked, its render
// items made and drawn as the renderer does, and a prop's instance of it made
// and destroyed; then the section is released.
#include <cstdint>
#include <cstring>
#include <memory>

#include "datamng/data_management.h"
#include "core/mem/pool.h"
#include "datacompile/image/create_context.h"
#include "datacompile/writer/image_buffer.h"
#include "fs/async/mount_table.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"
#include "game/environment/scene_instance.h"
#include "game/level/mesh_import.h"
#include "render_setup.h"

namespace {

float gSeen = 0;
constexpr std::uint32_t kMaxWalk = 4096;

void drawItem(const gfx::RenderItemData& data) {
  gfx::RenderItem item;
  datacompile::CreateContext context(mem::getSystemDefaultPool(), datacompile::CreateContext::kShare);
  item.initFromData(data, &context);
  fuzzrender::drawFrame([&] { item.render(fuzzrender::camera()); });
  item.releaseData(&context);
}

void walk(game::MeshImport& importer, game::LevelMesh& mesh) {
  if (importer.findMesh(mesh.name) == nullptr) __builtin_trap();
  // Depth first along the links; a made-up tree is walked no further than kMaxWalk nodes.
  std::uint32_t left = kMaxWalk;
  for (gfx::SceneNode* n = mesh.root; n && left; --left) {
    gSeen += n->world.m[3][0] + n->local.m[3][1];
    if (n->firstChild) {
      n = n->firstChild;
      continue;
    }
    while (n && !n->next && left) n = n->parent, --left;
    if (n) n = n->next;
  }
  if (mesh.index) {
    const gfx::NodeNameIndex& index = *mesh.index;
    for (std::uint32_t i = 0; i < index.entryCount && i < kMaxWalk; ++i) {
      const char* name = index.entries[i].name;
      if (!name) continue;
      for (gfx::NodeNameIterator it = index.findAll(name); !it.end; it.next()) gSeen += it.get() ? 1.0f : 0.0f;
      if (index.findAllByCopy(name).get()) gSeen += 1;
      if (index.findAllPrefixOrdered(name).get()) gSeen += 1;
    }
  }
  for (const game::LevelMeshLayer& layer : mesh.layers) {
    for (std::uint32_t i = 0; i < layer.count; ++i) {
      const game::RenderNode& node = layer.nodes[i];
      gSeen += static_cast<float>(node.flags + node.material + node.entity);
      if (!node.item) continue;
      if (node.item->bounds) gSeen += node.item->bounds->min.x;
      if (i < 16) drawItem(*node.item);
    }
  }
  for (std::uint32_t i = 0; i < mesh.extra.count && i < 16; ++i)
    if (mesh.extra.items[i]) drawItem(*mesh.extra.items[i]);
  left = kMaxWalk;
  for (auto* node = mesh.aimConstraints.head(); node && left; node = node->next, --left)
    gSeen += static_cast<float>(node->value.typeId());
  if (gfx::SceneInstance* prop = gfx::SceneInstance::create(&mesh, mem::getSystemDefaultPool(), nullptr))
    gfx::SceneInstance::destroy(prop, mem::getSystemDefaultPool(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sbf2::SBF_LOADER_FAST* loader = nullptr;
  static const bool ready = fuzzrender::start() && fs::async::MountTable::create() &&
                            datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize) &&
                            game::MeshImport::create() && (loader = new sbf2::SBF_LOADER_FAST(0, 0));
  if (!ready) return 0;
  datacompile::ImageBuffer section;
  if (!section.allocate(size ? size : 1, 16)) return 0;
  if (size) std::memcpy(section.data(), data, size);
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(section.data(), size, false));
  game::MeshImport& importer = *game::MeshImport::get();
  if (!importer.OnDataImport(loader, game::MeshImport::kVersion, section.data(), reader.get(), 0, nullptr)) return 0;
  walk(importer, *importer.meshes[0]);
  reader->Seek(0, fs::FS_SEEK_SET);
  importer.OnRelease(loader, game::MeshImport::kVersion, section.data(), reader.get(), 0);
  if (importer.meshes[0]) __builtin_trap();  // the release must free the slot
  return 0;
}
