/*
 * Turns 96-byte file items into marker records and keeps the single marker importer behind static
 * lookups. create() makes the importer and then installs the reference lookup; destroy() removes
 * the lookup first. Queries go through gMarkers to the importer's list slots or its table of
 * placements.
 */
#include "game/vmrk/marker_import.h"

#include <memory>

#include "app/game/gprj/sei_ptr2ref.h"
#include "app/vels/options.h"

namespace vmrk {

namespace detail {

// The name is checked before anything is written. It stays a pointer into the section's bytes, so
// a record's name lives only as long as they do.
bool MarkerKind::copyItem(const SectionBytes& in, const std::uint8_t* item, Empty*, MARKER_DESCR* out) {
  std::uint32_t nameAt;
  std::memcpy(&nameAt, item + 64, 4);
  const char* name = in.textAt(nameAt);
  if (!name) return false;
  std::memcpy(&out->matrix, item, sizeof out->matrix);
  out->name = name;
  std::memcpy(&out->gameType, item + 68, 4);
  std::memcpy(&out->placed, item + 72, 4);
  std::memcpy(&out->offset, item + 80, sizeof out->offset);
  return true;
}

bool MarkerKind::skipLabel(SectionBytes& in) { return in.skip(1 + 4 + 4) && in.skipText(); }

void MarkerKind::markPlaced(MARKER_DESCR* item) { item->placed = 1; }

// Moves the marker back by its accumulated offset, then zeroes it so that the same displacement is
// not taken twice: x 8 with offset 1 returns to 7.
void MarkerKind::unplace(MARKER_DESCR* item) {
  item->placed = 0;
  item->matrix.m[3][0] -= item->offset.x;
  item->matrix.m[3][1] -= item->offset.y;
  item->matrix.m[3][2] -= item->offset.z;
  item->offset = {0, 0, 0};
}

}  // namespace detail

namespace {

std::unique_ptr<IMPORT_MARKER_IMP> gMarkers;

void* lookUpMarker(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference, std::uint32_t) {
  return resolveMarkerReference(loader, reference);
}

}  // namespace

IMPORT_MARKER_IMP::IMPORT_MARKER_IMP() { vels::addIntOption(nullptr, "ShowMarkerName"); }

bool IMPORT_MARKER::create() {
  if (gMarkers) return false;
  gMarkers = std::make_unique<IMPORT_MARKER_IMP>();
  gprj::setMarkerLookup(&lookUpMarker);
  return true;
}

void IMPORT_MARKER::destroy() {
  if (!gMarkers) return;
  gprj::setMarkerLookup(nullptr);
  gMarkers.reset();
}

IMPORT_MARKER_IMP* IMPORT_MARKER::instance() { return gMarkers.get(); }

std::int32_t IMPORT_MARKER::GetMarkerCount() { return gMarkers ? gMarkers->common.count() : 0; }
MARKER_DESCR* IMPORT_MARKER::GetMarker(std::int32_t index) { return gMarkers ? gMarkers->common.at(index) : nullptr; }
MARKER_DESCR* IMPORT_MARKER::GetMarkerByName(const char* name) {
  return gMarkers ? gMarkers->common.byName(name) : nullptr;
}

bool hasMarker(const char* name) { return IMPORT_MARKER::GetMarkerByName(name) != nullptr; }

// Tests the address against the slots' ranges, so the pointer is not read.
MARKER_DESCR* findMarker(const MARKER_DESCR* marker) {
  return gMarkers && gMarkers->common.holds(marker) ? const_cast<MARKER_DESCR*>(marker) : nullptr;
}

MARKER_DESCR* resolveMarkerReference(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference) {
  return gMarkers ? gMarkers->resolve(loader, reference, 0) : nullptr;
}

}  // namespace vmrk
