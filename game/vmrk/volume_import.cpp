/*
 * Turns the items of a loaded volume list into descriptors and answers lookups for them by index,
 * name, shape or section reference. The VolumeKind functions fill, mark and undo single items for
 * the list and place importers, while the IMPORT_VOLUME functions forward to the one importer held
 * in gVolumes. create makes that importer before it installs the lookup and the port that read it,
 * and destroy takes both out before the importer goes.
 */
#include "game/vmrk/volume_import.h"

#include <memory>

#include "app/game/gprj/sei_ptr2ref.h"
#include "app/vels/options.h"
#include "game/ports/volumes.h"

namespace vmrk {

namespace {
VolumeListReleaseHook gReleaseHook = nullptr;
}  // namespace

namespace detail {

bool VolumeKind::copyItem(const SectionBytes& in, const std::uint8_t* item, r3dBVOL* shape, VOLUME_DESCR* out) {
  std::uint32_t shapeAt, nameAt;
  std::memcpy(&shapeAt, item, 4);
  std::memcpy(&nameAt, item + 4, 4);
  // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass. A
  // section of 200 bytes accepts shape offsets up to 24.
  if (std::uint64_t{shapeAt} + sizeof(r3dBVOL) > in.size) return false;
  const char* name = in.textAt(nameAt);
  if (!name) return false;
  std::memcpy(shape, in.bytes + shapeAt, sizeof(r3dBVOL));
  // The vertex count comes from the file: fewer than 3 make no polygon, and more than
  // kR3dPolyCapacity would lead later loops past the base's vertices.
  if (shape->type == kPrism && (shape->prism.base.count < 3 || shape->prism.base.count > kR3dPolyCapacity))
    return false;
  out->volume = shape;
  out->name = name;
  std::memcpy(&out->flags, item + 8, 4);
  std::memcpy(&out->offset, item + 16, sizeof out->offset);
  return true;
}

void VolumeKind::releasing(VOLUME_DESCR* items, std::int32_t count) {
  if (gReleaseHook && count > 0) gReleaseHook(items, count);
}

bool VolumeKind::skipLabel(SectionBytes& in) { return in.skip(1 + 4 + 8) && in.skipText() && in.skip(1); }

void VolumeKind::markPlaced(VOLUME_DESCR* item) { item->flags |= VOLUME_DESCR::kPlaced; }

// Moves the shape back by its recorded offset: an item displaced by (3, 0, 0) is translated by
// (-3, 0, 0). Clearing the offset afterwards makes a second call move nothing.
void VolumeKind::unplace(VOLUME_DESCR* item) {
  item->flags &= ~VOLUME_DESCR::kPlaced;
  const r3dV back{-item->offset.x, -item->offset.y, -item->offset.z};
  translateVolume(item->volume, &back);
  item->offset = {0, 0, 0};
}

}  // namespace detail

namespace {

std::unique_ptr<IMPORT_VOLUME_IMP> gVolumes;

void* lookUpShape(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference, std::uint32_t) {
  return resolveVolumeShapeReference(loader, reference);
}

struct VolumePort : game::ports::Volumes {
  const r3dBVOL* volumeShapeByName(const char* name) override {
    VOLUME_DESCR* v = IMPORT_VOLUME::GetVolumeByName(name);
    return v ? v->volume : nullptr;
  }
} gPort;

}  // namespace

void setVolumeListReleaseHook(VolumeListReleaseHook hook) { gReleaseHook = hook; }

IMPORT_VOLUME_IMP::IMPORT_VOLUME_IMP() { vels::addIntOption(nullptr, "ShowVolumeName"); }

bool IMPORT_VOLUME::create() {
  if (gVolumes) return false;
  gVolumes = std::make_unique<IMPORT_VOLUME_IMP>();
  gprj::setVolumeLookup(&lookUpShape);
  game::ports::installVolumes(&gPort);
  return true;
}

void IMPORT_VOLUME::destroy() {
  if (!gVolumes) return;
  game::ports::installVolumes(nullptr);
  gprj::setVolumeLookup(nullptr);
  gVolumes.reset();
}

IMPORT_VOLUME_IMP* IMPORT_VOLUME::instance() { return gVolumes.get(); }

std::int32_t IMPORT_VOLUME::GetVolumeCount() { return gVolumes ? gVolumes->common.count() : 0; }
VOLUME_DESCR* IMPORT_VOLUME::GetVolume(std::int32_t index) { return gVolumes ? gVolumes->common.at(index) : nullptr; }
VOLUME_DESCR* IMPORT_VOLUME::GetVolumeByName(const char* name) {
  return gVolumes ? gVolumes->common.byName(name) : nullptr;
}

// Compares addresses, not contents, so an equal shape copied elsewhere finds nothing.
VOLUME_DESCR* findVolumeByShape(const r3dBVOL* shape) {
  if (!shape) return nullptr;
  for (std::int32_t k = 0, n = IMPORT_VOLUME::GetVolumeCount(); k < n; ++k)
    if (IMPORT_VOLUME::GetVolume(k)->volume == shape) return IMPORT_VOLUME::GetVolume(k);
  return nullptr;
}

VOLUME_DESCR* resolveVolumeReference(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference) {
  return gVolumes ? gVolumes->resolve(loader, reference, 0) : nullptr;
}

r3dBVOL* resolveVolumeShapeReference(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference) {
  VOLUME_DESCR* v = resolveVolumeReference(loader, reference);
  return v ? v->volume : nullptr;
}

}  // namespace vmrk
