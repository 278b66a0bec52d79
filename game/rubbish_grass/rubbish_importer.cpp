/*
 * Loads one section of static decals and draws them instanced, one draw for each prototype that
 * has decals and a mesh. OnDataImport hands the loaded image to attach, which creates the draws
 * and has fillInstances write the decals into them; render then only replays the containers. The
 * draws hang on the prototypes' renderRecord inside the image, so detach has to run while the
 * image is still loaded.
 */
#include "game/rubbish_grass/rubbish_importer.h"

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "fs/streams/file_bin_reader.h"
#include "gfx/geo/instance_container.h"
#include "gfx/geo/vertex_attribute_tables.h"

DATACOMPILE_REGISTER(game::rubbish_grass::Decals);

namespace game {

namespace {

using namespace rubbish_grass;

constexpr char kLogChannel[] = "game";

InstancedDraw* recordOf(const DecalPrototype& p) { return static_cast<InstancedDraw*>(p.renderRecord); }

}  // namespace

RubbishImporter::RubbishImporter() : HDL_IMPORT(kTypeName) {
  // Three float4 attributes, 48 bytes together, which must match the order and size of the arrays
  // in Instance.
  for (std::uint8_t usage = 2; usage <= 4; ++usage)
    layout_.addAttribute(gfx::geo::kSemanticTexCoord, usage, gfx::geo::kTypeFloat4);
}

RubbishImporter::~RubbishImporter() { detach(); }

bool RubbishImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                   fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) return false;
  if (decals_) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a second Rubbish section is refused while one is loaded");
    return false;
  }
  auto* decals = sbf2::loadDatacompileData<Decals>(loader, data, reader, reference);
  if (!decals) return false;
  if (!attach(decals)) {
    // attach has already dropped its draws, so the image can be unloaded; the reader goes back to
    // the start of the section first.
    reader->Seek(0, fs::FS_SEEK_SET);
    sbf2::unloadDatacompileData(data, reader);
    sbf2::setReferenceRootOf(loader, reference, nullptr);
    return false;
  }
  section_ = data;
  return true;
}

void RubbishImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                                std::uint32_t reference) {
  // Data other than the accepted section's, such as that of a refused second section, leaves the
  // loaded decals alone.
  if (!section_ || data != section_) return;
  detach();
  section_ = nullptr;
  reader->Seek(0, fs::FS_SEEK_SET);
  sbf2::unloadDatacompileData(data, reader);
  sbf2::setReferenceRootOf(loader, reference, nullptr);
}

bool RubbishImporter::attach(Decals* decals) {
  detach();
  decals_ = decals;
  for (std::uint32_t i = 0; i < decals->prototypeCount; ++i) {
    DecalPrototype& p = decals->prototypes[i];
    p.renderRecord = nullptr;
    // A prototype the data left without a mesh draws nothing.
    if (p.decalCount == 0 || !p.proto) continue;
    auto* draw = new (MEM_NEW_IN(mem::getSystemDefaultPool())) InstancedDraw();
    if (!draw || !draw->create(p.proto, p.material, p.decalCount, layout_)) {
      // A failed create has already freed its own parts, so only the struct is left to delete;
      // detach then frees the draws of the earlier prototypes.
      mem::deleteFromPool(draw, mem::getSystemDefaultPool(), mem::ownCodeAddress());
      vel::logSinkf(vel::MSG_ERROR, kLogChannel, "the rubbish is refused: no memory for its instance containers");
      detach();
      return false;
    }
    // Set only after create succeeds, so a record found here has its container, which
    // fillInstances uses without a check.
    p.renderRecord = draw;
  }
  fillInstances();
  return true;
}

void RubbishImporter::detach() {
  // Makes a repeated call harmless, as when the destructor runs after OnRelease.
  if (!decals_) return;
  for (std::uint32_t i = 0; i < decals_->prototypeCount; ++i) {
    DecalPrototype& p = decals_->prototypes[i];
    if (InstancedDraw* draw = recordOf(p)) {
      draw->destroy();
      mem::deleteFromPool(draw, mem::getSystemDefaultPool(), mem::ownCodeAddress());
    }
    p.renderRecord = nullptr;
  }
  decals_ = nullptr;
}

// Every container is begun before the first decal is added and ended after the last, because the
// decals are walked in image order and may switch prototype at each step.
void RubbishImporter::fillInstances() {
  if (!decals_) return;
  for (std::uint32_t i = 0; i < decals_->prototypeCount; ++i)
    if (InstancedDraw* draw = recordOf(decals_->prototypes[i])) draw->container->beginInstances();
  for (std::uint32_t d = 0; d < decals_->decalCount; ++d) {
    const Decal& decal = decals_->decals[d];
    // A decal with a prototype index out of range is left out, as is one whose prototype has no
    // draw.
    if (decal.prototype >= decals_->prototypeCount) continue;
    InstancedDraw* draw = recordOf(decals_->prototypes[decal.prototype]);
    if (!draw) continue;
    const Instance instance{{decal.position[0], decal.position[1], decal.position[2], 0.0f},
                            {decal.up[0], decal.up[1], decal.up[2], 0.0f},
                            {decal.c, decal.b, decal.a, 0.0f}};
    draw->container->addInstances(&instance, nullptr, 1);
  }
  for (std::uint32_t i = 0; i < decals_->prototypeCount; ++i)
    if (InstancedDraw* draw = recordOf(decals_->prototypes[i])) draw->container->endInstances();
}

void RubbishImporter::render(const gfx::Camera& camera) const {
  if (!decals_) return;
  for (std::uint32_t i = 0; i < decals_->prototypeCount; ++i)
    if (const InstancedDraw* draw = recordOf(decals_->prototypes[i])) draw->render(camera);
}

const InstancedDraw* RubbishImporter::drawOf(std::uint32_t prototype) const {
  if (!decals_ || prototype >= decals_->prototypeCount) return nullptr;
  return recordOf(decals_->prototypes[prototype]);
}

}  // namespace game
