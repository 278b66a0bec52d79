/*
 * Turns marker and volume references into pointers by asking lookup functions that are installed
 * at run time. Both resolvers share one helper, which hands over the current import context's
 * loader, and write the answer into the field, null included.
 */
#include "app/game/gprj/sei_ptr2ref.h"

namespace gprj {

namespace {
WorldReferenceLookup gMarkers = nullptr;
WorldReferenceLookup gVolumes = nullptr;

void* lookUp(WorldReferenceLookup lookup, std::uint32_t reference, std::uint32_t tag) {
  sei::ImportContext context = sei::currentImportContext();
  return lookup ? lookup(context.loader, reference, tag) : nullptr;
}
}  // namespace

void setMarkerLookup(WorldReferenceLookup lookup) { gMarkers = lookup; }
void setVolumeLookup(WorldReferenceLookup lookup) { gVolumes = lookup; }

bool SEI_R3DMATR_PTR2REF::resolve(void* field, std::uint32_t tag) {
  void* marker = lookUp(gMarkers, sei::referenceIn(field), tag);
  sei::storePointer(field, marker);
  return marker != nullptr;
}

bool SEI_R3DBVOL_PTR2REF::resolve(void* field, std::uint32_t tag) {
  std::uint32_t reference = sei::referenceIn(field);
  // Returns before the store, so a zero reference leaves the field untouched.
  if (reference == 0) return false;
  void* volume = lookUp(gVolumes, reference, tag);
  sei::storePointer(field, volume);
  return volume != nullptr;
}

}  // namespace gprj
